import QtQuick
import Lms.Ui
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects

// The checkout button: a full-width 48 px button whose 2.5 px border is a sweep
// gradient through four colours, turning once every 2800 ms unless `still`.
Item {
    id: root
    property string label: ""
    property var handler: null
    property list<color> colors: [LmsTheme.primary, LmsTheme.success, LmsTheme.amber, LmsTheme.primary]
    property bool still: false
    property bool busy: false
    property bool filled: false
    readonly property alias pressed: tap.pressed
    // Fraction of a full turn; held at 0.08 while still.
    property real turn: 0.08
    readonly property bool turning: turnAnimation.running

    signal clicked()

    Layout.fillWidth: true
    implicitWidth: 240
    implicitHeight: 48
    // Busy ignores presses but stays enabled, so the keyboard focus stays here.
    activeFocusOnTab: true
    scale: pressed && !busy ? 0.98 : 1.0
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: _activate()
    Accessible.description: busy ? "در حال انجام" : ""

    NumberAnimation {
        id: turnAnimation
        target: root
        property: "turn"
        from: 0
        to: 1
        duration: 2800
        loops: Animation.Infinite
        running: !root.still && root.visible
    }
    onStillChanged: if (still) turn = 0.08

    RectangularGlow {
        visible: !root.busy
        anchors.fill: borderMask
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        glowRadius: 7
        spread: 0.1
        cornerRadius: 14 + glowRadius
        color: Qt.rgba(root.colors[0].r, root.colors[0].g, root.colors[0].b, 0.18)
    }

    Rectangle {
        id: borderMask
        anchors.fill: parent
        radius: 14
        visible: false
    }

    ConicalGradient {
        anchors.fill: parent
        source: borderMask
        angle: root.turn * 360
        gradient: Gradient {
            GradientStop { position: 0.0; color: root.colors[0] }
            GradientStop { position: 0.35; color: root.colors[1] }
            GradientStop { position: 0.7; color: root.colors[2] }
            GradientStop { position: 1.0; color: root.colors[3] }
        }
    }

    Rectangle {
        id: face
        anchors.fill: parent
        anchors.margins: 2.5
        radius: 12.5
        color: root.filled ? LmsTheme.primary : LmsTheme.surface

        Text {
            anchors.centerIn: parent
            visible: !root.busy
            text: root.label
            font.family: LmsTheme.fontFamily
            font.pointSize: 14
            font.weight: Font.ExtraBold
            color: root.filled ? LmsTheme.textOnPrimary : LmsTheme.darkBlue
        }
        LmsSpinner {
            anchors.centerIn: parent
            visible: root.busy
            size: 20
            strokeWidth: 2
            color: root.filled ? LmsTheme.textOnPrimary : LmsTheme.primary
            trackColor: "transparent"
        }
    }

    TapHandler {
        id: tap
        enabled: !root.busy
        onTapped: root._activate()
    }
    HoverHandler { cursorShape: root.busy ? Qt.ArrowCursor : Qt.PointingHandCursor }
    LmsFocusRing { targetRadius: 14 }
    Keys.onReturnPressed: _activate()
    Keys.onEnterPressed: _activate()
    Keys.onSpacePressed: _activate()

    function _activate() {
        if (busy)
            return
        clicked()
        if (typeof handler === "function")
            handler()
    }
}
