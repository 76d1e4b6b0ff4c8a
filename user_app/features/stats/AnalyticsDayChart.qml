import QtQuick
import QtQuick.Layouts
import Lms.Ui

// Watch time per day: one equal-width column per day in the order received,
// the first at the start side; each grows from the bottom to its share of the
// busiest day (never below a small stub). Hovering a column shows its day and
// watch time.
LmsCard {
    id: root
    // [{height, idle, toolTip}]
    property var days: []

    implicitHeight: column.implicitHeight + 40

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: "روند ۳۰ روز اخیر"
            font.family: LmsTheme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
            color: LmsTheme.textDark
            horizontalAlignment: Text.AlignLeft
        }
        Row {
            id: bars
            objectName: "dayChart"
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            readonly property real slot: root.days.length > 0 ? width / root.days.length : 0

            Repeater {
                model: root.days
                delegate: Item {
                    id: slot
                    required property var modelData
                    width: bars.slot
                    height: bars.height

                    Rectangle {
                        objectName: "dayColumn"
                        anchors.bottom: parent.bottom
                        x: 1
                        width: Math.max(0, parent.width - 2)
                        height: parent.height * slot.modelData.height
                        radius: Math.min(4, width / 2)
                        color: slot.modelData.idle ? LmsTheme.light.secondaryContainer
                             : hover.containsMouse ? LmsTheme.darkBlue : LmsTheme.primary
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                    }
                    LmsToolTip {
                        delay: 0
                        text: slot.modelData.toolTip
                        visible: hover.containsMouse
                    }
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: "هر ستون یک روز است. نشانگر را روی ستون بگذارید."
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
