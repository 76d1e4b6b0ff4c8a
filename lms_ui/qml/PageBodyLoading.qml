import QtQuick
import Lms.Ui

// The loading state of a page: a spinner and "در حال بارگذاری…", easing in over
// 520 ms from slightly faded and 1.2 px low.
Item {
    id: root
    property string message: "در حال بارگذاری…"
    property real value: 0.88

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    NumberAnimation on value {
        from: 0.88
        to: 1.0
        duration: MotionPreference.reduced ? 0 : 520
        easing.type: Easing.OutCubic
    }

    Column {
        id: column
        anchors.centerIn: parent
        anchors.verticalCenterOffset: (1 - root.value) * 10
        opacity: root.value
        spacing: 18

        LmsSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 34
            strokeWidth: 2.8
            color: LmsTheme.progressColor
            trackColor: Qt.rgba(0.07, 0.58, 0.95, 0.12)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.message
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: LmsTheme.greyText
        }
    }
}
