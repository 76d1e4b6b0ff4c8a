import QtQuick
import Lms.Ui

// A course cover at 16:9 with rounded corners on light blue; without an
// address a book icon stands in.
Item {
    id: root
    property string coverUrl: ""
    property real radius: 14
    readonly property bool hasCover: coverUrl.trim() !== ""

    implicitWidth: 168
    implicitHeight: Math.round(width * 9 / 16)

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: LmsTheme.primaryContainer
    }
    OpaqueRemoteImage {
        anchors.fill: parent
        visible: root.hasCover
        source: root.hasCover ? root.coverUrl.trim() : ""
        radius: root.radius
        placeholderColor: LmsTheme.primaryContainer
        fallbackIcon: "image"
        fallbackIconSize: 40
    }
    LmsIcon {
        anchors.centerIn: parent
        visible: !root.hasCover
        name: "menu_book"
        size: 48
        color: LmsTheme.greyText
    }
}
