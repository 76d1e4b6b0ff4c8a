import QtQuick
import Lms.Ui

// The leak colour bar: equal cells left to right, a dark 1-px line between neighbours.
Row {
    id: bar
    property var colors: []

    LayoutMirroring.enabled: false
    height: 8
    readonly property real cellWidth: colors.length > 0 ? (width - (colors.length - 1)) / colors.length : 0

    Repeater {
        model: bar.colors
        delegate: Row {
            required property var modelData
            required property int index
            Rectangle {
                visible: index > 0
                width: 1
                height: bar.height
                color: LmsTheme.player.leakBarBackground
            }
            Rectangle {
                width: bar.cellWidth
                height: bar.height
                color: modelData
            }
        }
    }
}
