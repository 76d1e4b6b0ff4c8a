import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lms.Ui
import Lms.Player

// "Continue from where you stopped?": from the start (0), continue (1); closing
// it without an answer (Escape) leaves the page (-1). Clicks outside do nothing.
Popup {
    id: dialog
    property string title: ""
    property string body: ""
    signal answered(int answer)
    property bool _answered: false

    function ask(title, body) {
        dialog.title = title
        dialog.body = body
        _answered = false
        open()
        continueButton.forceActiveFocus()
    }
    function answer(value) {
        if (_answered)
            return
        _answered = true
        close()
        answered(value)
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(460, parent ? parent.width - 48 : 460)
    padding: 24
    onClosed: answer(-1)
    T.Overlay.modal: Rectangle { color: LmsTheme.player.scrim }

    background: Rectangle {
        radius: LmsTheme.player.dialogRadius
        color: LmsTheme.player.dialog
        border.color: LmsTheme.player.dialogBorder
    }

    contentItem: ColumnLayout {
        spacing: 14
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true

        Text {
            Layout.fillWidth: true
            text: dialog.title
            color: LmsTheme.player.text
            font.family: LmsTheme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            text: dialog.body
            color: Qt.rgba(1, 1, 1, 0.8)
            font.family: LmsTheme.fontFamily
            font.pixelSize: 15
            lineHeight: 1.3
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 8
            Item { Layout.fillWidth: true }
            LmsTextButton {
                objectName: "resumeFromStart"
                text: "از ابتدا"
                textColor: Qt.rgba(1, 1, 1, 0.85)
                onClicked: dialog.answer(0)
            }
            LmsButton {
                id: continueButton
                objectName: "resumeContinue"
                text: "ادامه تماشا"
                onClicked: dialog.answer(1)
            }
        }
    }
}
