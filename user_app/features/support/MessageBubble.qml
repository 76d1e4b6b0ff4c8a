import QtQuick
import QtQuick.Layouts
import Lms.Ui

// One message of the thread: the student's at the start side, staff's at the end side.
Item {
    id: bubble
    required property var message
    readonly property bool staff: message.staff
    implicitHeight: face.height

    Rectangle {
        id: face
        width: Math.min(560, bubble.width * 0.85)
        height: body.implicitHeight + 24
        anchors.left: bubble.staff ? undefined : parent.left
        anchors.right: bubble.staff ? parent.right : undefined
        radius: 16
        color: bubble.staff ? LmsTheme.staffBubble : LmsTheme.studentBubble
        border.color: bubble.staff ? Qt.rgba(0.07, 0.58, 0.95, 0.25) : "transparent"

        // The corner nearest the window edge on the bottom row is sharper.
        Rectangle {
            width: 16; height: 16
            color: parent.color
            border.color: parent.border.color
            radius: 4
            anchors.bottom: parent.bottom
            anchors.left: bubble.staff ? undefined : parent.left
            anchors.right: bubble.staff ? parent.right : undefined
            z: -1
        }

        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: bubble.message.sender
                font.family: LmsTheme.fontFamily
                font.pixelSize: 12
                font.bold: true
                color: bubble.staff ? LmsTheme.primary : LmsTheme.textDark
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                Layout.fillWidth: true
                visible: bubble.message.time !== ""
                text: "\u200F" + bubble.message.time
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
                horizontalAlignment: Text.AlignLeft
            }
            VoicePlayerBar {
                Layout.fillWidth: true
                visible: bubble.message.voice
                active: bubble.message.voice
                path: bubble.message.voicePath
                lengthMs: bubble.message.voiceMs
                caption: bubble.message.body
            }
            Text {
                Layout.fillWidth: true
                visible: !bubble.message.voice
                text: bubble.message.body
                font: LmsTheme.bodyMedium
                lineHeight: 1.55
                color: LmsTheme.textDark
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
}
