import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lms.Ui

// A short notice at the bottom of the window.
Popup {
    id: notice
    function show(text) {
        label.text = text
        hideTimer.restart()
        open()
    }

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    width: Math.min(label.implicitWidth + 40, parent ? parent.width - 48 : 600)
    height: label.implicitHeight + 24
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 12
    background: Rectangle {
        radius: 10
        color: LmsTheme.light.inverseSurface
    }
    contentItem: Text {
        id: label
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        objectName: "pdfNoticeText"
        color: LmsTheme.light.textOnInverseSurface
        font: LmsTheme.bodyMedium
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: notice.close()
    }
}
