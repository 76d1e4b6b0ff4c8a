import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lms.Ui
import Varnel.App

// A voice message: play / pause, its length, the caption and "پخش ممکن نشد" on failure.
ColumnLayout {
    id: bar
    objectName: "voicePlayerBar"
    property bool active: true
    property alias path: playback.path
    property real lengthMs: -1
    property string caption: ""
    readonly property alias playback: playback
    spacing: 6

    VoicePlayback { id: playback }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        LmsSpinner {
            visible: playback.loading
            size: 22
            strokeWidth: 2
        }
        T.AbstractButton {
            objectName: "voicePlay"
            visible: !playback.loading
            implicitWidth: 34
            implicitHeight: 34
            onClicked: playback.toggle()
            contentItem: LmsIcon {
                name: playback.playing ? "pause" : "play_circle"
                filled: true
                size: 34
                color: LmsTheme.primary
            }
            Accessible.name: playback.playing ? "توقف" : "پخش"
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            LmsFocusRing { shown: parent.visualFocus; targetRadius: 17 }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: bar.lengthMs >= 0 ? "پیام صوتی · " + VoiceFormat.fmtMs(bar.lengthMs) : "پیام صوتی"
                font.family: LmsTheme.fontFamily
                font.pixelSize: 14
                font.bold: true
                color: LmsTheme.textDark
                horizontalAlignment: Text.AlignLeft
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 3
                visible: playback.loaded
                radius: 1.5
                color: LmsTheme.progressTrack
                Rectangle {
                    objectName: "voiceProgress"
                    anchors.left: parent.left
                    height: parent.height
                    radius: 1.5
                    color: LmsTheme.primary
                    width: playback.duration > 0 ? parent.width * Math.min(1, playback.position / playback.duration) : 0
                }
            }
        }
        Text {
            visible: playback.loaded
            text: "\u2066" + VoiceFormat.fmtMs(playback.position) + "\u2069"
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
        }
    }
    Text {
        Layout.fillWidth: true
        visible: bar.caption.trim() !== ""
        text: bar.caption.trim()
        font: LmsTheme.bodyMedium
        lineHeight: 1.55
        color: LmsTheme.textDark
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignLeft
    }
    Text {
        objectName: "voiceError"
        Layout.fillWidth: true
        visible: playback.errorText !== ""
        text: playback.errorText
        font: LmsTheme.bodySmall
        color: LmsTheme.errorRed
        horizontalAlignment: Text.AlignLeft
    }
}
