import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lms.Ui
import Varnel.App
import "../contact"

// The support page: the contact card, the status filter and the student's tickets,
// all in one scrolling column. The list is polled while the page is shown.
Item {
    id: root
    objectName: "supportPage"

    readonly property alias model: pageModel

    SupportPageModel { id: pageModel }
    ContactActionsModel { id: contactDetails }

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

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                visible: contactDetails.loading
                PageBodyLoading { anchors.centerIn: parent }
            }
            // One failure (the network gone, say) is said once, by the ticket list below.
            AppErrorText {
                Layout.fillWidth: true
                visible: contactDetails.errorText !== "" && contactDetails.errorText !== pageModel.errorText
                message: contactDetails.errorText
            }
            ContactActionsCard {
                Layout.fillWidth: true
                visible: contactDetails.loaded
                contact: contactDetails
                showText: true
            }

            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: "صندوق تیکت‌ها"
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 18
                    font.bold: true
                    color: LmsTheme.textDark
                    horizontalAlignment: Text.AlignLeft
                }
                LmsButton {
                    objectName: "newTicketButton"
                    iconName: "add"
                    text: "تیکت جدید"
                    onClicked: Router.go("/support/new")
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [
                        { value: "active", label: "فعال" },
                        { value: "closed", label: "بسته‌شده" },
                        { value: "archived", label: "بایگانی" },
                        { value: "all", label: "همه" }
                    ]
                    delegate: T.AbstractButton {
                        id: chip
                        required property var modelData
                        readonly property bool chosen: pageModel.filter === modelData.value
                        objectName: "filter_" + modelData.value
                        implicitWidth: chipLabel.implicitWidth + 28
                        implicitHeight: 34
                        hoverEnabled: true
                        onClicked: pageModel.filter = modelData.value
                        focusPolicy: Qt.StrongFocus
                        text: modelData.label
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: chosen
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        Keys.onLeftPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        Keys.onRightPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        LmsFocusRing { shown: chip.visualFocus; targetRadius: 17 }
                        background: Rectangle {
                            radius: 17
                            color: chip.chosen ? LmsTheme.primaryContainer
                                 : chip.hovered ? LmsTheme.chipHover : LmsTheme.surface
                            border.color: chip.chosen ? LmsTheme.primary : LmsTheme.outline
                        }
                        contentItem: Text {
                            id: chipLabel
                            text: chip.modelData.label
                            font: LmsTheme.labelLarge
                            color: chip.chosen ? LmsTheme.darkBlue : LmsTheme.textDark
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 160
                visible: pageModel.loading
                PageBodyLoading { anchors.centerIn: parent }
            }
            AppErrorText {
                objectName: "ticketsError"
                Layout.fillWidth: true
                visible: pageModel.errorText !== ""
                message: pageModel.errorText
            }
            EmptyState {
                objectName: "ticketsEmpty"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                visible: pageModel.empty
                iconName: "support_agent"
                message: "هنوز تیکتی ندارید."
            }
            Repeater {
                model: pageModel.tickets
                delegate: TicketCard {
                    required property var modelData
                    Layout.fillWidth: true
                    ticket: modelData
                    onClicked: Router.go("/support/" + modelData.id)
                }
            }
        }
    }
}
