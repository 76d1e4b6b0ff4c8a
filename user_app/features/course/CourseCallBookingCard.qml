import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The one call with the teacher that a purchase brings: the button that opens
// the free slots, or the booked time once there is one.
LmsCard {
    id: root
    property int courseId: 0
    // Notices go to the page (or dialog) that holds the card.
    signal notice(string text)
    readonly property alias model: booking

    objectName: "callBookingCard"
    border.width: 1
    border.color: LmsTheme.divider
    implicitHeight: column.implicitHeight + 40

    CallBookingCardModel {
        id: booking
        courseId: root.courseId
        onNotice: (text) => root.notice(text)
        onPickerReady: (days) => picker.openWith(days)
    }

    CallSlotPickerSheet {
        id: picker
        onChosen: (slot) => booking.book(slot)
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 10

        Text {
            Layout.fillWidth: true
            text: "انتخاب زمان تماس با مدرس"
            font.family: LmsTheme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            color: LmsTheme.textDark
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            text: "پس از خرید، فقط یک‌بار می‌توانید زمان تماس با مدرس را انتخاب کنید. رزرو برای همان روز خرید ممکن نیست؛ از فردای خرید به بعد."
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Rectangle {
            // A thin bar that runs while the card waits for the service.
            Layout.fillWidth: true
            visible: booking.loading
            implicitHeight: 3
            color: LmsTheme.progressTrack
            clip: true
            Rectangle {
                id: runner
                width: parent.width / 3
                height: parent.height
                color: LmsTheme.primary
                NumberAnimation on x {
                    running: booking.loading && !MotionPreference.reduced
                    from: -runner.width
                    to: runner.parent.width
                    duration: 1100
                    loops: Animation.Infinite
                }
            }
        }
        AppErrorText {
            objectName: "callBookingError"
            Layout.fillWidth: true
            visible: booking.errorText !== ""
            message: booking.errorText
        }
        LmsButton {
            objectName: "pickCallDay"
            visible: booking.errorText === "" && !booking.booked
            iconName: "calendar_month"
            text: "انتخاب روز"
            enabled: !booking.loading
            onClicked: booking.openPicker()
        }
        ColumnLayout {
            visible: booking.errorText === "" && booking.booked
            Layout.fillWidth: true
            spacing: 4
            Text {
                text: "زمان تماس شما"
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
            }
            Text {
                objectName: "bookedTime"
                text: booking.bookedTime
                font.family: LmsTheme.fontFamily
                font.pixelSize: 22
                font.weight: Font.Bold
                color: LmsTheme.primary
            }
            Text {
                Layout.fillWidth: true
                text: "زمان تماس برای این دوره یک‌بار ثبت شده و قابل تغییر نیست."
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
}
