import QtQuick
import QtQuick.Controls.Basic
import Varnel.App

// Hosts the pages pushed over the whole window. Empty, it lets every click
// through to the shell below.
StackView {
    id: host
    visible: depth > 0
    enabled: depth > 0
    focus: depth > 0

    onDepthChanged: FullPages.setDepth(depth)

    Connections {
        target: FullPages
        function onPushRequested(pageName, properties) {
            host.push(Qt.resolvedUrl(pageName + ".qml"), properties)
        }
        function onPopRequested() {
            if (host.depth > 0)
                host.pop()
        }
    }
}
