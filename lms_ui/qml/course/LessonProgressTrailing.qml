import QtQuick
import Lms.Ui

// The mark at the end of a lesson row: done, locked, play with the watched
// percent below it, or play alone.
Item {
    id: root
    property string kind: "play"   // done | lock | resume | play
    property string percentLabel: ""

    implicitWidth: Math.max(30, percent.visible ? percent.implicitWidth : 0)
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 0
        LmsIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.kind === "done" ? "check_circle" : root.kind === "lock" ? "lock" : "play_circle"
            filled: root.kind !== "lock"
            size: 26
            color: root.kind === "done" ? LmsTheme.success : root.kind === "lock" ? LmsTheme.greyText : LmsTheme.primary
        }
        Text {
            id: percent
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.kind === "resume"
            text: root.percentLabel
            font.family: LmsTheme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Bold
            color: LmsTheme.greyText
        }
    }
}
