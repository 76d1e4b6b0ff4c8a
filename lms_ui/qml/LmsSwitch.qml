import QtQuick
import Lms.Ui
import QtQuick.Templates as T

// Switch: white thumb on a blue track when on, grey thumb on a pale track when off.
T.Switch {
    id: control
    focusPolicy: Qt.StrongFocus
    spacing: 10
    implicitWidth: implicitIndicatorWidth + (text ? spacing + implicitContentWidth : 0)
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight)
    font: LmsTheme.bodyMedium
    Accessible.name: text

    LmsFocusRing { shown: control.visualFocus; targetRadius: 13 }

    indicator: Rectangle {
        implicitWidth: 46
        implicitHeight: 26
        x: control.mirrored ? control.width - width : 0
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? LmsTheme.switchStyle.trackOn : LmsTheme.switchStyle.trackOff
        opacity: control.enabled ? 1 : 0.5
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            width: 20
            height: 20
            radius: 10
            y: 3
            x: {
                const on = control.mirrored ? 3 : parent.width - width - 3
                const off = control.mirrored ? parent.width - width - 3 : 3
                return control.checked ? on : off
            }
            color: control.checked ? LmsTheme.switchStyle.thumbOn : LmsTheme.switchStyle.thumbOff
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Text {
        leftPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
        rightPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: LmsTheme.textDark
        verticalAlignment: Text.AlignVCenter
    }
}
