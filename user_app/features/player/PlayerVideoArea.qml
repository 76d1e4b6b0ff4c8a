import QtQuick
import Lms.Ui
import Lms.Player

// The video area, bottom to top: background, the video fitted inside it, the
// control overlay with the watermark and the page's seek bar, the dim layer
// while seeking, and the completed banner.
Rectangle {
    id: area
    property var pageModel
    property var controller
    property color accent: LmsTheme.player.accent
    property color background: LmsTheme.player.background
    property bool fullScreen: false
    signal toggleFullScreen()

    readonly property rect picture: PlayerLayout.videoPictureRect(Qt.size(width, height),
                                                                  Qt.size(pageModel.videoWidth, pageModel.videoHeight))
    property bool controlsShown: true

    color: background
    clip: true
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    function showControls() {
        controlsShown = true
        hideTimer.restart()
    }

    Timer {
        id: hideTimer
        interval: 3000
        running: true
        onTriggered: area.controlsShown = false
    }

    MpvVideoItem {
        id: video
        objectName: "secureVideo"
        x: area.picture.x
        y: area.picture.y
        width: area.picture.width
        height: area.picture.height
        engine: area.pageModel.engine
    }

    // Pointer behaviour of the video: movement shows the controls, a double
    // click toggles full screen, the wheel or a vertical drag sets the volume.
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        // Pointer gestures only; the page's keys do the same for the keyboard.
        Accessible.ignored: true
        cursorShape: area.controlsShown || !area.fullScreen ? Qt.ArrowCursor : Qt.BlankCursor
        property real dragStartY: 0
        property int dragSteps: 0
        onPositionChanged: (mouse) => {
            area.showControls()
            if (pressed) {
                const steps = Math.trunc((dragStartY - mouse.y) / 10)
                if (steps !== dragSteps) {
                    area.pageModel.changeVolume(5 * (steps - dragSteps))
                    dragSteps = steps
                }
            }
        }
        onPressed: (mouse) => {
            dragStartY = mouse.y
            dragSteps = 0
        }
        onDoubleClicked: area.toggleFullScreen()
        onWheel: (wheel) => {
            area.showControls()
            if (wheel.angleDelta.y !== 0)
                area.pageModel.changeVolume(wheel.angleDelta.y > 0 ? 5 : -5)
        }
    }

    PlayerControlBar {
        id: controlBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        pageModel: area.pageModel
        controller: area.controller
        accent: area.accent
        fullScreen: area.fullScreen
        opacity: area.controlsShown ? 1 : 0
        // Shown at once when asked, so Tab can reach a bar that is still fading in.
        visible: area.controlsShown || opacity > 0
        Behavior on opacity { NumberAnimation { duration: MotionPreference.reduced ? 0 : 150 } }
        onToggleFullScreen: area.toggleFullScreen()
        onFocusEntered: area.showControls()
        HoverHandler { onPointChanged: area.showControls() }
    }

    ForensicMarksLayer {
        anchors.fill: parent
        watermark: area.pageModel.watermark
        picture: area.picture
    }

    SecureSeekBar {
        id: seekBar
        objectName: "secureSeekBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 52
        engine: area.pageModel.engine
        seekEnabled: area.controller ? !area.controller.seeking : false
        accent: area.accent
        onSeekRequested: (positionMs) => area.controller.seekTo(positionMs)
        onActiveFocusChanged: if (activeFocus) area.showControls()
        HoverHandler { onPointChanged: area.showControls() }
    }

    // While seeking: dimmed, with a small indicator; the pointer goes through.
    Rectangle {
        anchors.fill: parent
        visible: area.controller ? area.controller.seeking : false
        enabled: false
        color: Qt.rgba(0, 0, 0, 0.4)
        LmsSpinner {
            anchors.centerIn: parent
            size: 36
            color: LmsTheme.player.text
            trackColor: Qt.rgba(1, 1, 1, 0.15)
        }
    }

    CompletedBanner {
        objectName: "completedBanner"
        visible: area.controller ? area.controller.completedBannerVisible && area.controller.nextLessonTitle !== "" : false
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        nextTitle: area.controller ? area.controller.nextLessonTitle : ""
        onPlayNext: area.controller.playNextLesson()
        onDismissed: area.controller.dismissCompletedBanner()
    }

    // Rounded corners over the picture, drawn in the page colour.
    Repeater {
        model: area.radius > 0 ? 4 : 0
        delegate: Canvas {
            required property int index
            readonly property real r: area.radius
            width: r
            height: r
            x: index % 2 === 0 ? 0 : area.width - r
            y: index < 2 ? 0 : area.height - r
            enabled: false
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = area.background.toString()
                const cx = index % 2 === 0 ? r : 0
                const cy = index < 2 ? r : 0
                ctx.beginPath()
                ctx.rect(0, 0, r, r)
                ctx.arc(cx, cy, r, 0, Math.PI * 2, true)
                ctx.fill("evenodd")
            }
        }
    }
}
