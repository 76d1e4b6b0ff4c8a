import QtQuick
import Lms.Ui

// The sheet's handle: a short rounded bar above the sheet's caption.
Item {
    implicitHeight: 40

    Rectangle {
        id: grip
        anchors.horizontalCenter: parent.horizontalCenter
        y: 6
        width: 36
        height: 4
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.3)
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: grip.bottom
        anchors.topMargin: 6
        text: "جلسات و یادداشت‌ها"
        color: Qt.rgba(1, 1, 1, 0.6)
        font.family: LmsTheme.fontFamily
        font.pixelSize: 12
    }
}
