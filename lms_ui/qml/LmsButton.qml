import QtQuick
import Lms.Ui
import QtQuick.Templates as T

// The filled button: brand blue with white text, radius 14. `busy` disables it
// and shows a small white spinner in place of the label.
T.Button {
    id: control
    property bool busy: false
    property string iconName: ""
    property color fillColor: LmsTheme.button.fill
    property color textColor: LmsTheme.button.text
    property real spinnerSize: 22
    property real spinnerStroke: 2

    enabled: !busy
    focusPolicy: Qt.StrongFocus
    leftPadding: LmsTheme.button.paddingH
    rightPadding: LmsTheme.button.paddingH
    topPadding: LmsTheme.button.paddingV
    bottomPadding: LmsTheme.button.paddingV
    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    font: Qt.font({ family: LmsTheme.fontFamily, pixelSize: 15, weight: Font.DemiBold })

    // Busy keeps the label as the name and says so.
    Accessible.name: text
    Accessible.description: busy ? "در حال انجام" : ""

    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
    LmsFocusRing { shown: control.visualFocus; targetRadius: LmsTheme.button.radius }
    // Enter presses a focused button as Space does.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    contentItem: Item {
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

    background: Rectangle {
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
}
