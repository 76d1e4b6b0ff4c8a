import QtQuick
import Lms.Ui

// The lessons tab: each chapter's title, then its lessons; a gap closes the list.
Column {
    id: list
    property var sections: []
    property color accent: LmsTheme.player.accent
    signal lessonClicked(var lessonId)

    topPadding: 8
    bottomPadding: 28
    spacing: 6

    Repeater {
        model: list.sections
        delegate: Column {
            required property var modelData
            width: list.width
            spacing: 6

            Text {
                visible: text !== ""
                x: 16
                width: parent.width - 32
                topPadding: 10
                bottomPadding: 2
                text: modelData.title
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
            }
            Repeater {
                model: modelData.lessons
                delegate: SidebarLessonTile {
                    required property var modelData
                    objectName: "lessonTile_" + modelData.id
                    x: 12
                    width: list.width - 24
                    lesson: modelData
                    accent: list.accent
                    onClicked: list.lessonClicked(modelData.id)
                }
            }
        }
    }
}
