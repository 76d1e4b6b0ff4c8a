import QtQuick
import Lms.Ui
import QtQuick.Templates as T

// A text-only button in brand blue.
T.Button {
    id: control
    property color textColor: LmsTheme.button.textButtonColor
    property bool underline: false

    focusPolicy: Qt.StrongFocus
    padding: 8
    leftPadding: 12
    rightPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
    font: LmsTheme.labelLarge

    Accessible.name: text

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    LmsFocusRing { shown: control.visualFocus; targetRadius: 10 }
    // Enter presses a focused button as Space does.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    contentItem: Text {
        text: control.text
        font.family: control.font.family
        font.pixelSize: control.font.pixelSize
        font.weight: control.font.weight
        font.underline: control.underline
        color: control.enabled ? control.textColor : LmsTheme.greyText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 10
        color: control.down ? Qt.rgba(0.07, 0.58, 0.95, 0.14)
             : control.hovered ? Qt.rgba(0.07, 0.58, 0.95, 0.07) : "transparent"
    }
}
