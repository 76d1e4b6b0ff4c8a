import QtQuick
import Lms.Ui
import Varnel.App
import QtQuick.Templates as T

// Shows what the router points at: the sign-in page or the not-found page on
// their own, every other page inside the student shell.
T.StackView {
    id: root
    objectName: "routerView"

    readonly property Item shell: currentItem && currentItem.objectName === "studentShell" ? currentItem : null

    // Reduced motion: pages change at once.
    function motionMs(ms) { return MotionPreference.reduced ? 0 : ms }

    // The default page transition: a short zoom and fade.
    replaceEnter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.motionMs(260); easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: root.motionMs(300); easing.type: Easing.OutCubic }
        }
    }
    replaceExit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: root.motionMs(200); easing.type: Easing.InCubic }
            NumberAnimation { property: "scale"; from: 1; to: 1.02; duration: root.motionMs(300); easing.type: Easing.OutCubic }
        }
    }

    function show(operation) {
        if (Router.depth === 0)
            return
        if (Router.inShell) {
            // By address: the shell's types load with the first signed-in page,
            // not with the sign-in page.
            const frame = shell ? shell : replace(null, Qt.resolvedUrl("StudentShell.qml"))
            frame.follow(operation)
            return
        }
        replace(null, routePage, { pageKey: Router.pageKey, pageName: Router.pageName, pageProperties: Router.pageProperties })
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
