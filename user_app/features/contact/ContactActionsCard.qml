import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// How to reach the support staff: a title, the staff's short text (when
// `showText`), and a button per way that the details offer.
LmsCard {
    id: root
    required property ContactActionsModel contact
    property bool showText: true

    objectName: "contactActionsCard"
    shadow: true
    implicitHeight: column.implicitHeight + 36

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 18
        spacing: 10

        Text {
            Layout.fillWidth: true
            text: "تماس با ما"
            font.family: LmsTheme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            color: LmsTheme.textDark
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: root.showText && root.contact.blurb !== ""
            text: root.contact.blurb
            font: LmsTheme.bodyMedium
            color: LmsTheme.greyText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Flow {
            Layout.fillWidth: true
            spacing: 10
            visible: root.contact.hasTelegram || root.contact.hasWhatsapp || root.contact.hasPhone

            LmsButton {
                objectName: "contactTelegram"
                visible: root.contact.hasTelegram
                iconName: "send"
                text: root.contact.telegramLabel
                onClicked: root.contact.open(ContactActionsModel.Telegram)
            }
            LmsOutlinedButton {
                objectName: "contactWhatsapp"
                visible: root.contact.hasWhatsapp
                iconName: "chat"
                text: root.contact.whatsappLabel
                onClicked: root.contact.open(ContactActionsModel.Whatsapp)
            }
            LmsOutlinedButton {
                objectName: "contactPhone"
                visible: root.contact.hasPhone
                iconName: "call"
                text: root.contact.phoneLabel
                onClicked: root.contact.open(ContactActionsModel.Phone)
            }
        }
    }
}
