import QtQuick
import QtQuick.Layouts
import Lms.Ui

// One course on the statistics page: title and watch time, the lessons line,
// and a bar filled by its share of the busiest course.
ColumnLayout {
    id: root
    property var row: ({})
    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: root.row.title
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            color: LmsTheme.textDark
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            text: root.row.duration
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
        }
    }
    Text {
        Layout.fillWidth: true
        text: root.row.detail
        font: LmsTheme.bodySmall
        color: LmsTheme.greyText
        horizontalAlignment: Text.AlignLeft
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 8
        radius: 8
        color: LmsTheme.progressTrack
        Rectangle {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: parent.width * Math.max(0, Math.min(1, root.row.fill))
            radius: 8
            color: LmsTheme.primary
        }
    }
}
