import QtQuick
import Lms.Ui
import Varnel.App

// The root of the app: the window, right to left throughout, with the router's
// page inside and the full-window pages above it. A plain window: the
// controls' modules would delay the first screen (the app's font is the
// default of every control, set with the fonts).
Window {
    id: window
    width: 1280
    height: 800
    minimumWidth: 960
    minimumHeight: 600
    title: "Varnel LMS"
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    RouterView {
        anchors.fill: parent
        enabled: FullPages.depth === 0
    }
    // Made on the first push, with the controls' stack it is built on.
    Loader {
        id: fullPageHost
        anchors.fill: parent
        active: false
        focus: FullPages.depth > 0
        source: "FullPageHost.qml"
        Connections {
            target: FullPages
            function onHostNeeded() { fullPageHost.active = true }
        }
    }
}
