import QtQuick
import QtQuick.Controls.Basic
import Lms.Ui
import Varnel.App

// The root of the app: the window, right to left throughout, with the router's
// page inside.
ApplicationWindow {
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
    }
}
