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
                    ComboBox {
                        id: courseBox
                        objectName: "ticketCourse"
                        Layout.fillWidth: true
                        visible: !pageModel.coursesLoading && !pageModel.coursesFailed
                        model: pageModel.courses
                        textRole: "title"
                        valueRole: "id"
                        font: LmsTheme.bodyMedium
                        Accessible.name: "دوره (اختیاری)"
                        // Plain text: the style's own is an inert text field that readers list as one more field.
                        contentItem: Text {
                            leftPadding: 12
                            rightPadding: 12
                            text: courseBox.displayText
                            font: courseBox.font
                            color: LmsTheme.textDark
                            verticalAlignment: Text.AlignVCenter
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                        }
                        // Drawn, not the style's picture: one glyph less to load, and it takes the theme's colour.
                        indicator: Item {
                            x: courseBox.mirrored ? courseBox.padding : courseBox.width - width - courseBox.padding
                            y: courseBox.topPadding + (courseBox.availableHeight - height) / 2
                            width: 28
                            height: 28
                            Repeater {
                                model: [45, -45]
                                Rectangle {
                                    required property var modelData
                                    width: 8
                                    height: 2
                                    radius: 1
                                    color: LmsTheme.textDark
                                    x: parent.width / 2 - width / 2 + (modelData > 0 ? -2.5 : 2.5)
                                    y: parent.height / 2 - 1
                                    rotation: modelData
                                }
                            }
                        }
                        LmsFocusRing { shown: courseBox.visualFocus; targetRadius: 6 }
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
