import QtQuick
import Lms.Ui

// The sheet's tab header: two equal tabs, lessons (0) and this lesson's notes (1).
Rectangle {
    id: header
    property int selected: 0
    property color accent: LmsTheme.player.accent
    property color background: LmsTheme.player.sheet
    signal tabClicked(int index)

    height: 48
    color: background

    Row {
        anchors.fill: parent
        SheetTabButton {
            objectName: "lessonsTab"
            width: header.width / 2
            height: header.height
            text: "جلسات"
            selected: header.selected === 0
            accent: header.accent
            onClicked: header.tabClicked(0)
        }
        SheetTabButton {
            objectName: "notesTab"
            width: header.width / 2
            height: header.height
            text: "یادداشت‌های این جلسه"
            selected: header.selected === 1
            accent: header.accent
            onClicked: header.tabClicked(1)
        }
    }
}
