import QtQuick
import Lms.Ui

// A thin progress bar with round ends: brand blue on light grey.
Rectangle {
    id: root
    property real percent: 0
    property real barHeight: 6
    readonly property real fraction: Math.max(0, Math.min(100, percent)) / 100

    implicitWidth: 120
    implicitHeight: barHeight
    radius: height / 2
    color: LmsTheme.progressTrack

    Rectangle {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: root.fraction > 0 ? Math.max(height, parent.width * root.fraction) : 0
        radius: height / 2
        color: LmsTheme.progressColor
    }
}
