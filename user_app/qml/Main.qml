import QtQuick
import QtQuick.Templates as T
import Lms.Ui
import Varnel.App

// The root of the app: the window, right to left throughout, with the router's
// page inside and the full-window pages above it. Built on the templates
// alone: the style's import would delay the first screen.
T.ApplicationWindow {
    id: window
    width: 1280
    height: 800
    minimumWidth: 960
    minimumHeight: 600
    title: "Varnel LMS"
    color: LmsTheme.pageBackground
    font: LmsTheme.bodyMedium
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    RouterView {
        anchors.fill: parent
        enabled: FullPages.depth === 0
    }
    FullPageHost {
        anchors.fill: parent
    }
}
