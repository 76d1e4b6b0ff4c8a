import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// What is paid when: the whole amount, or one line per instalment.
Rectangle {
    id: root
    required property CourseCheckout checkout
    objectName: "planSchedule"
    readonly property bool single: root.checkout.planMonths <= 1

    radius: 12
    color: LmsTheme.summaryFill
    border.color: LmsTheme.divider
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 6

        Text {
            Layout.fillWidth: true
            text: root.checkout.scheduleTitle
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            color: LmsTheme.textDark
            horizontalAlignment: Text.AlignLeft
        }
        RowLayout {
            visible: root.single
            spacing: 6
            Text {
                text: root.checkout.payableGrouped
                font.family: LmsTheme.fontFamily
                font.pixelSize: 24
                font.weight: Font.ExtraBold
                color: LmsTheme.primary
            }
            Text {
                text: "تومان"
                font: LmsTheme.bodyMedium
                color: LmsTheme.greyText
            }
        }
        Repeater {
            model: root.single ? [] : root.checkout.scheduleLines
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: modelData.index
                    font: LmsTheme.bodyMedium
                    color: LmsTheme.greyText
                }
                Text {
                    Layout.fillWidth: true
                    text: modelData.when
                    font: LmsTheme.bodyMedium
                    color: LmsTheme.textDark
                    horizontalAlignment: Text.AlignLeft
                }
                Text {
                    text: modelData.amount
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: LmsTheme.textDark
                }
            }
        }
    }
}
