import QtQuick
import Lms.Ui

// A lesson's 96 × 54 thumbnail: its cover, or the caller's fallback content.
Item {
    id: root
    property string coverUrl: ""
    readonly property bool hasCover: coverUrl.trim() !== ""
    default property alias fallback: fallbackSlot.data

    implicitWidth: 96
    implicitHeight: 54

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 8
        color: LmsTheme.imagePlaceholder
        clip: true

        OpaqueRemoteImage {
            anchors.fill: parent
            visible: root.hasCover
            source: root.hasCover ? root.coverUrl.trim() : ""
            radius: 8
            placeholderColor: LmsTheme.imagePlaceholder
            fallbackIcon: "image"
            fallbackIconSize: 28
        }
        Item {
            id: fallbackSlot
            anchors.fill: parent
            visible: !root.hasCover
        }
    }
}
