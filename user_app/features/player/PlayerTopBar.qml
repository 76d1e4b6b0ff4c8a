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
    property color accent: "#1294F2"
    signal backClicked()
    signal noteClicked()
    signal bookmarkClicked()

    color: "#0B1220"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 4

        LmsIconButton {
            objectName: "playerBack"
            iconName: "arrow_forward"
            iconColor: "white"
            onClicked: bar.backClicked()
        }
        Text {
            Layout.fillWidth: true
            text: bar.title
            color: "white"
            font.family: LmsTheme.fontFamily
            font.pixelSize: 17
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
        }
        LmsIconButton {
            objectName: "playerNote"
            iconName: "sticky_note_2"
            iconColor: "white"
            toolTip: "یادداشت"
            onClicked: bar.noteClicked()
        }
        LmsIconButton {
            objectName: "playerBookmark"
            iconName: "bookmark"
            filled: bar.bookmarked
            iconColor: bar.bookmarked ? bar.accent : "white"
            toolTip: "نشانگذاری این جلسه"
            onClicked: bar.bookmarkClicked()
        }
    }
}
