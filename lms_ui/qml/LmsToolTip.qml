import QtQuick
import Lms.Ui
import QtQuick.Templates as T

T.ToolTip {
    id: control
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 6
    delay: 500
    timeout: 4000
    padding: 8
    leftPadding: 10
    rightPadding: 10
    implicitWidth: Math.ceil(contentItem.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.ceil(contentItem.implicitHeight) + topPadding + bottomPadding
    font: LmsTheme.bodySmall
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        font: control.font
        color: LmsTheme.light.textOnInverseSurface
    }
    background: Rectangle {
        color: LmsTheme.light.inverseSurface
        radius: 8
        opacity: 0.94
    }
}
