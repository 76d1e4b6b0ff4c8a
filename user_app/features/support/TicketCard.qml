import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lms.Ui

// One ticket of the list; unread ones are heavier, tinted and marked with a red dot.
T.AbstractButton {
    id: card
    required property var ticket
    implicitHeight: row.implicitHeight + 28
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    text: ticket.subject || ""
    Accessible.name: text
    Accessible.description: ticket.unread ? "پاسخ تازه" : ""
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    LmsFocusRing { shown: card.visualFocus; targetRadius: 16; inside: true }

    background: Rectangle {
        radius: 16
        color: card.ticket.unread ? LmsTheme.unreadTicketFill
             : card.hovered ? LmsTheme.rowHover : LmsTheme.surface
        border.color: card.ticket.unread ? LmsTheme.primary : LmsTheme.divider
    }
    contentItem: Item {}

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        Rectangle {
            visible: card.ticket.unread
            Layout.preferredWidth: 9
            Layout.preferredHeight: 9
            radius: 4.5
            color: LmsTheme.badgeRed
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: card.ticket.subject
                font.family: LmsTheme.fontFamily
                font.pixelSize: 15
                font.weight: card.ticket.unread ? Font.Black : Font.ExtraBold
                color: LmsTheme.textDark
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                Layout.fillWidth: true
                text: card.ticket.subtitle
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
        StatusChip {
            label: card.ticket.statusLabel
            tone: card.ticket.statusColor
        }
        LmsIcon {
            name: "chevron_left"
            size: 20
            color: LmsTheme.greyText
        }
    }
}
