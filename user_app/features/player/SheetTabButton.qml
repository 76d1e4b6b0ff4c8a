import QtQuick
import Lms.Ui

// One of the sheet's two tabs: bold white with an accent underline when
// selected, dimmed with a faint thin line otherwise.
Item {
    id: tab
    property string text: ""
    property bool selected: false
    property color accent: LmsTheme.player.accent
    signal clicked()

    implicitHeight: 48
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: clicked()
    activeFocusOnTab: true
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSpacePressed: clicked()
    Keys.onLeftPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onRightPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    LmsFocusRing { onDark: true; anchors.margins: 2 }

    Text {
        anchors.centerIn: parent
        text: tab.text
        color: tab.selected ? LmsTheme.player.text : Qt.rgba(1, 1, 1, 0.55)
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
        font.weight: tab.selected ? Font.Bold : Font.Normal
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: tab.selected ? 2.5 : 1
        color: tab.selected ? tab.accent : Qt.rgba(1, 1, 1, 0.12)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tab.clicked()
    }
}
