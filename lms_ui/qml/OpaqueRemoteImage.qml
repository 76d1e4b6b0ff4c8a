import QtQuick
import Lms.Ui

// The one picture view: placeholder colour until the bytes arrive, the picture
// cropped to cover the box, the fallback icon when there is nothing to show.
Item {
    id: root
    property string source: ""
    property color placeholderColor: LmsTheme.avatarGrey
    property string fallbackIcon: "image"
    property real fallbackIconSize: 28
    property real radius: 0
    readonly property bool hasPicture: picture.hasPicture && !picture.failed
    readonly property bool failed: picture.failed

    RemoteImageItem {
        id: picture
        anchors.fill: parent
        source: root.source
        placeholderColor: root.placeholderColor
        radius: root.radius
    }
    LmsIcon {
        anchors.centerIn: parent
        visible: picture.failed
        name: root.fallbackIcon
        size: root.fallbackIconSize
        color: LmsTheme.greyText
    }
}
