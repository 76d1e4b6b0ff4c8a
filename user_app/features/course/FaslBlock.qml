import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// One chapter of the outline: its header with the done count and bookmark,
// its description, and its lessons.
LmsCard {
    id: root
    property var fasl: ({})
    property bool bookmarkBusy: false
    signal toggleFaslBookmark(var faslId)
    signal toggleLessonBookmark(var lessonId)
    signal openLesson(var lessonId)
    signal openPayments()

    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: root.fasl.title || ""
                font.family: LmsTheme.fontFamily
                font.pixelSize: 17
                font.weight: Font.Bold
                color: LmsTheme.textDark
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
            Rectangle {
                visible: (root.fasl.countText || "") !== ""
                implicitWidth: count.implicitWidth + 16
                implicitHeight: 24
                radius: 12
                color: LmsTheme.pageBackground
                Text {
                    id: count
                    anchors.centerIn: parent
                    text: root.fasl.countText || ""
                    font: LmsTheme.labelMedium
                    color: LmsTheme.greyText
                }
            }
            LmsIconButton {
                objectName: "faslBookmark"
                iconName: "bookmark"
                filled: root.fasl.bookmarked === true
                iconColor: root.fasl.bookmarked === true ? LmsTheme.primary : LmsTheme.greyText
                toolTip: "نشان‌گذاری فصل"
                enabled: !root.bookmarkBusy
                onClicked: root.toggleFaslBookmark(root.fasl.id)
            }
        }

        HtmlDescription {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.preferredHeight: implicitHeight
            visible: !empty
            text: root.fasl.description || ""
            color: LmsTheme.greyText
            font: LmsTheme.bodyMedium
        }

        Repeater {
            model: root.fasl.lessons || []
            delegate: LessonRow {
                required property var modelData
                Layout.fillWidth: true
                lesson: modelData
                bookmarkBusy: root.bookmarkBusy
                onOpenLesson: lid => root.openLesson(lid)
                onToggleBookmark: lid => root.toggleLessonBookmark(lid)
                onOpenPayments: root.openPayments()
            }
        }
    }
}
