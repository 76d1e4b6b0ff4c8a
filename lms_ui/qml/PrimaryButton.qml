import QtQuick
import Lms.Ui
import QtQuick.Layouts

// The main action of a page: a full-width filled button; busy shows a white
// spinner instead of the label and ignores clicks.
LmsButton {
    id: root
    property var handler: null
    Layout.fillWidth: true
    spinnerSize: 22
    spinnerStroke: 2
    onClicked: if (!busy && typeof handler === "function") handler()
}
