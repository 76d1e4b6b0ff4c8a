import QtQuick
import Lms.Ui

// Circular progress indicator: an arc turning over its track. `value` in 0..1
// draws a fixed arc instead (determinate). The arc itself is made the first
// time the spinner is shown.
Item {
    id: root
    property real size: 34
    property real strokeWidth: 2.8
    property color color: LmsTheme.progressColor
    property color trackColor: Qt.rgba(color.r, color.g, color.b, 0.12)
    property real value: -1
    property bool running: visible

    implicitWidth: size
    implicitHeight: size

    Loader {
        anchors.fill: parent
        active: root.visible
        source: "LmsSpinnerArc.qml"
        onLoaded: item.spinner = root
    }
}
