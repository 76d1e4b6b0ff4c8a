import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lms.Ui

// Paying one instalment by bank transfer: the account, what to do, and the
// transfer details. The field starts empty, or with what a failed send left.
Popup {
    id: dialog
    objectName: "installmentShebaDialog"
    property string title: ""
    property string shebaName: ""
    property string shebaNumber: ""
    property var installmentId: 0
    signal confirmed(var installmentId, string details)

    // `draft`: what was typed for this instalment before and not taken yet.
    function ask(id, heading, draft) {
        installmentId = id
        title = heading
        details.text = draft || ""
        open()
        details.forceActiveFocus()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(520, parent ? parent.width - 48 : 520)
    padding: 24
    LmsFocusReturn { popup: dialog }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0.06, 0.09, 0.16, 0.45) }
    background: Rectangle { radius: 20; color: LmsTheme.surface }

    contentItem: ColumnLayout {
        spacing: 10
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true

        Text {
            Layout.fillWidth: true
            text: dialog.title
            font.family: LmsTheme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
            color: LmsTheme.textDark
            horizontalAlignment: Text.AlignLeft
        }
        ColumnLayout {
            visible: dialog.shebaName !== ""
            spacing: 2
            Text { text: "نام صاحب شبا"; font: LmsTheme.bodySmall; color: LmsTheme.greyText }
            Text {
                text: dialog.shebaName
                font.family: LmsTheme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
                color: LmsTheme.textDark
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: dialog.shebaNumber !== ""
            spacing: 2
            Text { text: "شبا برای واریز"; font: LmsTheme.bodySmall; color: LmsTheme.greyText }
            TextEdit {
                Layout.fillWidth: true
                text: dialog.shebaNumber
                readOnly: true
                selectByMouse: true
                LayoutMirroring.enabled: false
                horizontalAlignment: TextEdit.AlignRight
                font.family: LmsTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: LmsTheme.textDark
                selectionColor: Qt.rgba(0.07, 0.58, 0.95, 0.28)
            }
        }
        Text {
            Layout.fillWidth: true
            text: "مبلغ همین قسط را به شبا واریز کنید، سپس شماره پیگیری یا جزئیات واریز را ثبت کنید. پس از تأیید مدیر، قسط به‌عنوان پرداخت‌شده ثبت می‌شود."
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            text: "شماره پیگیری، زمان واریز یا توضیحات پرداخت را وارد کنید"
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        TextArea {
            id: details
            objectName: "installmentTransferDetails"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(4, Math.max(2, lineCount)) * metrics.height + topPadding + bottomPadding
            wrapMode: TextEdit.Wrap
            font: LmsTheme.bodyMedium
            color: LmsTheme.textDark
            horizontalAlignment: TextEdit.AlignLeft
            padding: 10
            Accessible.name: "شماره پیگیری، زمان واریز یا توضیحات پرداخت را وارد کنید"
            background: Rectangle {
                radius: LmsTheme.field.radius
                color: LmsTheme.field.fill
                border.width: details.activeFocus ? LmsTheme.field.focusedBorderWidth : LmsTheme.field.borderWidth
                border.color: details.activeFocus ? LmsTheme.field.focusedBorder : LmsTheme.field.border
            }
            FontMetrics { id: metrics; font: details.font }
        }
        RowLayout {
            Layout.alignment: Qt.AlignLeft
            spacing: 10
            LmsButton {
                objectName: "confirmTransferDetails"
                text: "ثبت اطلاعات واریز"
                onClicked: {
                    const id = dialog.installmentId
                    const text = details.text
                    dialog.close()
                    dialog.confirmed(id, text)
                }
            }
            LmsTextButton {
                text: "انصراف"
                onClicked: dialog.close()
            }
        }
    }
}
