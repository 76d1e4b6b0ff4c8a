import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lms.Ui

// One note: a blue accent bar at the start, the lesson title, the moment as a
// chip, the text in up to three lines and an options menu. The card and the
// chip open the lesson at the note's moment.
Rectangle {
    id: card
    property var note: ({})
    property string optionsText: ""
    signal openVideo()
    signal editRequested()
    signal deleteRequested()

    implicitHeight: Math.max(content.implicitHeight + 24, 64)
    radius: 14
    color: hover.hovered ? LmsTheme.rowHover : LmsTheme.surface
    border.width: 1
    border.color: LmsTheme.light.outlineVariant
    clip: true
    opacity: note.busy ? 0.55 : 1
    Accessible.role: Accessible.Button
    Accessible.name: (note.title || "") + "، " + (note.clock || "")
    Accessible.description: note.body || ""
    Accessible.onPressAction: card.openVideo()
    activeFocusOnTab: true
    Keys.onReturnPressed: card.openVideo()
    Keys.onEnterPressed: card.openVideo()
    Keys.onSpacePressed: card.openVideo()
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    LmsFocusRing { inside: true }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: card.openVideo() }

    Rectangle {
        // At the start side (right in this layout).
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: 4
        radius: 2
        color: LmsTheme.primary
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 22
        anchors.rightMargin: 4
        anchors.topMargin: 12
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: card.note.title
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: LmsTheme.textDark
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                }
                Rectangle {
                    objectName: "noteClock"
                    Layout.preferredHeight: 24
                    Layout.preferredWidth: clockText.implicitWidth + 16
                    radius: 12
                    color: chipHover.hovered ? LmsTheme.primaryContainer
                                             : Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.12)
                    // The card itself is the keyboard's way to the same action.
                    Accessible.ignored: true
                    HoverHandler { id: chipHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: card.openVideo() }
                    Text {
                        id: clockText
                        anchors.centerIn: parent
                        text: card.note.clock
                        font: LmsTheme.labelMedium
                        color: LmsTheme.darkBlue
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: card.note.body
                font: LmsTheme.bodyMedium
                color: LmsTheme.textDark
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
        LmsIconButton {
            id: optionsButton
            objectName: "noteOptions"
            Layout.alignment: Qt.AlignTop
            iconName: "more_vert"
            iconSize: 20
            toolTip: card.optionsText
            enabled: !card.note.busy
            onClicked: menu.popup(optionsButton, 0, optionsButton.height)
        }
    }

    Menu {
        id: menu
        font: LmsTheme.bodyMedium
        padding: 6
        background: Rectangle {
            implicitWidth: 180
            radius: 12
            color: LmsTheme.surface
            border.color: LmsTheme.light.outlineVariant
        }
        MenuItem { text: "رفتن به ویدیو"; onTriggered: card.openVideo() }
        MenuItem { text: "ویرایش یادداشت"; onTriggered: card.editRequested() }
        MenuItem { text: "حذف"; onTriggered: card.deleteRequested() }
    }
}
