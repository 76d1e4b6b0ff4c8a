import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Lms.Ui
import Varnel.App

// Record a voice reply: one press starts, the next stops and sends.
T.AbstractButton {
    id: button
    signal recorded(string file, real lengthMs)
    readonly property alias recorder: voiceRecorder
    readonly property alias microphoneDialog: micDialog

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    opacity: enabled && !voiceRecorder.busy ? 1 : 0.5
    onClicked: if (!voiceRecorder.busy) voiceRecorder.toggle()
    focusPolicy: Qt.StrongFocus
    Accessible.name: voiceRecorder.recording ? "توقف ضبط" : "ضبط پیام صوتی"
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    LmsFocusRing { shown: button.visualFocus; targetRadius: button.width / 2 }

    VoiceRecorder {
        id: voiceRecorder
        onRecorded: (file, lengthMs) => button.recorded(file, lengthMs)
        onMicrophoneUnavailable: micDialog.open()
    }

    background: Rectangle {
        radius: width / 2
        color: button.hovered ? LmsTheme.chipHover : "transparent"
    }
    contentItem: LmsIcon {
        name: voiceRecorder.recording ? "stop" : "mic"
        filled: voiceRecorder.recording
        size: 26
        color: voiceRecorder.recording ? LmsTheme.errorRed : LmsTheme.primary
    }
    LmsToolTip {
        visible: button.hovered
        text: voiceRecorder.recording ? "توقف ضبط" : "ضبط پیام صوتی"
    }

    Popup {
        id: micDialog
        objectName: "microphoneDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, parent ? parent.width - 40 : 440)
        modal: true
        padding: 20
        background: Rectangle { radius: 20; color: LmsTheme.surface }
        contentItem: ColumnLayout {
            spacing: 14
            Text {
                Layout.fillWidth: true
                text: "دسترسی میکروفون"
                font.family: LmsTheme.fontFamily
                font.pixelSize: 22
                font.bold: true
                color: LmsTheme.textDark
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                Layout.fillWidth: true
                text: voiceRecorder.microphoneHelp
                font: LmsTheme.bodyMedium
                color: LmsTheme.textDark
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            RowLayout {
                Layout.alignment: Qt.AlignLeft
                spacing: 8
                LmsButton {
                    objectName: "openMicSettings"
                    visible: voiceRecorder.canOpenSettings
                    text: "باز کردن تنظیمات"
                    onClicked: { micDialog.close(); voiceRecorder.openSettings() }
                }
                LmsTextButton {
                    objectName: "micDialogOk"
                    text: "باشه"
                    onClicked: micDialog.close()
                }
            }
        }
    }
}
