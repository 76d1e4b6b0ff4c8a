import QtQuick
import Lms.Ui
import QtQuick.Shapes

// The drawing of an LmsSpinner, made by it when it is first shown (the shapes
// module is loaded then, not with the first page).
Item {
    id: root
    property Item spinner: null
    readonly property real strokeWidth: spinner ? spinner.strokeWidth : 0
    readonly property color color: spinner ? spinner.color : "transparent"
    readonly property color trackColor: spinner ? spinner.trackColor : "transparent"
    readonly property real value: spinner ? spinner.value : -1
    readonly property bool running: spinner !== null && spinner.running

    Shape {
        id: shape
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        readonly property real r: (Math.min(width, height) - root.strokeWidth) / 2

        ShapePath {
            strokeColor: root.trackColor
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: shape.width / 2
                centerY: shape.height / 2
                radiusX: shape.r
                radiusY: shape.r
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                id: arc
                centerX: shape.width / 2
                centerY: shape.height / 2
                radiusX: shape.r
                radiusY: shape.r
                startAngle: -90
                sweepAngle: root.value >= 0 ? 360 * Math.min(1, root.value) : 90
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1100
            loops: Animation.Infinite
            running: root.running && root.value < 0
        }
    }

    // With reduced motion the arc keeps one length and only turns: the turn
    // is what says that something is under way.
    SequentialAnimation {
        running: root.running && root.value < 0 && !MotionPreference.reduced
        loops: Animation.Infinite
        NumberAnimation { target: arc; property: "sweepAngle"; from: 40; to: 260; duration: 700; easing.type: Easing.InOutCubic }
        NumberAnimation { target: arc; property: "sweepAngle"; from: 260; to: 40; duration: 700; easing.type: Easing.InOutCubic }
    }
}
