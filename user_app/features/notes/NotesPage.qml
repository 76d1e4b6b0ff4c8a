import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lms.Ui
import Varnel.App
import "../bookmarks"

// The student's notes across all courses, grouped by course. A note opens its
// lesson at its moment; its menu edits or deletes it. Pull down to reload.
Item {
    id: root
    objectName: "notesPage"

    readonly property alias model: pageModel
    // Cards keep to a readable width on the start side.
    readonly property real columnWidth: Math.min(width, width >= 900 ? 520 : 720)

    NotesPageModel {
        id: pageModel
        onEditFinished: (noteId, ok, message) => editDialog.finished(noteId, ok, message)
    }

    PageBodyLoading {
        anchors.centerIn: parent
        visible: pageModel.state.loading
    }

    AppErrorText {
        objectName: "notesError"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        visible: pageModel.state.hasError
        message: pageModel.state.errorText
    }

    EmptyState {
        objectName: "notesEmpty"
        anchors.fill: parent
        visible: pageModel.empty
        iconName: "sticky_note_2"
        message: pageModel.emptyText
    }

    Flickable {
        id: flick
        objectName: "notesList"
        anchors.fill: parent
        visible: pageModel.state.hasValue && !pageModel.empty
        contentWidth: width
        contentHeight: groupsColumn.implicitHeight
        clip: true
        // Always scrollable, so pulling down past the top reloads.
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        readonly property real pull: Math.max(0, -contentY)
        onDragEnded: if (pull > 48) pageModel.refresh()
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: groupsColumn
            width: root.columnWidth
            // The start side (the page is mirrored: right).
            anchors.left: parent.left
            spacing: 20

            Repeater {
                model: pageModel.groups
                delegate: Column {
                    id: group
                    required property var modelData
                    width: groupsColumn.width
                    spacing: 10

                    Text {
                        width: parent.width
                        text: group.modelData.title
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: LmsTheme.textDark
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Repeater {
                        model: group.modelData.notes
                        delegate: NoteCard {
                            required property var modelData
                            width: group.width
                            note: modelData
                            optionsText: pageModel.optionsText
                            onOpenVideo: pageModel.openVideo(modelData.id)
                            onEditRequested: editDialog.edit(modelData.id, modelData.body)
                            onDeleteRequested: pageModel.remove(modelData.id)
                        }
                    }
                }
            }
        }
    }
    LmsIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.min(flick.pull, 48) / 2 - 12
        visible: flick.visible && (flick.pull > 2 || pageModel.refreshing)
        opacity: pageModel.refreshing ? 1 : Math.min(1, flick.pull / 48)
        rotation: flick.pull * 5
        name: "refresh"
        size: 24
        color: flick.pull > 48 || pageModel.refreshing ? LmsTheme.primary : LmsTheme.greyText
    }

    NoteEditDialog {
        id: editDialog
        busy: pageModel.saving
        onSaveRequested: (noteId, text) => pageModel.saveEdit(noteId, text)
    }

    ActionNotice {
        message: pageModel.notice
    }
}
