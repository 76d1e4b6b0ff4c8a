import QtQuick
import Lms.Ui
import Lms.Player

// The page's own seek bar, left to right whatever the page direction: track,
// buffered part, played part and thumb; a drag seeks once, on release.
Item {
    id: bar
    property alias engine: seekModel.engine
    property alias seekEnabled: seekModel.enabled
    property color accent: LmsTheme.player.accent
    signal seekRequested(var positionMs)
    readonly property alias seekModel: seekModel

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    implicitHeight: 28 + 4

    // Focused, the page's Left and Right keys move the playback by 2 seconds.
    Accessible.role: Accessible.Slider
    Accessible.name: "نوار پیشرفت پخش"
    Accessible.description: "با کلیدهای چپ و راست جابه‌جا کنید"
    activeFocusOnTab: true
    LmsFocusRing { onDark: true; targetRadius: 8 }

    SecureSeekBarModel {
        id: seekModel
        onSeekRequested: (positionMs) => bar.seekRequested(positionMs)
    }

    Item {
        id: track
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.top: parent.top
        height: 28
        readonly property real lineHeight: seekModel.dragging ? 5 : 3.5

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: track.lineHeight
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.24)
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * seekModel.bufferedFraction
            height: track.lineHeight
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.33)
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * seekModel.shownFraction
            height: track.lineHeight
            radius: height / 2
            color: bar.accent
        }
        // Soft shadow, then the thumb.
        Rectangle {
            readonly property real d: (seekModel.dragging ? 14 : 10) + 6
            x: track.width * seekModel.shownFraction - d / 2
            anchors.verticalCenter: parent.verticalCenter
            width: d
            height: d
            radius: d / 2
            color: Qt.rgba(0, 0, 0, 0.25)
        }
        Rectangle {
            objectName: "seekThumb"
            readonly property real d: seekModel.dragging ? 14 : 10
            x: track.width * seekModel.shownFraction - d / 2
            anchors.verticalCenter: parent.verticalCenter
            width: d
            height: d
            radius: d / 2
            color: bar.accent
        }
    }

    // The hit area takes the padding too; x is measured along the track.
    MouseArea {
        x: 0
        y: 0
        width: parent.width
        height: 28
        enabled: seekModel.enabled
        preventStealing: true
        cursorShape: seekModel.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: (mouse) => seekModel.press(mouse.x - track.x, track.width)
        onPositionChanged: (mouse) => seekModel.move(mouse.x - track.x, track.width)
        onReleased: seekModel.release()
        onCanceled: seekModel.cancel()
    }
}
