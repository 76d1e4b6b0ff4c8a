import QtQuick
import Lms.Ui
import QtQuick.Layouts

// One row of the shell's sidebar: icon and label; the highlighted row is filled
// blue with white content. The support row can carry a small red dot.
Rectangle {
    id: root
    property string iconName: ""
    property string selectedIconName: iconName
    property string label: ""
    property bool selected: false
    property bool badge: false
    property color idleTextColor: LmsTheme.textDark
    signal activated()

    implicitHeight: 46
    radius: 12
    color: selected ? LmsTheme.primary : hover.hovered ? Qt.rgba(0.07, 0.58, 0.95, 0.07) : "transparent"
    Behavior on color { ColorAnimation { duration: 200 } }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: badge ? "پیام خوانده‌نشده دارید" : ""
    Accessible.onPressAction: activated()
    activeFocusOnTab: true
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.activated() }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12

        Item {
            implicitWidth: 22
            implicitHeight: 22
            LmsIcon {
                anchors.fill: parent
                name: root.selected ? root.selectedIconName : root.iconName
                filled: root.selected
                size: 22
                color: root.selected ? LmsTheme.textOnPrimary : root.idleTextColor
            }
            Rectangle {
                visible: root.badge
                objectName: "unreadDot"
                width: 9
                height: 9
                radius: 4.5
                color: LmsTheme.badgeRed
                border.width: 1.5
                border.color: root.selected ? LmsTheme.primary : LmsTheme.surface
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: -2
                anchors.rightMargin: -3
            }
        }
        Text {
            Layout.fillWidth: true
            text: root.label
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: root.selected ? Font.DemiBold : Font.Medium
            color: root.selected ? LmsTheme.textOnPrimary : root.idleTextColor
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }

    LmsFocusRing { inside: true; border.color: root.selected ? LmsTheme.textOnPrimary : LmsTheme.focusRing }
}
