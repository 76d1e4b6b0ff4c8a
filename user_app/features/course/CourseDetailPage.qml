import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App
import "../library"
import "../pdfs"

// One course: header, price, progress, and the outline of chapters and
// lessons. A playable lesson opens the player over the whole window.
Item {
    id: root
    objectName: "courseDetailPage"

    property var courseId: 0
    property var lessonId: undefined
    property var startSeconds: undefined
    readonly property alias model: detail
    // Shared with the player's callbacks, which may outlive the page.
    property var guard: ({ open: true })

    // The player this page pushed is showing.
    property bool playerShown: false

    Component.onDestruction: guard.open = false

    Connections {
        target: FullPages
        function onDepthChanged() {
            if (FullPages.depth === 0 && root.playerShown) {
                root.playerShown = false
                detail.playerClosed()
            }
        }
    }

    CourseDetailModel {
        id: detail
        courseId: Number(root.courseId)
        lessonId: root.lessonId === undefined ? null : root.lessonId
        startSeconds: root.startSeconds === undefined ? null : root.startSeconds
        onPlayerRequested: (args, hasNext) => root.pushPlayer(args, hasNext)
    }

    Connections {
        target: detail.checkout
        function onCallBookingQuestion(id) { root.promptCallBookingAfterPurchase(id) }
    }

    // The question after a purchase: book the call with the teacher now?
    function promptCallBookingAfterPurchase(id) {
        callQuestion.ask(id)
    }

    CallBookingQuestion {
        id: callQuestion
        pageOpen: root.guard.open
        onNotice: (text) => pageNotice.show(text, 4000)
    }

    function pushPlayer(args, hasNext) {
        const guard = root.guard
        const page = detail
        const props = Object.assign({}, args)
        props.onCompleted = function () { if (guard.open) page.reload() }
        props.onNextLesson = hasNext ? function () { if (guard.open) page.openPlayer(args.nextLessonId, -1) } : null
        root.playerShown = true
        FullPages.push("player/SecurePlayerPage", props)
    }

    PageBodyLoading {
        anchors.centerIn: parent
        visible: detail.loading
    }

    AppErrorText {
        objectName: "courseLoadError"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        visible: !detail.hasCourse && detail.pageError !== ""
        message: detail.pageError
    }

    Flickable {
        id: outline
        objectName: "courseOutline"
        anchors.fill: parent
        visible: detail.hasCourse
        contentWidth: width
        contentHeight: page.implicitHeight + 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: page
            width: outline.width
            spacing: 14

            LmsCard {
                id: card
                objectName: "outlineCard"
                width: parent.width
                implicitHeight: cardColumn.implicitHeight + 48

                ColumnLayout {
                    id: cardColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 24
                    spacing: 12

                    CourseHeroHeader {
                        Layout.fillWidth: true
                        title: detail.title
                        metaLine: detail.heroMeta
                        description: detail.description
                        coverUrl: detail.coverUrl
                    }

                    CoursePriceBlock {
                        Layout.fillWidth: true
                        checkout: detail.checkout
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "درس‌های پولی را به ترتیب ببینید. جلسات رایگان پیش‌نمایش هستند."
                        font: LmsTheme.bodySmall
                        color: LmsTheme.greyText
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: detail.statusMessage !== ""
                        text: detail.statusMessage
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        color: detail.statusTone === CourseDetailModel.StatusPaid ? LmsTheme.paidText
                             : detail.statusTone === CourseDetailModel.StatusFailed ? LmsTheme.errorRed : LmsTheme.amber
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    AppErrorText {
                        objectName: "coursePageError"
                        Layout.fillWidth: true
                        visible: detail.pageError !== ""
                        message: detail.pageError
                    }
                    // The purchase area of a course not yet bought.
                    Loader {
                        objectName: "purchaseSlot"
                        Layout.fillWidth: true
                        active: detail.hasCourse && !detail.purchased
                        visible: active
                        sourceComponent: CoursePurchaseArea { checkout: detail.checkout }
                    }
                    CourseProgressSummary {
                        objectName: "progressSummary"
                        Layout.fillWidth: true
                        visible: detail.purchased && summary.visible === true
                        summary: detail.summary
                        onStart: if (!root.playerShown) detail.openPrimaryLesson()
                    }
                }
            }
            // The course's PDF files.
            Item {
                objectName: "pdfSlot"
                width: parent.width
                implicitHeight: childrenRect.height
                CoursePdfStudentSection {
                    width: parent.width
                    courseId: detail.courseId
                    purchased: detail.purchased
                }
            }
            // The call booking of an owned course.
            Loader {
                objectName: "callBookingSlot"
                width: parent.width
                active: detail.purchased
                visible: active
                sourceComponent: CourseCallBookingCard {
                    courseId: detail.courseId
                    onNotice: (text) => pageNotice.show(text, 4000)
                }
            }

            Repeater {
                model: detail.chapters
                delegate: FaslBlock {
                    required fasl
                    width: page.width
                    bookmarkBusy: detail.bookmarkBusy
                    onToggleFaslBookmark: fid => detail.toggleFaslBookmark(fid)
                    onToggleLessonBookmark: lid => detail.toggleLessonBookmark(lid)
                    // One player at a time from this page's own clicks.
                    onOpenLesson: lid => { if (!root.playerShown) detail.openPlayer(lid, -1) }
                    onOpenPayments: detail.openPayments()
                }
            }
        }
    }

    LmsNotice { id: pageNotice }
}
