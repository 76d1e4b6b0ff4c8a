import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lms.Ui

// The note dialog: a title with the moment, a multi-line field (up to six
// lines) and "cancel" / "save". Escape cancels.
Popup {
    id: dialog
    property string title: ""
    // Why the last save failed; the text stays as typed.
    property string errorText: ""
    signal answered(bool save, string text)
    property bool _answered: false

    function ask(title, text, error) {
        dialog.title = title
        dialog.errorText = error || ""
        field.text = text
        _answered = false
        open()
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }
    function answer(save) {
        if (_answered)
            return
        _answered = true
        const text = field.text
        close()
        answered(save, text)
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(520, parent ? parent.width - 48 : 520)
    padding: 24
    onClosed: answer(false)
    T.Overlay.modal: Rectangle { color: LmsTheme.player.scrim }

    background: Rectangle {
        radius: LmsTheme.player.dialogRadius
        color: LmsTheme.player.dialog
        border.color: LmsTheme.player.dialogBorder
    }

    contentItem: ColumnLayout {
        spacing: 16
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
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(field.implicitHeight, 6 * 24 + field.topPadding + field.bottomPadding)
            TextArea {
                id: field
                objectName: "noteField"
                wrapMode: TextArea.Wrap
                color: LmsTheme.player.text
                placeholderText: "یادداشت خود را بنویسید…"
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
                font.family: LmsTheme.fontFamily
                font.pixelSize: 15
                horizontalAlignment: TextEdit.AlignLeft
                selectByMouse: true
                padding: 12
                background: Rectangle {
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.06)
                    border.color: field.activeFocus ? LmsTheme.player.accent : Qt.rgba(1, 1, 1, 0.14)
                    border.width: field.activeFocus ? 1.6 : 1
                }
            }
        }
        Text {
            objectName: "noteError"
            Layout.fillWidth: true
            visible: dialog.errorText !== ""
            text: dialog.errorText
            color: LmsTheme.player.errorText
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            LmsTextButton {
                text: "انصراف"
                textColor: Qt.rgba(1, 1, 1, 0.8)
                onClicked: dialog.answer(false)
            }
            LmsButton {
                objectName: "saveNote"
                text: "ذخیره یادداشت"
                onClicked: dialog.answer(true)
            }
        }
    }
}
