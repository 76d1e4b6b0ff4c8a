import QtQuick
import Lms.Ui

// A scrolling row of filter chips; the selected one bold in the accent colour.
// Every click, on the selected chip too, reports the chip's value.
ListView {
    id: root
    property var options: []   // [{value, label}]
    property int selected: 0
    signal chosen(int value)

    orientation: ListView.Horizontal
    implicitHeight: 40
    spacing: 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: options

    delegate: Rectangle {
        id: chip
        required property var modelData
        readonly property bool isSelected: modelData.value === root.selected
        height: 36
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: label.implicitWidth + 32
        radius: 18
        color: isSelected ? LmsTheme.primaryContainer : (hover.hovered ? LmsTheme.chipHover : LmsTheme.surface)
        border.width: 1
        border.color: isSelected ? LmsTheme.primary : LmsTheme.outline
        Accessible.role: Accessible.Button
        Accessible.name: modelData.label

        Text {
            id: label
            anchors.centerIn: parent
            text: chip.modelData.label
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: chip.isSelected ? Font.Bold : Font.Medium
            color: chip.isSelected ? LmsTheme.primary : LmsTheme.textDark
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: root.chosen(chip.modelData.value) }
    }
}
