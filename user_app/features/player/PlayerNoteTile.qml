import QtQuick
import QtQuick.Layouts
import Lms.Ui

// One note: the time chip and the body jump to its moment; edit and delete buttons.
Rectangle {
    id: tile
    property var note: ({})
    property color accent: LmsTheme.player.accent
    signal seekClicked()
    signal editClicked()
    signal deleteClicked()

    implicitHeight: Math.max(56, row.implicitHeight + 16)
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.04)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 10

        Rectangle {
            id: chip
            implicitWidth: chipRow.implicitWidth + 14
            implicitHeight: 28
            radius: 14
            color: Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.18)
            Accessible.role: Accessible.Button
            Accessible.name: "رفتن به " + (tile.note.clock || "")
            Accessible.description: tile.note.body || ""
            Accessible.onPressAction: tile.seekClicked()
            activeFocusOnTab: true
            Keys.onReturnPressed: tile.seekClicked()
            Keys.onEnterPressed: tile.seekClicked()
            Keys.onSpacePressed: tile.seekClicked()
            LmsFocusRing { onDark: true }
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                LayoutMirroring.enabled: false
                LmsIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play_arrow"
                    filled: true
                    size: 16
                    color: tile.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.note.clock || ""
                    color: tile.accent
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: tile.seekClicked()
            }
        }
        Text {
            Layout.fillWidth: true
            text: tile.note.body || ""
            color: LmsTheme.player.text
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: tile.seekClicked()
            }
        }
        LmsIconButton {
            iconName: "edit"
            iconSize: 20
            iconColor: Qt.rgba(1, 1, 1, 0.8)
            toolTip: "ویرایش یادداشت"
            onDark: true
            onClicked: tile.editClicked()
        }
        LmsIconButton {
            iconName: "delete"
            iconSize: 20
            iconColor: Qt.rgba(1, 1, 1, 0.8)
            toolTip: "حذف"
            onDark: true
            onClicked: tile.deleteClicked()
        }
    }
}
