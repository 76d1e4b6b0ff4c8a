import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The player's keys in Persian, over the page (and the video in full screen).
// It takes no focus and stops nothing: the keys keep working while it shows.
Item {
    id: sheet
    property bool shown: false
    signal closeClicked()

    visible: shown
    z: 50
    Accessible.role: Accessible.Dialog
    Accessible.name: title.text

    // A click beside the card closes it.
    Rectangle {
        anchors.fill: parent
        color: LmsTheme.player.scrim
        MouseArea {
            anchors.fill: parent
            Accessible.ignored: true
            onClicked: sheet.closeClicked()
        }
    }

    Rectangle {
        id: card
        objectName: "shortcutSheetCard"
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 48)
        height: Math.min(layout.implicitHeight + 40, parent.height - 48)
        radius: LmsTheme.player.dialogRadius
        color: LmsTheme.player.dialog
        border.width: 1
        border.color: LmsTheme.player.dialogBorder
        clip: true
        // Clicks on the card stay on it.
        MouseArea { anchors.fill: parent; Accessible.ignored: true }

        ColumnLayout {
            id: layout
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Text {
                    id: title
                    Layout.fillWidth: true
                    text: "میان‌برهای صفحه‌کلید"
                    color: LmsTheme.player.text
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignLeft
                }
                LmsIconButton {
                    objectName: "shortcutSheetClose"
                    iconName: "close"
                    iconSize: 20
                    iconColor: LmsTheme.player.text
                    toolTip: "بستن"
                    onDark: true
                    onClicked: sheet.closeClicked()
                }
            }

            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: rows.implicitHeight
                contentHeight: rows.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: rows
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: PlayerShortcuts.rows
                        delegate: RowLayout {
                            required property var modelData
                            required property int index
                            objectName: "shortcutRow_" + index
                            width: rows.width
                            spacing: 12
                            Accessible.role: Accessible.ListItem
                            Accessible.name: modelData.label + ": " + modelData.description

                            Rectangle {
                                Layout.preferredWidth: Math.max(44, keyText.implicitWidth + 16)
                                Layout.preferredHeight: 28
                                Layout.alignment: Qt.AlignVCenter
                                radius: 6
                                color: Qt.rgba(1, 1, 1, 0.08)
                                border.width: 1
                                border.color: Qt.rgba(1, 1, 1, 0.18)
                                Text {
                                    id: keyText
                                    objectName: "shortcutKey"
                                    anchors.centerIn: parent
                                    text: modelData.label
                                    color: LmsTheme.player.text
                                    font.family: LmsTheme.fontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Bold
                                }
                            }
                            Text {
                                objectName: "shortcutDescription"
                                Layout.fillWidth: true
                                text: modelData.description
                                color: Qt.rgba(1, 1, 1, 0.85)
                                font.family: LmsTheme.fontFamily
                                font.pixelSize: 14
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }
                }
            }
        }
    }
}
