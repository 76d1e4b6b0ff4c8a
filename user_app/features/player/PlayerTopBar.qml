import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The player's top bar: back (pointing right), the lesson's title, the note
// button and the bookmark button (filled in the accent once bookmarked).
Rectangle {
    id: bar
    property string title: ""
    property bool bookmarked: false
    property color accent: LmsTheme.player.accent
    signal backClicked()
    signal noteClicked()
    signal bookmarkClicked()
    signal shortcutsClicked()

    color: LmsTheme.player.background

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 4

        LmsIconButton {
            objectName: "playerBack"
            iconName: "arrow_forward"
            iconColor: LmsTheme.player.text
            toolTip: "بازگشت"
            onDark: true
            onClicked: bar.backClicked()
        }
        Text {
            Layout.fillWidth: true
            text: bar.title
            color: LmsTheme.player.text
            font.family: LmsTheme.fontFamily
            font.pixelSize: 17
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
        }
        LmsIconButton {
            objectName: "playerShortcuts"
            iconName: "keyboard"
            iconColor: LmsTheme.player.text
            toolTip: "میان‌برهای صفحه‌کلید (?)"
            onDark: true
            onClicked: bar.shortcutsClicked()
        }
        LmsIconButton {
            objectName: "playerNote"
            iconName: "sticky_note_2"
            iconColor: LmsTheme.player.text
            toolTip: "یادداشت"
            onDark: true
            onClicked: bar.noteClicked()
        }
        LmsIconButton {
            objectName: "playerBookmark"
            iconName: "bookmark"
            filled: bar.bookmarked
            iconColor: bar.bookmarked ? bar.accent : LmsTheme.player.text
            toolTip: "نشان‌گذاری این جلسه"
            onDark: true
            Accessible.checkable: true
            Accessible.checked: bar.bookmarked
            onClicked: bar.bookmarkClicked()
        }
    }
}
