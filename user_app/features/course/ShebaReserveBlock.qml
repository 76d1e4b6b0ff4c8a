import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// Paying by bank transfer: the account to pay into, the amount, the transfer
// details field, and the step the reservation is at.
Rectangle {
    id: root
    required property CourseCheckout checkout
    objectName: "shebaBlock"

    radius: 14
    color: Qt.rgba(0.07, 0.58, 0.95, 0.06)
    border.color: LmsTheme.primaryContainer
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10

        Text {
            Layout.fillWidth: true
            text: "پرداخت از طریق شبا"
            font.family: LmsTheme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            color: LmsTheme.textDark
            horizontalAlignment: Text.AlignLeft
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: root.checkout.shebaName !== ""
            spacing: 2
            Text {
                text: "نام صاحب شبا"
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
            }
            Text {
                objectName: "shebaName"
                Layout.fillWidth: true
                text: root.checkout.shebaName
                font.family: LmsTheme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
                color: LmsTheme.textDark
                horizontalAlignment: Text.AlignLeft
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: root.checkout.shebaNumber !== ""
            spacing: 2
            Text {
                text: "شبا برای واریز"
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
            }
            TextEdit {
                objectName: "shebaNumber"
                Layout.fillWidth: true
                text: root.checkout.shebaNumber
                readOnly: true
                selectByMouse: true
                // Left to right, at the start side of the page.
                LayoutMirroring.enabled: false
                horizontalAlignment: TextEdit.AlignRight
                font.family: LmsTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                font.letterSpacing: 0.5
                color: LmsTheme.textDark
                selectionColor: Qt.rgba(0.07, 0.58, 0.95, 0.28)
                selectedTextColor: LmsTheme.textDark
            }
        }
        Text {
            objectName: "shebaAmount"
            Layout.fillWidth: true
            text: root.checkout.shebaAmountLine
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: LmsTheme.textDark
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            text: root.checkout.shebaHelp
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        TransferDetailsField {
            Layout.fillWidth: true
            checkout: root.checkout
        }
        LmsButton {
            objectName: "sendTransferDetails"
            visible: root.checkout.shebaStep === CourseCheckout.ShebaSendDetails
            text: "ثبت اطلاعات واریز"
            enabled: !root.checkout.busy
            fillColor: LmsTheme.primaryContainer
            textColor: LmsTheme.light.textOnPrimaryContainer
            onClicked: root.checkout.sendTransferDetails()
        }
        Text {
            objectName: "awaitingReview"
            Layout.fillWidth: true
            visible: root.checkout.shebaStep === CourseCheckout.ShebaAwaitingReview
            text: "رزرو شما در انتظار تأیید مدیر است."
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            color: LmsTheme.ownedBadgeText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        LmsButton {
            objectName: "reserveSheba"
            visible: root.checkout.shebaStep === CourseCheckout.ShebaReserve
            text: "رزرو و پرداخت با شبا"
            enabled: !root.checkout.busy
            fillColor: LmsTheme.primaryContainer
            textColor: LmsTheme.light.textOnPrimaryContainer
            onClicked: root.checkout.reserveSheba()
        }
    }
}
