import QtQuick
import Lms.Player

// The watermark over the video: the large mark moving between seven places of
// the whole area, the small mark in the picture's corner, and the leak colour
// bar on the picture's top or bottom edge. Never takes the pointer.
Item {
    id: layer
    property var watermark
    property rect picture: Qt.rect(0, 0, width, height)

    enabled: false

    VisibleUserMark {
        id: bigMark
        objectName: "largeMark"
        text: layer.watermark ? layer.watermark.markText : ""
        fontSize: 32
        markOpacity: 0.22
        readonly property point place: PlayerLayout.markPosition(Qt.size(layer.width, layer.height),
                                                                 Qt.size(width, height),
                                                                 layer.watermark ? layer.watermark.slot : 0)
        x: place.x
        y: place.y
        Behavior on x { NumberAnimation { duration: 700; easing.type: Easing.InOutQuad } }
        Behavior on y { NumberAnimation { duration: 700; easing.type: Easing.InOutQuad } }
    }

    VisibleUserMark {
        objectName: "smallMark"
        text: bigMark.text
        fontSize: 14
        markOpacity: 0.22
        // The label's own top-left corner 12 inside the picture's.
        x: layer.picture.x + 12 - 8
        y: layer.picture.y + 12 - 8
    }

    LeakColorBar {
        objectName: "leakColorBar"
        visible: colors.length > 0
        colors: layer.watermark ? layer.watermark.colors : []
        x: layer.picture.x
        width: layer.picture.width
        y: PlayerLayout.leakBarTop(layer.picture, layer.watermark ? layer.watermark.barEdge : 0)
        Behavior on y { NumberAnimation { duration: 90; easing.type: Easing.InOutQuad } }
    }
}
