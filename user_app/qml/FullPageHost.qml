import QtQuick
import QtQuick.Templates as T
import Lms.Ui
import Varnel.App

// Hosts the pages pushed over the whole window. Empty, it lets every click
// through to the shell below. A page with `canPop: false` is asked to
// `requestLeave()` instead of being popped.
T.StackView {
    id: host
    visible: depth > 0
    enabled: depth > 0
    focus: depth > 0

    // Pages slide in from the reading side and back out (at once with reduced motion).
    readonly property int slideMs: MotionPreference.reduced ? 0 : 400
    readonly property real side: mirrored ? -1 : 1
    pushEnter: Transition {
        XAnimator { from: host.side * host.width; to: 0; duration: host.slideMs; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        XAnimator { from: 0; to: -host.side * host.width; duration: host.slideMs; easing.type: Easing.OutCubic }
    }
    popEnter: Transition {
        XAnimator { from: -host.side * host.width; to: 0; duration: host.slideMs; easing.type: Easing.OutCubic }
    }
    popExit: Transition {
        XAnimator { from: 0; to: host.side * host.width; duration: host.slideMs; easing.type: Easing.OutCubic }
    }
    replaceEnter: pushEnter
    replaceExit: pushExit

    onDepthChanged: FullPages.setDepth(depth)
    Component.onCompleted: FullPages.hostReady()
    Component.onDestruction: FullPages.hostGone()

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
                host.clear(T.StackView.PopTransition)
                // clear() does not report the depth change by itself.
                FullPages.setDepth(host.depth)
            }
        }
    }
}
