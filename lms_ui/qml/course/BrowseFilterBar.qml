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
    // Room inside the clip for the focus ring round the chips.
    implicitHeight: 44
    leftMargin: 4
    rightMargin: 4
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
        Accessible.role: Accessible.RadioButton
        Accessible.name: modelData.label
        Accessible.checkable: true
        Accessible.checked: isSelected
        Accessible.onPressAction: root.chosen(chip.modelData.value)
        Accessible.onToggleAction: root.chosen(chip.modelData.value)
        activeFocusOnTab: true
        Keys.onReturnPressed: root.chosen(chip.modelData.value)
        Keys.onEnterPressed: root.chosen(chip.modelData.value)
        Keys.onSpacePressed: root.chosen(chip.modelData.value)
        // The row runs right to left: Left moves on, Right moves back.
        Keys.onLeftPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        Keys.onRightPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)

        LmsFocusRing {}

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
