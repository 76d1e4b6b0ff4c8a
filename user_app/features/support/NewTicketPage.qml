import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// A new ticket: subject, message and an optional course; then the ticket's own page.
Item {
    id: root
    objectName: "newTicketPage"

    readonly property alias model: pageModel

    NewTicketModel {
        id: pageModel
        onCreated: (ticketId) => Router.go("/support/" + ticketId)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: scroller.width
            spacing: 14

            BackLink {}
            Text {
                text: "تیکت جدید"
                font: LmsTheme.headlineSmall
                color: LmsTheme.textDark
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
            }

            LmsCard {
                Layout.fillWidth: true
                padding: 18
                ColumnLayout {
                    width: column.width - 36
                    spacing: 14
                    LmsTextField {
                        id: subjectField
                        objectName: "ticketSubject"
                        Layout.fillWidth: true
                        label: "موضوع"
                        // The form opens ready to type.
                        Component.onCompleted: forceActiveFocus()
                    }
                    TextArea {
                        id: messageField
                        objectName: "ticketMessage"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(10, Math.max(5, lineCount)) * messageMetrics.height + topPadding + bottomPadding
                        wrapMode: TextEdit.Wrap
                        font: LmsTheme.bodyMedium
                        color: LmsTheme.textDark
                        horizontalAlignment: TextEdit.AlignLeft
                        padding: 12
                        placeholderText: "پیام"
                        placeholderTextColor: LmsTheme.greyText
                        Accessible.name: "پیام"
                        // Tab leaves the message (a tab character has no use here).
                        Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        LmsFocusRing { shown: messageField.activeFocus; targetRadius: LmsTheme.field.radius }
                        background: Rectangle {
                            radius: LmsTheme.field.radius
                            color: LmsTheme.field.fill
                            border.width: messageField.activeFocus ? LmsTheme.field.focusedBorderWidth : LmsTheme.field.borderWidth
                            border.color: messageField.activeFocus ? LmsTheme.field.focusedBorder : LmsTheme.field.border
                        }
                        FontMetrics { id: messageMetrics; font: messageField.font }
                    }
                    ProgressBar {
                        Layout.fillWidth: true
                        visible: pageModel.coursesLoading
                        indeterminate: true
                    }
                    LmsSelect {
                        id: courseBox
                        objectName: "ticketCourse"
                        Layout.fillWidth: true
                        visible: !pageModel.coursesLoading && !pageModel.coursesFailed
                        model: pageModel.courses
                        textRole: "title"
                        valueRole: "id"
                        font: LmsTheme.bodyMedium
                        accessibleName: "دوره (اختیاری)"
                    }
                    AppErrorText {
                        objectName: "newTicketError"
                        Layout.fillWidth: true
                        visible: pageModel.errorText !== ""
                        message: pageModel.errorText
                    }
                    PrimaryButton {
                        objectName: "sendTicket"
                        text: "ارسال تیکت"
                        busy: pageModel.busy
                        enabled: !pageModel.busy
                        handler: function() {
                            pageModel.send(subjectField.text, messageField.text,
                                           courseBox.visible && courseBox.currentValue !== undefined ? courseBox.currentValue : 0)
                        }
                    }
                }
            }
        }
    }
}
