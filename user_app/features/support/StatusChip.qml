import QtQuick
import Lms.Ui

// A status (or course) label in its colour, on a 12 % tint with a 28 % border.
Rectangle {
    property string label: ""
    property color tone: LmsTheme.primary
    implicitWidth: chipText.implicitWidth + 20
    implicitHeight: chipText.implicitHeight + 8
    radius: height / 2
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.28)
    Text {
        id: chipText
        anchors.centerIn: parent
        text: parent.label
        font: LmsTheme.labelMedium
        color: parent.tone
    }
}
