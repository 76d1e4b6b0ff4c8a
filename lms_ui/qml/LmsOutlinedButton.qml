import QtQuick
import Lms.Ui

// An outlined button with a brand-blue label and icon.
LmsButton {
    id: control
    opacity: enabled ? 1 : 0.5
    fillColor: "transparent"
    textColor: LmsTheme.primary
    background: Rectangle {
        radius: LmsTheme.button.radius
        color: control.down ? Qt.rgba(0.07, 0.58, 0.95, 0.14)
             : control.hovered ? Qt.rgba(0.07, 0.58, 0.95, 0.07) : "transparent"
        border.width: 1
        border.color: LmsTheme.primary
    }
}
