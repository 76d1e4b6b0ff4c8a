import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lms.Ui

// The jump dialog: a numeric field and two buttons. `answered(true)` for the
// go button (or Enter in the field), `answered(false)` for cancel or Escape.
Popup {
    id: dialog
    objectName: "pdfJumpDialog"
    property string label: ""
    property var texts: ({})
    property alias fieldText: field.text
    signal answered(bool accepted)
    property bool _answered: false

    function ask(text) {
        field.text = text
        _answered = false
        open()
        field.forceActiveFocus()
        field.selectAll()
    }
    function answer(accepted) {
        if (_answered)
            return
        _answered = true
        close()
        answered(accepted)
    }

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(380, parent ? parent.width - 48 : 380)
    padding: 24
    onClosed: answer(false)
    LmsFocusReturn { popup: dialog }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0.06, 0.09, 0.16, 0.45) }
    background: Rectangle {
        radius: LmsTheme.card.radius
        color: LmsTheme.surface
    }

    contentItem: ColumnLayout {
        spacing: 16
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true

        Text {
            Layout.fillWidth: true
            text: dialog.texts.jumpTitle
            font: LmsTheme.titleLarge
            color: LmsTheme.textDark
            horizontalAlignment: Text.AlignLeft
        }
        LmsTextField {
            id: field
            objectName: "pdfJumpField"
            Layout.fillWidth: true
            label: dialog.label
            inputMethodHints: Qt.ImhDigitsOnly
            onAccepted: dialog.answer(true)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            LmsTextButton {
                objectName: "pdfJumpCancel"
                text: dialog.texts.cancel
                onClicked: dialog.answer(false)
            }
            LmsButton {
                objectName: "pdfJumpGo"
                text: dialog.texts.go
                onClicked: dialog.answer(true)
            }
        }
    }
}
