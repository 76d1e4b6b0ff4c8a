import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lms.Ui
import Varnel.App

// "صندوق تیکت‌ها" with an arrow: back to the support page.
T.AbstractButton {
    id: link
    objectName: "ticketsBackLink"
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 8
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    text: "صندوق تیکت‌ها"
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    LmsFocusRing { shown: link.visualFocus; targetRadius: 6 }
    onClicked: Router.go("/support")
    contentItem: Item {}
    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        LmsIcon { name: "arrow_forward"; size: 20; color: LmsTheme.primary }
        Text {
            text: link.text
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            font.underline: link.hovered
            color: LmsTheme.primary
        }
    }
}
