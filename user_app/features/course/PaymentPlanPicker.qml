import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// "How to pay": the plan tiles beside the schedule of the chosen plan.
ColumnLayout {
    id: root
    required property CourseCheckout checkout
    objectName: "planPicker"
    spacing: 10

    Text {
        Layout.fillWidth: true
        text: "نحوه پرداخت"
        font.family: LmsTheme.fontFamily
        font.pixelSize: 15
        font.weight: Font.Bold
        color: LmsTheme.textDark
        horizontalAlignment: Text.AlignLeft
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        GridLayout {
            id: tiles
            objectName: "planTiles"
            Layout.fillWidth: true
            Layout.preferredWidth: 6
            Layout.alignment: Qt.AlignTop
            columns: root.checkout.planOptions.length === 4 ? 2 : 3
            rowSpacing: 8
            columnSpacing: 8
            Repeater {
                model: root.checkout.planOptions
                delegate: PlanOptionTile {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: modelData.label
                    amount: modelData.amount
                    selected: modelData.selected
                    onChosen: root.checkout.planMonths = modelData.months
                }
            }
        }
        PlanSchedulePanel {
            Layout.fillWidth: true
            Layout.preferredWidth: 5
            Layout.alignment: Qt.AlignTop
            checkout: root.checkout
        }
    }
}
