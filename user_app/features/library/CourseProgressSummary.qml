import QtQuick
import QtQuick.Layouts
import Lms.Ui

// The progress card of an owned course: percent, bar, lesson count, where the
// student stopped, and the start / continue button.
Rectangle {
    id: root
    property var summary: ({})   // CourseDetailModel.summary
    signal start()

    visible: summary.visible === true
    implicitHeight: visible ? column.implicitHeight + 32 : 0
    radius: 16
    color: LmsTheme.summaryFill
    border.width: 1
    border.color: LmsTheme.light.outlineVariant

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: "پیشرفت دوره"
                font.family: LmsTheme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
                color: LmsTheme.textDark
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                text: root.summary.percentLabel || ""
                font.family: LmsTheme.fontFamily
                font.pixelSize: 18
                font.weight: Font.ExtraBold
                color: LmsTheme.primary
            }
        }
        CourseProgressBar {
            Layout.fillWidth: true
            percent: root.summary.percent || 0
            barHeight: 8
        }
        Text {
            Layout.fillWidth: true
            text: root.summary.progressLine || ""
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: root.summary.resume === true
            text: root.summary.resumeLine || ""
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: LmsTheme.textDark
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        LmsButton {
            objectName: "summaryButton"
            Layout.alignment: Qt.AlignLeft
            visible: root.summary.hasButton === true
            text: root.summary.buttonLabel || ""
            iconName: "play_arrow"
            onClicked: root.start()
        }
    }
}
