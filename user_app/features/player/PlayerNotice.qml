import QtQuick
import Lms.Ui

// A short notice at the bottom of the page.
Rectangle {
    id: notice
    function show(text, durationMs) {
        label.text = text
        hideTimer.interval = durationMs > 0 ? durationMs : 4000
        hideTimer.restart()
        visible = true
    }

    visible: false
    implicitWidth: label.implicitWidth + 40
    implicitHeight: 44
    radius: 10
    color: LmsTheme.player.notice
    border.color: Qt.rgba(1, 1, 1, 0.1)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    Text {
        id: label
        anchors.centerIn: parent
        color: LmsTheme.player.noticeText
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
    }
    Timer {
        id: hideTimer
        onTriggered: notice.visible = false
    }
}
