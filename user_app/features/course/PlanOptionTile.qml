import QtQuick
import QtQuick.Layouts
import Lms.Ui

// One plan: its name and what is paid now; the chosen one in the accent colour.
Rectangle {
    id: root
    property string label: ""
    property string amount: ""
    property bool selected: false
    signal chosen()

    implicitHeight: column.implicitHeight + 20
    implicitWidth: 120
    radius: 12
    color: selected ? Qt.rgba(0.07, 0.58, 0.95, 0.10) : hover.hovered ? LmsTheme.chipHover : LmsTheme.surface
    border.width: selected ? 2 : 1
    border.color: selected ? LmsTheme.primary : LmsTheme.outline
    activeFocusOnTab: true

    Accessible.role: Accessible.RadioButton
    Accessible.name: label + " " + amount
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: chosen()
    Accessible.onToggleAction: chosen()
    LmsFocusRing {}

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 4
        Text {
            width: parent.width
            text: root.label
            font.family: LmsTheme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
            color: root.selected ? LmsTheme.darkBlue : LmsTheme.textDark
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: root.amount
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.chosen() }
    Keys.onReturnPressed: chosen()
    Keys.onEnterPressed: chosen()
    Keys.onLeftPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onRightPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    Keys.onSpacePressed: chosen()
}
