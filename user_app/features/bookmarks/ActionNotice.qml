import QtQuick
import Lms.Ui

// A short notice at the bottom of a page: the sentence of an action that
// failed. It fades after a few seconds; a new sentence shows it again.
Rectangle {
    id: root
    property string message: ""

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 16
    width: Math.min(label.implicitWidth + 32, parent.width - 32)
    height: label.implicitHeight + 20
    radius: 12
    color: LmsTheme.light.inverseSurface
    opacity: shown ? 0.96 : 0
    visible: opacity > 0
    property bool shown: false
    Behavior on opacity { NumberAnimation { duration: MotionPreference.reduced ? 0 : 160 } }
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    onMessageChanged: {
        shown = message !== ""
        if (shown)
            hide.restart()
    }
    Timer {
        id: hide
        interval: 4000
        onTriggered: root.shown = false
    }
    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.parent.width - 64)
        text: root.message
        wrapMode: Text.WordWrap
        font: LmsTheme.bodyMedium
        color: LmsTheme.light.textOnInverseSurface
        horizontalAlignment: Text.AlignHCenter
    }
}
