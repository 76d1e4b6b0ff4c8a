import QtQuick
import QtQuick.Layouts
import Lms.Ui

// One lesson in the sheet: locked or video-less lessons are dimmed with a
// lock and cannot be tapped; the active one is tinted with the accent.
Rectangle {
    id: tile
    property var lesson: ({})
    property color accent: LmsTheme.player.accent
    signal clicked()

    readonly property bool enabledTile: lesson.enabled === true
    readonly property bool active: lesson.active === true

    implicitHeight: Math.max(52, row.implicitHeight + 20)
    radius: 12
    color: active ? Qt.rgba(accent.r, accent.g, accent.b, 0.22) : Qt.rgba(1, 1, 1, 0.04)

    Accessible.role: Accessible.Button
    Accessible.name: lesson.title || ""
    Accessible.description: !enabledTile ? "قفل" : active ? "در حال پخش" : (lesson.isFree === true ? "رایگان" : "")
    Accessible.onPressAction: if (enabledTile) clicked()
    activeFocusOnTab: true
    Keys.onReturnPressed: if (enabledTile) clicked()
    Keys.onEnterPressed: if (enabledTile) clicked()
    Keys.onSpacePressed: if (enabledTile) clicked()
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    LmsFocusRing { onDark: true; inside: true }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10

        LmsIcon {
            size: 22
            name: !tile.enabledTile ? "lock" : "play_circle"
            filled: tile.active
            color: !tile.enabledTile ? Qt.rgba(1, 1, 1, 0.35) : tile.active ? tile.accent : Qt.rgba(1, 1, 1, 0.8)
        }
        Text {
            // As wide as its title (two lines at most), the free chip right after it.
            Layout.fillWidth: true
            Layout.maximumWidth: Math.ceil(implicitWidth) + 2
            text: tile.lesson.title || ""
            color: tile.enabledTile ? LmsTheme.player.text : Qt.rgba(1, 1, 1, 0.4)
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: tile.active ? Font.Bold : Font.Normal
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Rectangle {
            visible: tile.lesson.isFree === true
            implicitWidth: freeText.implicitWidth + 14
            implicitHeight: 22
            radius: 11
            color: Qt.rgba(0.13, 0.77, 0.37, 0.18)
            Text {
                id: freeText
                anchors.centerIn: parent
                text: "رایگان"
                color: LmsTheme.player.done
                font.family: LmsTheme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }
        Item { Layout.fillWidth: true }
    }

    MouseArea {
        anchors.fill: parent
        enabled: tile.enabledTile
        cursorShape: tile.enabledTile && !tile.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: tile.clicked()
    }
}
