import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The student's purchases as billing cards: pay a due instalment through the
// gateway or by Sheba transfer, or take its one five-day extension. Pull the
// list down (or press refresh) to reload.
Item {
    id: root
    objectName: "paymentsPage"

    readonly property alias model: pageModel

    PaymentsPageModel { id: pageModel }

    PageBodyLoading {
        anchors.centerIn: parent
        visible: pageModel.loading
    }
    AppErrorText {
        objectName: "paymentsError"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        visible: pageModel.errorText !== ""
        message: pageModel.errorText
    }
    EmptyState {
        objectName: "paymentsEmpty"
        anchors.fill: parent
        visible: pageModel.empty
        iconName: "receipt_long"
        message: "هنوز پرداختی ثبت نشده است."
    }

    // A column in a flickable (not a list view): a refreshed list keeps its scroll position.
    Flickable {
        id: list
        objectName: "paymentsList"
        anchors.fill: parent
        visible: pageModel.cards.length > 0
        contentWidth: width
        contentHeight: content.implicitHeight + 16
        clip: true
        // Always scrollable, so pulling down past the top refreshes.
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        readonly property real pull: Math.max(0, -contentY)
        onDragEnded: if (pull > 48) pageModel.refresh()

        ColumnLayout {
            id: content
            width: list.width
            spacing: 12
            Text {
                objectName: "awaitingGateway"
                Layout.fillWidth: true
                visible: pageModel.awaitingGateway
                text: "در انتظار تأیید پرداخت… پس از بازگشت از درگاه، همین صفحه به‌روز می‌شود."
                font: LmsTheme.bodyMedium
                color: LmsTheme.greyText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
            AppErrorText {
                objectName: "paymentsPageError"
                Layout.fillWidth: true
                visible: pageModel.pageError !== ""
                message: pageModel.pageError
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: "خریدها، اقساط، سررسید و پرداخت از همین‌جا. هر قسط را می‌توانید با درگاه یا شبا بپردازید."
                    font: LmsTheme.bodyMedium
                    color: LmsTheme.greyText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                }
                LmsIconButton {
                    objectName: "paymentsRefresh"
                    iconName: "refresh"
                    toolTip: "بارگذاری دوباره"
                    onClicked: pageModel.refresh()
                }
            }
            Repeater {
                model: pageModel.cards
                delegate: PurchaseBillingCard {
                    required property var modelData
                    Layout.fillWidth: true
                    card: modelData
                    busyIds: pageModel.busyInstallments
                    onPayGateway: (id) => pageModel.payInstallmentGateway(id)
                    onPaySheba: (id, title) => shebaDialog.ask(id, title, pageModel.draftDetails(id))
                    onExtend: (id) => pageModel.extendInstallment(id)
                }
            }
        }
    }
    LmsIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.min(list.pull, 48) / 2 - 12
        visible: list.pull > 2
        opacity: Math.min(1, list.pull / 48)
        rotation: list.pull * 5
        name: "refresh"
        size: 24
        color: list.pull > 48 ? LmsTheme.primary : LmsTheme.greyText
    }

    InstallmentShebaDialog {
        id: shebaDialog
        shebaName: pageModel.shebaName
        shebaNumber: pageModel.shebaNumber
        onConfirmed: (id, details) => pageModel.payInstallmentSheba(id, details)
    }
}
