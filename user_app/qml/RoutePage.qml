import QtQuick
import Lms.Ui
import Varnel.App

// Holds one routed page, created from its name with the route's parameters.
// A focus scope, so the field a page focuses keeps the focus when the stack
// hands the focus to this holder.
FocusScope {
    id: root
    property string pageKey: ""
    property string pageName: ""
    property var pageProperties: ({})
    readonly property Item page: loader.item

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        Component.onCompleted: setSource(Qt.resolvedUrl(root.pageName + ".qml"), root.pageProperties)
    }
}
