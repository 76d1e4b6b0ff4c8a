import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The price: with a valid coupon the original amount struck through, the
// amount to pay and the discount; otherwise the course's price.
ColumnLayout {
    id: root
    required property CourseCheckout checkout
    spacing: 2

    Text {
        objectName: "originalPrice"
        Layout.fillWidth: true
        visible: root.checkout.originalPriceLabel !== ""
        text: root.checkout.originalPriceLabel
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
        font.strikeout: true
        color: LmsTheme.greyText
        horizontalAlignment: Text.AlignLeft
    }
    Text {
        objectName: "priceLabel"
        Layout.fillWidth: true
        text: root.checkout.payableLabel
        font.family: LmsTheme.fontFamily
        font.pixelSize: 20
        font.weight: Font.Bold
        color: LmsTheme.primary
        horizontalAlignment: Text.AlignLeft
    }
    Text {
        objectName: "discountLabel"
        Layout.fillWidth: true
        visible: root.checkout.discountLabel !== ""
        text: root.checkout.discountLabel
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
        color: LmsTheme.paidText
        horizontalAlignment: Text.AlignLeft
    }
}
