import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lms.Ui

// After a purchase: book the call with the teacher now? "Choose a day" opens
// the booking card in a dialog of its own.
Item {
    id: root
    property int courseId: 0
    // Whether the page that asks is still open.
    property bool pageOpen: true
    signal notice(string text)

    function ask(id) {
        courseId = id
        question.open()
    }

    Popup {
        id: question
        objectName: "callBookingQuestion"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: Math.min(440, parent ? parent.width - 48 : 440)
        padding: 24
        T.Overlay.modal: Rectangle { color: Qt.rgba(0.06, 0.09, 0.16, 0.45) }
        background: Rectangle { radius: 20; color: LmsTheme.surface }

        contentItem: ColumnLayout {
            spacing: 14
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            Text {
                Layout.fillWidth: true
                text: "انتخاب زمان تماس با مدرس"
                font.family: LmsTheme.fontFamily
                font.pixelSize: 18
                font.weight: Font.Bold
                color: LmsTheme.textDark
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                Layout.fillWidth: true
                text: "خرید ثبت شد. می‌خواهید الان زمان تماس با مدرس را انتخاب کنید؟"
                font: LmsTheme.bodyMedium
                color: LmsTheme.textDark
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
            RowLayout {
                Layout.alignment: Qt.AlignLeft
                spacing: 10
                LmsButton {
                    objectName: "bookNow"
                    text: "انتخاب روز"
                    onClicked: {
                        question.close()
                        if (root.pageOpen)
                            cardDialog.open()
                    }
                }
                LmsTextButton {
                    objectName: "bookLater"
                    text: "بعداً"
                    onClicked: question.close()
                }
            }
        }
    }

    Popup {
        id: cardDialog
        objectName: "callBookingDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: Math.min(480, parent ? parent.width - 48 : 480)
        height: Math.min(560, parent ? parent.height - 48 : 560, cardHeight)
        readonly property real cardHeight: dialogLoader.item ? dialogLoader.item.implicitHeight : 200
        padding: 0
        T.Overlay.modal: Rectangle { color: Qt.rgba(0.06, 0.09, 0.16, 0.45) }
        background: Item {}
        contentItem: Flickable {
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            contentHeight: cardDialog.cardHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Loader {
                id: dialogLoader
                width: parent.width
                // A fresh card (and its load) each time the dialog opens.
                active: cardDialog.visible
                sourceComponent: CourseCallBookingCard {
                    courseId: root.courseId
                    onNotice: (text) => root.notice(text)
                }
            }
        }
    }
}
