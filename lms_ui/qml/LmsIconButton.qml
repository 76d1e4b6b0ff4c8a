import QtQuick
import Lms.Ui
import QtQuick.Templates as T

// An icon button: #1C1D21 icon on a transparent round face, optional tooltip.
T.ToolButton {
    id: control
    property string iconName: ""
    property bool filled: false
    property real iconSize: 22
    property color iconColor: LmsTheme.iconButton.iconColor
    property string toolTip: ""
    // On the player's dark surfaces the ring takes its light colour.
    property bool onDark: false

    focusPolicy: Qt.StrongFocus
    padding: 9
    implicitWidth: iconSize + leftPadding + rightPadding
    implicitHeight: iconSize + topPadding + bottomPadding
    // Icon-only: the tooltip is what a screen reader says.
    Accessible.name: toolTip

    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

    contentItem: LmsIcon {
        name: control.iconName
        filled: control.filled
        size: control.iconSize
        color: control.enabled ? control.iconColor : Qt.rgba(0.11, 0.11, 0.13, 0.38)
    }
    background: Rectangle {
        radius: width / 2
        color: control.down ? Qt.rgba(0.11, 0.11, 0.13, 0.12)
             : control.hovered ? Qt.rgba(0.11, 0.11, 0.13, 0.06) : LmsTheme.iconButton.background
    }
    LmsFocusRing { shown: control.visualFocus; targetRadius: control.width / 2; onDark: control.onDark }
    // Enter presses a focused button as Space does.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    // Made on the first hover and kept: rows of buttons (lessons, notes, PDFs)
    // would otherwise each make and lay out a popup that is seldom shown.
    Loader {
        id: tipLoader
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            LmsToolTip {
                text: control.toolTip
                visible: control.toolTip !== "" && control.hovered
            }
        }
    }
    onHoveredChanged: if (hovered && toolTip !== "") tipLoader.active = true
}
