import QtQuick
import QtQuick.Layouts
import Lms.Ui

// The notes tab: its header with the add button, then the active lesson's notes.
Column {
    id: list
    property var notes: []
    property bool loading: false
    property color accent: LmsTheme.player.accent
    signal composeClicked()
    signal seekClicked(int seconds)
    signal editClicked(var noteId)
    signal deleteClicked(var noteId)

    topPadding: 8
    bottomPadding: 28
    spacing: 8

    RowLayout {
        x: 12
        width: list.width - 24
        Text {
            Layout.fillWidth: true
            text: "یادداشت‌های این جلسه"
            color: LmsTheme.player.text
            font.family: LmsTheme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignLeft
        }
        LmsTextButton {
            objectName: "composeNote"
            text: "یادداشت"
            textColor: list.accent
            leftPadding: 8
            onClicked: list.composeClicked()
            contentItem: Row {
                spacing: 4
                LmsIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "add"
                    size: 18
                    color: list.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "یادداشت"
                    color: list.accent
                    font: LmsTheme.labelLarge
                }
            }
        }
    }

    LmsSpinner {
        visible: list.loading
        anchors.horizontalCenter: parent.horizontalCenter
        size: 22
        strokeWidth: 2.2
        color: LmsTheme.player.text
        trackColor: Qt.rgba(1, 1, 1, 0.12)
    }

    Text {
        visible: !list.loading && list.notes.length === 0
        width: list.width
        topPadding: 24
        bottomPadding: 24
        text: "هنوز یادداشتی برای این جلسه ندارید."
        color: Qt.rgba(1, 1, 1, 0.6)
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
    }

    Repeater {
        model: list.loading ? [] : list.notes
        delegate: PlayerNoteTile {
            required property var modelData
            x: 12
            width: list.width - 24
            note: modelData
            accent: list.accent
            onSeekClicked: list.seekClicked(modelData.positionSeconds)
            onEditClicked: list.editClicked(modelData.id)
            onDeleteClicked: list.deleteClicked(modelData.id)
        }
    }
}
