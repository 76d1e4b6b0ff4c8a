import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lms.Ui
import Lms.Player

// The bottom button bar over the video, left to right: play/pause, back and
// forward 10 s, volume, position and duration, a gap, the speeds, full screen.
Rectangle {
    id: controls
    property var pageModel
    property var controller
    property color accent: LmsTheme.player.accent
    property bool fullScreen: false
    signal toggleFullScreen()
    // A control took the keyboard focus: the bar must stay shown.
    signal focusEntered()

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    height: 56
    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0) }
        GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.6) }
    }

    component BarButton: LmsIconButton {
        iconSize: 28
        padding: 4
        iconColor: LmsTheme.player.text
        onDark: true
        onActiveFocusChanged: if (activeFocus) controls.focusEntered()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        BarButton {
            objectName: "playPause"
            iconName: controls.pageModel.playing ? "pause" : "play_arrow"
            filled: true
            Accessible.name: controls.pageModel.playing ? "توقف" : "پخش"
            onClicked: controls.pageModel.togglePlay()
        }
        BarButton {
            objectName: "back10"
            iconName: "replay_10"
            Accessible.name: "۱۰ ثانیه عقب"
            onClicked: controls.controller.seekBy(-10)
        }
        BarButton {
            objectName: "forward10"
            iconName: "forward_10"
            Accessible.name: "۱۰ ثانیه جلو"
            onClicked: controls.controller.seekBy(10)
        }
        BarButton {
            objectName: "muteButton"
            iconName: controls.pageModel.muted || controls.pageModel.volume === 0 ? "volume_off" : "volume_up"
            Accessible.name: "بی‌صدا"
            Accessible.checkable: true
            Accessible.checked: controls.pageModel.muted
            onClicked: controls.pageModel.muted = !controls.pageModel.muted
        }
        Slider {
            id: volume
            objectName: "volumeSlider"
            Layout.preferredWidth: 84
            Accessible.name: "بلندی صدا"
            onActiveFocusChanged: if (activeFocus) controls.focusEntered()
            from: 0
            to: 100
            stepSize: 1
            value: controls.pageModel.muted ? 0 : controls.pageModel.volume
            onMoved: {
                controls.pageModel.muted = false
                controls.pageModel.volume = Math.round(value)
            }
            background: Rectangle {
                x: volume.leftPadding
                y: volume.topPadding + volume.availableHeight / 2 - height / 2
                width: volume.availableWidth
                height: 3
                radius: 1.5
                color: Qt.rgba(1, 1, 1, 0.3)
                Rectangle {
                    width: volume.visualPosition * parent.width
                    height: parent.height
                    radius: 1.5
                    color: controls.accent
                }
            }
            handle: Rectangle {
                x: volume.leftPadding + volume.visualPosition * (volume.availableWidth - width)
                y: volume.topPadding + volume.availableHeight / 2 - height / 2
                width: 12
                height: 12
                radius: 6
                color: LmsTheme.player.text
            }
            LmsFocusRing { shown: volume.visualFocus; onDark: true; targetRadius: 6 }
        }
        Text {
            objectName: "timeText"
            Layout.leftMargin: 6
            text: PlayerLayout.timeText(controls.pageModel.positionMs) + " / "
                  + PlayerLayout.timeText(controls.pageModel.durationMs)
            color: LmsTheme.player.text
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
        }
        Item { Layout.fillWidth: true }
        PlayerSpeedBar {
            rate: controls.pageModel.engineRate
            accent: controls.accent
            onRateClicked: (rate) => controls.controller.setRate(rate)
            onFocusEntered: controls.focusEntered()
        }
        BarButton {
            objectName: "fullScreen"
            iconName: controls.fullScreen ? "fullscreen_exit" : "fullscreen"
            Accessible.name: controls.fullScreen ? "خروج از تمام‌صفحه" : "تمام‌صفحه"
            onClicked: controls.toggleFullScreen()
        }
    }
}
