import QtQuick
import Lms.Ui

// The student's mark: white text at a low opacity over a soft dark shadow.
// The shadow is drawn with offset copies so that it shows with every scene
// graph backend, the software one included.
Item {
    id: mark
    property string text: ""
    property real fontSize: 14
    property real markOpacity: 0.22

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 16
    width: implicitWidth
    height: implicitHeight

    component MarkText: Text {
        anchors.centerIn: parent
        text: mark.text
        font.family: LmsTheme.fontFamily
        font.pixelSize: mark.fontSize
        font.weight: Font.Bold
        font.letterSpacing: 0.4
        horizontalAlignment: Text.AlignHCenter
    }

    Repeater {
        model: [Qt.point(-1.5, 0), Qt.point(1.5, 0), Qt.point(0, -1.5), Qt.point(0, 2)]
        delegate: MarkText {
            required property point modelData
            anchors.horizontalCenterOffset: modelData.x
            anchors.verticalCenterOffset: modelData.y
            color: Qt.rgba(0, 0, 0, 0.06)
        }
    }
    MarkText {
        id: label
        color: Qt.rgba(1, 1, 1, mark.markOpacity)
    }
}
