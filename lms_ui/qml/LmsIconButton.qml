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

    focusPolicy: Qt.StrongFocus
    padding: 9
    implicitWidth: iconSize + leftPadding + rightPadding
    implicitHeight: iconSize + topPadding + bottomPadding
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
        border.width: control.visualFocus ? 1.5 : 0
        border.color: LmsTheme.primary
    }

    LmsToolTip {
        text: control.toolTip
        visible: control.toolTip !== "" && control.hovered
    }
}
