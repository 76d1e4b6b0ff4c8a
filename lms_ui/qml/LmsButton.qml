import QtQuick
import Lms.Ui

// The filled button: brand blue with white text, radius 14. `busy` disables it
// and shows a small white spinner in place of the label.
// Built on plain items, not the controls' templates: the sign-in page has one,
// and the templates module would delay the first screen by its whole set-up.
Item {
    id: control
    property string text: ""
    property bool busy: false
    property string iconName: ""
    property color fillColor: LmsTheme.button.fill
    property color textColor: LmsTheme.button.text
    property real spinnerSize: 22
    property real spinnerStroke: 2
    property font font: Qt.font({ family: LmsTheme.fontFamily, pixelSize: 15, weight: Font.DemiBold })
    property real leftPadding: LmsTheme.button.paddingH
    property real rightPadding: LmsTheme.button.paddingH
    property real topPadding: LmsTheme.button.paddingV
    property real bottomPadding: LmsTheme.button.paddingV
    // Drawn under the label and sized to the button; a variant may replace it.
    property Item background: Rectangle {
        radius: LmsTheme.button.radius
        color: {
            if (!control.enabled && !control.busy)
                return Qt.rgba(0.11, 0.11, 0.13, 0.12)
            if (control.down)
                return Qt.darker(control.fillColor, 1.12)
            if (control.hovered)
                return Qt.darker(control.fillColor, 1.05)
            return control.fillColor
        }
        Behavior on color { ColorAnimation { duration: 120 } }
    }

    readonly property bool down: pointer.pressed || _keyDown
    readonly property bool pressed: down
    readonly property bool hovered: pointer.containsMouse
    // The ring shows for keyboard focus only, not after a click (the reason
    // is read first: it starts watching the focus when first read).
    readonly property bool visualFocus: FocusReason.keyboard && activeFocus

    signal clicked()

    property bool _keyDown: false

    enabled: !busy
    activeFocusOnTab: true
    implicitWidth: Math.max(64, content.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, content.implicitHeight + topPadding + bottomPadding)

    // Busy keeps the label as the name and says so.
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: busy ? "در حال انجام" : ""
    Accessible.focusable: true
    Accessible.onPressAction: if (enabled) clicked()

    onBackgroundChanged: _adopt()
    Component.onCompleted: _adopt()
    function _adopt() {
        if (!background)
            return
        background.parent = control
        background.z = -1
        background.anchors.fill = control
    }

    onActiveFocusChanged: if (!activeFocus) _keyDown = false
    onEnabledChanged: if (!enabled) _keyDown = false

    // Space presses a focused button, Enter too.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat) {
            _keyDown = true
            event.accepted = true
        }
    }
    Keys.onReleased: event => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat && _keyDown) {
            _keyDown = false
            event.accepted = true
            clicked()
        }
    }
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: control.forceActiveFocus(Qt.MouseFocusReason)
        onClicked: control.clicked()
    }

    LmsFocusRing { shown: control.visualFocus; targetRadius: LmsTheme.button.radius }

    Item {
        id: content
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        // The label keeps its room while the spinner shows, so nothing beside the button moves.
        implicitWidth: Math.max(control.spinnerSize, row.implicitWidth)
        implicitHeight: Math.max(control.spinnerSize, row.implicitHeight)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !control.busy
            LmsIcon {
                visible: control.iconName !== ""
                name: control.iconName
                size: 20
                color: label.color
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: control.text
                font: control.font
                color: control.textColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        // Made only while busy: most buttons never show it, and lists hold many.
        Loader {
            anchors.centerIn: parent
            active: control.busy
            sourceComponent: LmsSpinner {
                size: control.spinnerSize
                strokeWidth: control.spinnerStroke
                color: control.textColor
                trackColor: "transparent"
            }
        }
    }
}
