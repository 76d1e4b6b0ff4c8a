import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The course's cover, title, counts and description. From 700 px up the cover
// stands at the start beside the text; narrower, it stands above it.
Item {
    id: root
    property string title: ""
    property string metaLine: ""
    property string description: ""
    property string coverUrl: ""
    readonly property bool hasCover: coverUrl !== ""
    readonly property bool wide: width >= 700

    implicitHeight: wide && hasCover ? Math.max(sideCover.height, textColumn.implicitHeight)
                                     : (hasCover ? topCover.height + 16 : 0) + textColumn.implicitHeight

    CourseCoverFrame {
        id: sideCover
        visible: root.hasCover && root.wide
        anchors.left: parent.left
        anchors.top: parent.top
        width: 280
        height: 157.5
        coverUrl: root.coverUrl
        radius: 14
    }
    CourseCoverFrame {
        id: topCover
        visible: root.hasCover && !root.wide
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        width: Math.min(420, root.width)
        height: width * 9 / 16
        coverUrl: root.coverUrl
        radius: 14
    }

    ColumnLayout {
        id: textColumn
        anchors.left: root.wide && root.hasCover ? sideCover.right : parent.left
        anchors.leftMargin: root.wide && root.hasCover ? 20 : 0
        anchors.right: parent.right
        y: root.hasCover && !root.wide ? topCover.height + 16 : 0
        spacing: 8

        Text {
            objectName: "courseTitle"
            Layout.fillWidth: true
            text: root.title
            font.family: LmsTheme.fontFamily
            font.pixelSize: 24
            font.weight: Font.ExtraBold
            color: LmsTheme.textDark
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: root.metaLine !== ""
            text: root.metaLine
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            horizontalAlignment: Text.AlignLeft
        }
        HtmlDescription {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.preferredHeight: implicitHeight
            visible: !empty
            text: root.description
            color: LmsTheme.greyText
            font: LmsTheme.bodyMedium
        }
    }
}
