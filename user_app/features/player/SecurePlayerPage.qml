import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Lms.Ui
import Lms.Player
import Varnel.App

// The full-window lesson player: top bar, the video with its controls and
// watermark, and below it the sheet with the course's lessons and the notes
// of the active lesson. Dark, right to left; the video controls run left to
// right. It refuses to be popped until its leave sequence has finished.
Rectangle {
    id: page
    objectName: "securePlayerPage"

    // Inputs from the course page.
    property int courseId: 0
    property int lessonId: 0
    property var faslId: null
    property int nextLessonId: 0
    property int seekSeconds: -1
    property var course: null
    property var onCompleted: null
    property var onNextLesson: null

    readonly property color accent: LmsTheme.player.accent
    readonly property color background: LmsTheme.player.background
    readonly property color sheetColor: LmsTheme.player.sheet

    readonly property alias model: pageModel
    readonly property var controller: pageModel.controller
    readonly property bool loading: controller ? controller.loading : true
    readonly property string errorText: controller ? controller.errorText : ""
    property bool fullScreen: false
    property int _visibilityBeforeFullScreen: Window.Windowed

    // The host asks before popping: only a page that finished leaving may go.
    readonly property bool canPop: pageModel.left
    function requestLeave() { pageModel.leave() }

    color: background
    focus: true
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    SecurePlayerPageModel {
        id: pageModel
        courseId: page.courseId
        lessonId: page.lessonId
        faslId: page.faslId === null || page.faslId === undefined ? 0 : page.faslId
        nextLessonId: page.nextLessonId
        seekSeconds: page.seekSeconds
        course: page.course
        hasNextLessonHandler: page.onNextLesson !== null && page.onNextLesson !== undefined
    }

    Component.onCompleted: {
        pageModel.open()
        page.forceActiveFocus()
    }

    function setFullScreen(on) {
        const win = page.Window.window
        if (!win || on === fullScreen)
            return
        if (on) {
            _visibilityBeforeFullScreen = win.visibility === Window.FullScreen ? Window.Windowed : win.visibility
            win.visibility = Window.FullScreen
        } else {
            win.visibility = _visibilityBeforeFullScreen
        }
        fullScreen = on
        scroller.contentY = 0
    }

    Connections {
        target: pageModel
        function onCloseRequested() {
            page.setFullScreen(false)
            FullPages.pop()
        }
        function onLessonCompleted() {
            if (typeof page.onCompleted === "function")
                page.onCompleted()
        }
        function onNoteDialogRequested(title, text, error) {
            noteDialog.ask(title, text, error)
        }
    }
    Connections {
        target: page.controller
        function onResumeQuestionRequested(seconds, title, body) {
            resumeDialog.ask(title, body)
        }
        function onNoticeRequested(text, durationMs) {
            notice.show(text, durationMs)
        }
    }
    // Going to the background pauses; nothing resumes by itself.
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationHidden || Qt.application.state === Qt.ApplicationSuspended)
                pageModel.applicationBackgrounded()
        }
    }
    Connections {
        target: page.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Minimized || visibility === Window.Hidden)
                pageModel.applicationBackgrounded()
            else if (page.fullScreen && visibility !== Window.FullScreen)
                page.fullScreen = false
        }
    }

    // The last action a key ran; read by tests that press every key of the table.
    property string lastKeyAction: ""
    readonly property alias shortcutSheetShown: shortcutSheet.shown

    // Runs one action of the key table; false for a name the page does not know.
    function runKeyAction(action) {
        const videoShown = !page.loading && page.errorText === ""
        switch (action) {
        case "escape":
            if (shortcutSheet.shown)
                shortcutSheet.shown = false
            else if (page.fullScreen)
                page.setFullScreen(false)
            else
                pageModel.leave()
            break
        case "togglePlay": pageModel.togglePlay(); break
        case "play": pageModel.play(); break
        case "pause": pageModel.pause(); break
        case "back10": pageModel.keySeekBy(-10); break
        case "forward10": pageModel.keySeekBy(10); break
        case "back2": pageModel.keySeekBy(-2); break
        case "forward2": pageModel.keySeekBy(2); break
        case "volumeUp": pageModel.changeVolume(5); break
        case "volumeDown": pageModel.changeVolume(-5); break
        case "fullScreen":
            if (videoShown)
                page.setFullScreen(!page.fullScreen)
            break
        case "shortcutSheet": shortcutSheet.shown = !shortcutSheet.shown; break
        default:
            return false
        }
        lastKeyAction = action
        return true
    }

    Keys.onPressed: (event) => {
        if (noteDialog.opened || resumeDialog.opened)
            return
        videoArea.showControls()
        const action = PlayerShortcuts.actionFor(event.key, event.text, event.modifiers)
        if (action !== "")
            event.accepted = page.runKeyAction(action)
    }

    // The mouse's back button is a back navigation too.
    MouseArea {
        anchors.fill: parent
        Accessible.ignored: true
        acceptedButtons: Qt.BackButton
        onClicked: pageModel.leave()
    }

    PlayerTopBar {
        id: topBar
        visible: !page.fullScreen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? 56 : 0
        title: page.controller ? page.controller.activeLessonTitle : ""
        bookmarked: pageModel.bookmarked
        accent: page.accent
        onBackClicked: pageModel.leave()
        onNoteClicked: pageModel.composeNote()
        onBookmarkClicked: pageModel.toggleLessonBookmark()
        onShortcutsClicked: page.runKeyAction("shortcutSheet")
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom

        LmsSpinner {
            anchors.centerIn: parent
            visible: page.loading
            size: 36
            color: LmsTheme.player.text
            trackColor: Qt.rgba(1, 1, 1, 0.12)
        }

        AppErrorText {
            anchors.fill: parent
            anchors.margins: 24
            visible: !page.loading && page.errorText !== ""
            message: page.errorText
        }

        Flickable {
            id: scroller
            objectName: "playerScroller"
            anchors.fill: parent
            visible: !page.loading && page.errorText === ""
            boundsBehavior: Flickable.StopAtBounds
            interactive: !page.fullScreen
            clip: true
            contentWidth: width
            contentHeight: page.fullScreen ? height : column.height
            ScrollBar.vertical: ScrollBar { policy: page.fullScreen ? ScrollBar.AlwaysOff : ScrollBar.AsNeeded }

            Column {
                id: column
                width: scroller.width

                Item {
                    id: videoSlot
                    width: parent.width
                    height: page.fullScreen ? scroller.height
                                            : PlayerLayout.videoAreaHeight(body.height)

                    PlayerVideoArea {
                        id: videoArea
                        anchors.fill: parent
                        anchors.leftMargin: page.fullScreen ? 0 : 12
                        anchors.rightMargin: page.fullScreen ? 0 : 12
                        anchors.topMargin: page.fullScreen ? 0 : 8
                        radius: page.fullScreen ? 0 : 14
                        pageModel: pageModel
                        controller: page.controller
                        accent: page.accent
                        background: page.background
                        fullScreen: page.fullScreen
                        onToggleFullScreen: page.setFullScreen(!page.fullScreen)
                    }
                }

                Rectangle {
                    id: sheet
                    visible: !page.fullScreen
                    width: parent.width
                    height: sheetColumn.height
                    color: page.sheetColor
                    radius: 16

                    Column {
                        id: sheetColumn
                        width: parent.width

                        SheetHandle { width: parent.width }

                        // Holds the header's place; the header itself stays pinned.
                        Item {
                            id: tabHeaderSlot
                            width: parent.width
                            height: tabHeader.height
                        }

                        Loader {
                            width: parent.width
                            sourceComponent: pageModel.selectedTab === 0 ? lessonsTab : notesTab
                        }
                    }
                }
            }
        }

        SheetTabHeader {
            id: tabHeader
            visible: scroller.visible && !page.fullScreen
            width: scroller.width
            // Scrolls with the sheet until it reaches the top, then stays there.
            y: Math.max(0, sheet.y + tabHeaderSlot.y - scroller.contentY)
            selected: pageModel.selectedTab
            accent: page.accent
            background: page.sheetColor
            onTabClicked: (index) => pageModel.selectedTab = index
        }
    }

    Component {
        id: lessonsTab
        PlayerLessonsList {
            sections: pageModel.lessonSections
            accent: page.accent
            onLessonClicked: (lessonId) => pageModel.switchLesson(lessonId)
        }
    }
    Component {
        id: notesTab
        PlayerNotesList {
            notes: pageModel.notes
            loading: pageModel.notesLoading
            accent: page.accent
            onComposeClicked: pageModel.composeNote()
            onSeekClicked: (seconds) => pageModel.seekToNote(seconds)
            onEditClicked: (noteId) => pageModel.editNote(noteId)
            onDeleteClicked: (noteId) => pageModel.deleteNote(noteId)
        }
    }

    PlayerNoteDialog {
        id: noteDialog
        anchors.centerIn: parent
        onAnswered: (save, text) => {
            pageModel.answerNoteDialog(save, text)
            page.forceActiveFocus()
        }
    }

    ResumeQuestionDialog {
        id: resumeDialog
        anchors.centerIn: parent
        onAnswered: (answer) => {
            page.controller.answerResumeQuestion(answer)
            page.forceActiveFocus()
        }
    }

    // Above the video, in full screen too: the page fills the window then.
    PlayerShortcutSheet {
        id: shortcutSheet
        objectName: "shortcutSheet"
        anchors.fill: parent
        onCloseClicked: {
            shown = false
            page.forceActiveFocus()
        }
    }

    PlayerNotice {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
