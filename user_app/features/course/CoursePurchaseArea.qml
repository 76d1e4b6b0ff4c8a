import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The purchase area of a course not yet bought: contact, coupon, the plan and
// the payment buttons (or the sentence that no payment method is on).
ColumnLayout {
    id: root
    required property CourseCheckout checkout
    objectName: "purchaseArea"
    spacing: 12

    ContactBeforeBuy { Layout.fillWidth: true }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        LmsTextField {
            id: couponField
            objectName: "couponField"
            Layout.fillWidth: true
            label: "کد تخفیف"
            maximumLength: 64
            horizontalAlignment: TextInput.AlignLeft
            LayoutMirroring.enabled: false
            text: root.checkout.couponText
            onTextEdited: root.checkout.couponText = text
            onAccepted: root.checkout.previewCoupon()
        }
        LmsButton {
            objectName: "applyCoupon"
            text: "اعمال کد"
            enabled: !root.checkout.busy
            fillColor: LmsTheme.primaryContainer
            textColor: LmsTheme.light.textOnPrimaryContainer
            onClicked: root.checkout.previewCoupon()
        }
    }
    Text {
        objectName: "quoteMessage"
        Layout.fillWidth: true
        visible: root.checkout.quoteValid && text !== ""
        text: root.checkout.quoteMessage
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
        color: LmsTheme.paidText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }
    CheckoutPaymentActions {
        Layout.fillWidth: true
        visible: root.checkout.gatewayEnabled || root.checkout.shebaEnabled
        checkout: root.checkout
    }
    Text {
        objectName: "noPaymentMethod"
        Layout.fillWidth: true
        visible: !root.checkout.gatewayEnabled && !root.checkout.shebaEnabled
        text: "در حال حاضر روش پرداختی فعال نیست. با پشتیبانی تماس بگیرید."
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
        color: LmsTheme.errorRed
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }
}
