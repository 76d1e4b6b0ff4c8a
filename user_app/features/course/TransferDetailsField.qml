import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The transfer's tracking number, time or note (2 to 4 lines), with the Sheba
// error under it.
ColumnLayout {
    id: root
    required property CourseCheckout checkout
    spacing: 4

    Text {
        Layout.fillWidth: true
        text: "شماره پیگیری، زمان واریز یا توضیحات پرداخت را وارد کنید"
        font: LmsTheme.bodySmall
        color: LmsTheme.greyText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }
    TextArea {
        id: area
        objectName: "transferDetails"
        Layout.fillWidth: true
        readonly property real lineHeight: fontMetrics.height
        Layout.preferredHeight: Math.min(4, Math.max(2, lineCount)) * lineHeight + topPadding + bottomPadding
        wrapMode: TextEdit.Wrap
        font: LmsTheme.bodyMedium
        color: LmsTheme.textDark
        horizontalAlignment: TextEdit.AlignLeft
        padding: 10
        text: root.checkout.transferDetails
        Accessible.name: "شماره پیگیری، زمان واریز یا توضیحات پرداخت را وارد کنید"
        onTextChanged: if (text !== root.checkout.transferDetails) root.checkout.transferDetails = text
        Accessible.description: root.checkout.shebaError
        // Tab leaves the field (a tab character has no use here).
        Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        LmsFocusRing { shown: area.activeFocus; targetRadius: LmsTheme.field.radius }
        background: Rectangle {
            radius: LmsTheme.field.radius
            color: LmsTheme.field.fill
            border.width: area.activeFocus ? LmsTheme.field.focusedBorderWidth : LmsTheme.field.borderWidth
            border.color: root.checkout.shebaError !== "" ? LmsTheme.field.errorBorder
                        : area.activeFocus ? LmsTheme.field.focusedBorder : LmsTheme.field.border
        }
        FontMetrics { id: fontMetrics; font: area.font }
    }
    Text {
        objectName: "shebaError"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        Layout.fillWidth: true
        visible: text !== ""
        text: root.checkout.shebaError
        font: LmsTheme.bodySmall
        color: LmsTheme.errorRed
        wrapMode: Text.WordWrap
        maximumLineCount: 3
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }
}
