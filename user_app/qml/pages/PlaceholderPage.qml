import QtQuick
import Varnel.App
import Lms.Ui

// Stand-in body of a page whose feature is not built yet.
LmsCard {
    id: root
    property string title: ""
    property string iconName: "inbox"
    EmptyState {
        anchors.fill: parent
        iconName: root.iconName
        message: root.title
    }
}
