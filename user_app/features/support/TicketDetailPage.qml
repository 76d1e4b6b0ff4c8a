import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// One ticket: its thread, the status actions and, while replies are allowed, the composer.
Item {
    id: root
    objectName: "ticketDetailPage"
    property var ticketId: 0

    readonly property alias model: pageModel

    TicketPageModel {
        id: pageModel
        ticketId: root.ticketId
        onReplySent: {
            replyField.text = ""
            root.followReply = true
            followEnd.restart()
            Qt.callLater(root.showNewest)
        }
        onChanged: root.syncThread()
    }

    // After the student's own reply the thread shows its end, where the reply is.
    property bool followReply: false
    // Bubbles settle their height shortly after; later growth is not followed.
    Timer { id: followEnd; interval: 1500; onTriggered: root.followReply = false }
    function showNewest() {
        if (!followReply)
            return
        thread.contentY = Math.max(0, thread.contentHeight - thread.height)
    }

    // The shown messages, updated in place: a reload keeps the bubbles (and their players).
    ListModel { id: threadMessages }
    function syncThread() {
        const list = pageModel.messages
        for (let i = 0; i < list.length; ++i) {
            if (i < threadMessages.count && threadMessages.get(i).id === list[i].id) {
                threadMessages.set(i, list[i])
                continue
            }
            if (threadMessages.count > i)
                threadMessages.remove(i, threadMessages.count - i)
            threadMessages.append(list[i])
        }
        if (threadMessages.count > list.length)
            threadMessages.remove(list.length, threadMessages.count - list.length)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        BackLink {}

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !pageModel.hasTicket
            PageBodyLoading { anchors.centerIn: parent; visible: pageModel.loading }
            AppErrorText {
                objectName: "ticketLoadError"
                anchors.left: parent.left
                anchors.right: parent.right
                visible: pageModel.loadError !== ""
                message: pageModel.loadError
            }
        }

        Flickable {
            id: thread
            objectName: "ticketThread"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: pageModel.hasTicket
            contentWidth: width
            contentHeight: threadColumn.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            onContentHeightChanged: root.showNewest()

            ColumnLayout {
                id: threadColumn
                width: thread.width
                spacing: 12

                Text {
                    objectName: "ticketSubject"
                    Layout.fillWidth: true
                    text: pageModel.subject
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 24
                    font.bold: true
                    color: LmsTheme.textDark
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
                RowLayout {
                    spacing: 8
                    StatusChip { label: pageModel.statusLabel; tone: pageModel.statusColor }
                    StatusChip {
                        visible: pageModel.courseTitle !== ""
                        label: pageModel.courseTitle
                        tone: LmsTheme.greyText
                    }
                }
                RowLayout {
                    spacing: 8
                    LmsOutlinedButton {
                        objectName: "closeTicket"
                        visible: pageModel.canReply
                        enabled: !pageModel.busy
                        text: "بستن تیکت"
                        onClicked: pageModel.setStatus("closed")
                    }
                    LmsOutlinedButton {
                        objectName: "archiveTicket"
                        visible: pageModel.canReply
                        enabled: !pageModel.busy
                        text: "بایگانی تیکت"
                        onClicked: pageModel.setStatus("archived")
                    }
                    LmsOutlinedButton {
                        objectName: "reopenTicket"
                        visible: !pageModel.canReply
                        enabled: !pageModel.busy
                        text: "باز کردن دوباره"
                        onClicked: pageModel.setStatus("open")
                    }
                }
                Repeater {
                    model: threadMessages
                    delegate: MessageBubble {
                        required property var model
                        Layout.fillWidth: true
                        message: model
                    }
                }
                AppErrorText {
                    objectName: "ticketError"
                    Layout.fillWidth: true
                    visible: pageModel.errorText !== ""
                    message: pageModel.errorText
                }
            }
        }

        LmsCard {
            objectName: "ticketComposer"
            Layout.fillWidth: true
            visible: pageModel.hasTicket && pageModel.canReply
            padding: 12
            RowLayout {
                width: root.width - 24
                spacing: 10
                VoiceRecorderButton {
                    objectName: "recordButton"
                    enabled: !pageModel.busy
                    onRecorded: (file, lengthMs) => pageModel.sendVoice(file, lengthMs, replyField.text)
                }
                TextArea {
                    id: replyField
                    objectName: "replyField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(5, Math.max(1, lineCount)) * replyMetrics.height + topPadding + bottomPadding
                    wrapMode: TextEdit.Wrap
                    font: LmsTheme.bodyMedium
                    color: LmsTheme.textDark
                    horizontalAlignment: TextEdit.AlignLeft
                    padding: 10
                    placeholderText: "متن پیام — می‌توانید پیام صوتی هم بفرستید"
                    placeholderTextColor: LmsTheme.greyText
                    Accessible.name: "متن پیام"
                    Accessible.description: placeholderText
                    // Tab leaves the reply (a tab character has no use here).
                    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    LmsFocusRing { shown: replyField.activeFocus; targetRadius: LmsTheme.field.radius }
                    background: Rectangle {
                        radius: LmsTheme.field.radius
                        color: LmsTheme.field.fill
                        border.width: replyField.activeFocus ? LmsTheme.field.focusedBorderWidth : LmsTheme.field.borderWidth
                        border.color: replyField.activeFocus ? LmsTheme.field.focusedBorder : LmsTheme.field.border
                    }
                    FontMetrics { id: replyMetrics; font: replyField.font }
                }
                LmsButton {
                    objectName: "sendReply"
                    text: "ارسال پاسخ"
                    busy: pageModel.busy
                    enabled: !pageModel.busy
                    onClicked: pageModel.sendText(replyField.text)
                }
            }
        }
    }
}
