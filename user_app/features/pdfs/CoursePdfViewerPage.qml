import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Lms.Ui
import Varnel.App

// One course document over the whole window: the title bar with the page
// tools, and the pages drawn from memory in a scrolling column. Keyboard:
// page keys, zoom keys and Ctrl/Command+G for the jump dialog.
Rectangle {
    id: page
    objectName: "coursePdfViewerPage"

    // Inputs from the course page.
    property var courseId: 0
    property var pdfId: 0
    property string title: ""
    property bool viewOnly: false

    readonly property alias model: viewer

    color: LmsTheme.pageBackground
    focus: true
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    CoursePdfViewerModel {
        id: viewer
        courseId: Number(page.courseId)
        pdfId: Number(page.pdfId)
        onGoToPageRequested: p => { if (pages.visible) pages.goToPage(p) }
        onJumpDialogRequested: jumpDialog.ask(viewer.jumpFieldText)
        onFocusRequested: page.focusView()
        onStateChanged: if (viewer.ready) Qt.callLater(page.viewShown)
    }

    function focusView() {
        if (pages.visible)
            pages.forceActiveFocus()
        else
            page.forceActiveFocus()
    }
    function viewShown() {
        viewer.viewReady(pages.topPage)
        page.focusView()
    }

    // The keyboard focus once the page has been drawn.
    property bool _drawn: false
    Connections {
        target: page.Window.window
        enabled: !page._drawn
        function onFrameSwapped() {
            page._drawn = true
            page.focusView()
        }
    }

    Keys.onPressed: event => { event.accepted = viewer.handleKey(event.key, event.modifiers) }

    Rectangle {
        id: bar
        objectName: "pdfTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 60
        color: LmsTheme.appBarColor
        z: 1

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: LmsTheme.divider
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 2

            LmsIconButton {
                objectName: "pdfBack"
                iconName: "arrow_forward"
                toolTip: viewer.texts.back
                // Tab reaches the bar; a click leaves the focus on the pages and their keys.
                focusPolicy: Qt.TabFocus
                onClicked: FullPages.pop()
            }
            Text {
                objectName: "pdfTitle"
                Layout.fillWidth: true
                text: page.title
                font.family: LmsTheme.fontFamily
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: LmsTheme.appBarText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
            }
            RowLayout {
                visible: viewer.ready
                spacing: 2
                PdfBarButton {
                    objectName: "pdfZoomOut"
                    glyph: "−"
                    enabled: viewer.canZoomOut
                    toolTip: viewer.texts.zoomOut
                    focusPolicy: Qt.TabFocus
                    onClicked: viewer.zoomOut()
                }
                PdfBarButton {
                    objectName: "pdfZoomIn"
                    iconName: "add"
                    enabled: viewer.canZoomIn
                    toolTip: viewer.texts.zoomIn
                    focusPolicy: Qt.TabFocus
                    onClicked: viewer.zoomIn()
                }
                PdfBarButton {
                    objectName: "pdfPreviousPage"
                    iconName: "keyboard_arrow_up"
                    toolTip: viewer.texts.previous
                    focusPolicy: Qt.TabFocus
                    onClicked: viewer._goPage(-1)
                }
                LmsTextButton {
                    objectName: "pdfPageIndicator"
                    text: viewer.pageIndicator
                    textColor: LmsTheme.textDark
                    focusPolicy: Qt.TabFocus
                    onClicked: viewer._jumpToPageDialog()
                }
                PdfBarButton {
                    objectName: "pdfJump"
                    iconName: "menu_book"
                    toolTip: viewer.texts.jump
                    focusPolicy: Qt.TabFocus
                    onClicked: viewer._jumpToPageDialog()
                }
                PdfBarButton {
                    objectName: "pdfNextPage"
                    iconName: "keyboard_arrow_down"
                    toolTip: viewer.texts.next
                    focusPolicy: Qt.TabFocus
                    onClicked: viewer._goPage(1)
                }
            }
            LmsIcon {
                objectName: "pdfViewOnlyLock"
                visible: page.viewOnly
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                name: "lock"
                size: 22
                color: LmsTheme.amber
            }
        }
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        PageBodyLoading {
            anchors.centerIn: parent
            visible: viewer.loading
        }
        AppErrorText {
            objectName: "pdfViewerError"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            visible: !viewer.loading && viewer.hasError
            message: viewer.errorText
            horizontalAlignment: TextEdit.AlignHCenter
        }
        PdfPageColumn {
            id: pages
            anchors.fill: parent
            visible: viewer.ready
            document: viewer.ready ? viewer.document : null
            onUserMovedTo: p => viewer.viewPageChanged(p)
            onZoomInRequested: viewer.zoomIn()
            onZoomOutRequested: viewer.zoomOut()
            Keys.onPressed: event => { event.accepted = viewer.handleKey(event.key, event.modifiers) }
        }
        Connections {
            target: viewer
            function onZoomChanged() { pages.setZoomAnimated(viewer.zoom) }
        }
    }

    JumpToPageDialog {
        id: jumpDialog
        label: viewer.jumpFieldLabel
        texts: viewer.texts
        onFieldTextChanged: viewer.jumpFieldText = fieldText
        onAnswered: accepted => viewer.answerJumpDialog(accepted)
    }
}
