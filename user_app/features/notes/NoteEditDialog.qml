import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lms.Ui

// "Edit note": a multi-line field (up to six lines) with the note's text,
// "cancel" and "save". While saving the buttons wait; a failed save keeps the
// dialog and its text open and shows the sentence under the field.
Popup {
    id: dialog
    property var noteId: 0
    property bool busy: false
    property string error: ""
    signal saveRequested(var noteId, string text)

    function edit(id, text) {
        noteId = id
        field.text = text
        error = ""
        open()
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }
    function finished(id, ok, message) {
        if (!opened || id !== noteId)
            return
        if (ok)
            close()
        else
            error = message
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    width: Math.min(520, parent ? parent.width - 48 : 520)
    padding: 24
    LmsFocusReturn { popup: dialog }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0.06, 0.09, 0.16, 0.45) }

    background: Rectangle {
        radius: 20
        color: LmsTheme.surface
    }

    contentItem: ColumnLayout {
        spacing: 16
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true

        Text {
            Layout.fillWidth: true
            text: "ویرایش یادداشت"
            color: LmsTheme.textDark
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
                objectName: "noteEditField"
                wrapMode: TextArea.Wrap
                color: LmsTheme.textDark
                placeholderText: "یادداشت خود را بنویسید…"
                placeholderTextColor: LmsTheme.field.hintColor
                font.family: LmsTheme.fontFamily
                font.pixelSize: 15
                horizontalAlignment: TextEdit.AlignLeft
                selectByMouse: true
                readOnly: dialog.busy
                padding: 12
                background: Rectangle {
                    radius: LmsTheme.field.radius
                    color: LmsTheme.field.fill
                    border.color: field.activeFocus ? LmsTheme.field.focusedBorder : LmsTheme.field.border
                    border.width: field.activeFocus ? LmsTheme.field.focusedBorderWidth : LmsTheme.field.borderWidth
                }
            }
        }
        AppErrorText {
            objectName: "noteEditError"
            Layout.fillWidth: true
            visible: dialog.error !== ""
            message: dialog.error
            font: LmsTheme.bodyMedium
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            LmsTextButton {
                text: "انصراف"
                enabled: !dialog.busy
                onClicked: dialog.close()
            }
            LmsButton {
                objectName: "saveNoteEdit"
                text: "ذخیره یادداشت"
                busy: dialog.busy
                onClicked: dialog.saveRequested(dialog.noteId, field.text)
            }
        }
    }
}
