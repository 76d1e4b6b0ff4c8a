import QtQuick
import QtQuick.Controls
import Lms.Ui

ApplicationWindow {
    id: window
    width: 1280
    height: 800
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: "Varnel LMS"
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Label {
        anchors.centerIn: parent
        text: "در حال آماده‌سازی…"
        font.family: LmsTheme.fontFamily
        font.pixelSize: 18
    }
}
