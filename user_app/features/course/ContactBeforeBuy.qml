import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App
import "../contact"

// Talking to the staff before buying: the plain sentence until the contact
// details arrive (and when they cannot), then the sentence with the card.
ColumnLayout {
    id: root
    objectName: "contactBeforeBuy"
    spacing: 10

    readonly property string sentence: "قبل از خرید می‌توانید از طریق تلگرام یا واتساپ با ما گفتگو کنید."

    ContactActionsModel { id: contactDetails }

    Rectangle {
        Layout.fillWidth: true
        visible: !contactDetails.loaded
        radius: 12
        color: LmsTheme.summaryFill
        border.color: LmsTheme.divider
        implicitHeight: plain.implicitHeight + 24
        Text {
            id: plain
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 14
            text: root.sentence
            font: LmsTheme.bodyMedium
            color: LmsTheme.textDark
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
    }
    Text {
        Layout.fillWidth: true
        visible: contactDetails.loaded
        text: root.sentence
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Bold
        color: LmsTheme.textDark
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }
    ContactActionsCard {
        Layout.fillWidth: true
        visible: contactDetails.loaded
        contact: contactDetails
        showText: false
    }
}
