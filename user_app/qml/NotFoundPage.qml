import QtQuick
import Varnel.App
import QtQuick.Layouts
import Lms.Ui

// A location that matches no page.
Rectangle {
    id: root
    property string location: ""
    property bool signedIn: Router.signedIn
    color: LmsTheme.pageBackground

    LmsCard {
        anchors.centerIn: parent
        width: Math.min(440, parent.width - 48)
        height: column.implicitHeight + 64
        shadow: true

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 32
            spacing: 12
            LmsIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "search_off"
                size: 56
                color: LmsTheme.outline
            }
            Text {
                Layout.fillWidth: true
                text: "صفحه‌ای که دنبالش بودید پیدا نشد."
                font: LmsTheme.titleMedium
                color: LmsTheme.textDark
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Text {
                Layout.fillWidth: true
                text: root.location
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
            }
            LmsTextButton {
                objectName: "toCatalog"
                Layout.alignment: Qt.AlignHCenter
                visible: root.signedIn
                text: "رفتن به فهرست دوره‌ها"
                onClicked: Router.go("/catalog")
            }
        }
    }
}
