import QtQuick
import Lms.Ui
import Varnel.App
import QtQuick.Templates as T

// The stack of shell pages with the fade transition: the incoming page waits for
// 28 % of 240 ms and then fades in (ease-out cubic); the covered page fades out
// in the first 55 % (ease-in); a removed page fades out over 200 ms through the
// first 72 % of its curve (ease-in cubic, run backwards). Every transition is
// its own, so the templates do: the signed-in start does not load the style.
T.StackView {
    id: stack

    // Reduced motion: pages change at once.
    readonly property int forwardMs: MotionPreference.reduced ? 0 : 240
    readonly property int reverseMs: MotionPreference.reduced ? 0 : 200

    replaceEnter: enterTransition
    pushEnter: enterTransition
    replaceExit: coverTransition
    pushExit: coverTransition
    popExit: Transition {
        SequentialAnimation {
            PauseAnimation { duration: Math.round(stack.reverseMs * 0.28) }
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Math.round(stack.reverseMs * 0.72); easing.type: Easing.OutCubic }
        }
    }
    popEnter: Transition {
        SequentialAnimation {
            PropertyAction { property: "opacity"; value: 0 }
            PauseAnimation { duration: Math.round(stack.reverseMs * 0.45) }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Math.round(stack.reverseMs * 0.55); easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }

    Transition {
        id: enterTransition
        SequentialAnimation {
            PropertyAction { property: "opacity"; value: 0 }
            PauseAnimation { duration: Math.round(stack.forwardMs * 0.28) }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Math.round(stack.forwardMs * 0.72); easing.type: Easing.OutCubic }
        }
    }
    Transition {
        id: coverTransition
        SequentialAnimation {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Math.round(stack.forwardMs * 0.55); easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 1, 1, 1, 1] }
            PauseAnimation { duration: Math.round(stack.forwardMs * 0.45) }
        }
    }
}
