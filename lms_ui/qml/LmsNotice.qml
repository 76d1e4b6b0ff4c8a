import QtQuick
import Lms.Ui

// A short notice near the bottom of its parent, gone after a few seconds.
Rectangle {
    id: notice
    property alias text: label.text

    function show(message, durationMs) {
        label.text = message
        hideTimer.interval = durationMs > 0 ? durationMs : 4000
        hideTimer.restart()
        visible = true
    }

    objectName: "lmsNotice"
    visible: false
    z: 100
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    width: Math.min(label.implicitWidth + 40, parent ? parent.width - 48 : 600)
    implicitHeight: label.implicitHeight + 24
    radius: 10
    color: LmsTheme.light.inverseSurface

    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, notice.width - 40)
        color: LmsTheme.light.textOnInverseSurface
        font: LmsTheme.bodyMedium
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
    Timer {
        id: hideTimer
        onTriggered: notice.visible = false
    }
}
