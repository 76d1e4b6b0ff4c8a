import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The plan, then the gateway and Sheba buttons and the Sheba block.
ColumnLayout {
    id: root
    required property CourseCheckout checkout
    spacing: 12

    PaymentPlanPicker {
        Layout.fillWidth: true
        checkout: root.checkout
    }
    SweepBorderButton {
        objectName: "gatewayButton"
        Layout.fillWidth: true
        visible: root.checkout.gatewayEnabled
        label: root.checkout.gatewayLabel
        filled: true
        busy: root.checkout.busy
        still: MotionPreference.reduced
        onClicked: root.checkout.payWithGateway()
    }
    SweepBorderButton {
        objectName: "shebaButton"
        Layout.fillWidth: true
        visible: root.checkout.shebaEnabled
        label: "رزرو و پرداخت با شبا"
        busy: root.checkout.busy
        still: MotionPreference.reduced
        onClicked: root.checkout.shebaButton()
    }
    ShebaReserveBlock {
        Layout.fillWidth: true
        visible: root.checkout.shebaEnabled && root.checkout.shebaPanelOpen
        checkout: root.checkout
    }
}
