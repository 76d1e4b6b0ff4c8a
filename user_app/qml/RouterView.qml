import QtQuick
import Lms.Ui
import Varnel.App

// Shows what the router points at: the sign-in page or the not-found page on
// their own, every other page inside the student shell. One page at a time,
// changed with a short zoom and fade; plain items, not the controls' stack:
// the templates module would delay the first screen.
FocusScope {
    id: root
    objectName: "routerView"

    property Item currentItem: null
    readonly property Item shell: currentItem && currentItem.objectName === "studentShell" ? currentItem : null

    // Reduced motion: pages change at once.
    function motionMs(ms) { return MotionPreference.reduced ? 0 : ms }

    // Makes the page and shows it in place of the current one, which leaves
    // and is destroyed.
    function replacePage(component, properties) {
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return null
        }
        const page = component.createObject(root, Object.assign({ width: root.width, height: root.height }, properties || {}))
        if (!page)
            return null
        page.width = Qt.binding(() => root.width)
        page.height = Qt.binding(() => root.height)
        enter.complete()
        leave.complete()
        const old = currentItem
        currentItem = page
        page.focus = true
        // The first page has nothing to change from: it is there at once.
        if (!old)
            return page
        old.enabled = false
        leave.page = old
        leave.start()
        enter.page = page
        enter.start()
        return page
    }

    ParallelAnimation {
        id: enter
        property Item page: null
        NumberAnimation { target: enter.page; property: "opacity"; from: 0; to: 1; duration: root.motionMs(260); easing.type: Easing.OutCubic }
        NumberAnimation { target: enter.page; property: "scale"; from: 0.97; to: 1; duration: root.motionMs(300); easing.type: Easing.OutCubic }
    }
    ParallelAnimation {
        id: leave
        property Item page: null
        NumberAnimation { target: leave.page; property: "opacity"; from: 1; to: 0; duration: root.motionMs(200); easing.type: Easing.InCubic }
        NumberAnimation { target: leave.page; property: "scale"; from: 1; to: 1.02; duration: root.motionMs(300); easing.type: Easing.OutCubic }
        onFinished: {
            if (page)
                page.destroy()
            page = null
        }
    }

    function show(operation) {
        if (Router.depth === 0)
            return
        if (Router.inShell) {
            // By address: the shell's types load with the first signed-in page,
            // not with the sign-in page.
            const frame = shell ? shell : replacePage(Qt.createComponent(Qt.resolvedUrl("StudentShell.qml")))
            if (frame)
                frame.follow(operation)
            return
        }
        replacePage(routePage, { pageKey: Router.pageKey, pageName: Router.pageName, pageProperties: Router.pageProperties })
    }

    Connections {
        target: Router
        function onNavigated(operation) { root.show(operation) }
    }
    Component.onCompleted: show(Router.Replace)

    Component {
        id: routePage
        RoutePage {}
    }
}
