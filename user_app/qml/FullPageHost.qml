import QtQuick
import QtQuick.Controls.Basic
import Varnel.App

// Hosts the pages pushed over the whole window. Empty, it lets every click
// through to the shell below. A page with `canPop: false` is asked to
// `requestLeave()` instead of being popped.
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
            if (host.depth === 0)
                return
            // A page that must finish leaving first (the player ends its
            // playback) refuses the pop, leaves, and pops itself when done.
            const page = host.currentItem
            if (page && page.canPop === false) {
                if (typeof page.requestLeave === "function")
                    page.requestLeave()
                return
            }
            // StackView keeps its last page on pop(); the host shows none then.
            if (host.depth > 1) {
                host.pop()
            } else {
                host.clear(StackView.PopTransition)
                // clear() does not report the depth change by itself.
                FullPages.setDepth(host.depth)
            }
        }
    }
}
