import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Lms.Ui

// The free slots as a sheet rising from the bottom of the window: a row of
// day chips and the chosen day's times. Choosing a time closes it with that
// slot's text exactly as the service sent it.
Popup {
    id: sheet
    objectName: "callSlotSheet"
    property var days: []
    property int dayIndex: 0
    signal chosen(string slot)

    function openWith(list) {
        days = list
        dayIndex = 0
        open()
    }

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? parent.width : 800
    height: parent ? parent.height * 0.72 : 500
    x: 0
    y: parent ? parent.height - height : 0
    padding: 24
    LmsFocusReturn { popup: sheet }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0.06, 0.09, 0.16, 0.45) }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; to: sheet.parent ? sheet.parent.height - sheet.height : 0; duration: MotionPreference.reduced ? 0 : 220; easing.type: Easing.OutCubic }
    }

    background: Rectangle {
        color: LmsTheme.surface
        radius: 24
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: parent.color }
    }

    contentItem: ColumnLayout {
        spacing: 12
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
            text: "فقط روزها و ساعت‌های آزاد مدرس نمایش داده می‌شود."
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            text: "انتخاب روز"
            font: LmsTheme.titleSmall
            color: LmsTheme.textDark
        }
        ListView {
            objectName: "dayChips"
            Layout.fillWidth: true
            implicitHeight: 44
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            model: sheet.days
            // Buttons, not bare handlers: a click must stay inside the sheet.
            delegate: T.AbstractButton {
                id: chip
                required property var modelData
                required property int index
                readonly property bool current: index === sheet.dayIndex
                height: 40
                width: chipText.implicitWidth + 28
                text: modelData.label
                onClicked: sheet.dayIndex = index
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                background: Rectangle {
                    radius: 20
                    color: chip.current ? LmsTheme.primary : chip.hovered ? LmsTheme.chipHover : LmsTheme.surface
                    border.color: chip.current ? LmsTheme.primary : LmsTheme.outline
                }
                contentItem: Text {
                    id: chipText
                    text: chip.text
                    font: LmsTheme.labelLarge
                    color: chip.current ? LmsTheme.textOnPrimary : LmsTheme.textDark
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
        Text {
            text: "انتخاب ساعت (هر تماس ۱۵ دقیقه)"
            font: LmsTheme.titleSmall
            color: LmsTheme.textDark
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property var slotList: sheet.days.length > sheet.dayIndex ? sheet.days[sheet.dayIndex].slots : []
            Text {
                anchors.centerIn: parent
                visible: parent.slotList.length === 0
                text: "برای این روز ساعت آزادی ثبت نشده است."
                font: LmsTheme.bodyMedium
                color: LmsTheme.greyText
            }
            GridView {
                id: grid
                objectName: "slotGrid"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                width: Math.min(parent.width, 640)
                visible: parent.slotList.length > 0
                clip: true
                cellWidth: width / 3
                cellHeight: cellWidth / 2.4
                model: parent.slotList
                delegate: Item {
                    required property var modelData
                    width: grid.cellWidth
                    height: grid.cellHeight
                    T.AbstractButton {
                        id: cell
                        anchors.fill: parent
                        anchors.margins: 6
                        text: modelData.time
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        onClicked: {
                            const slot = modelData.text
                            sheet.close()
                            sheet.chosen(slot)
                        }
                        background: Rectangle {
                            radius: 12
                            color: cell.hovered ? Qt.rgba(0.07, 0.58, 0.95, 0.07) : "transparent"
                            border.color: LmsTheme.primary
                        }
                        contentItem: Text {
                            text: cell.text
                            font.family: LmsTheme.fontFamily
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: LmsTheme.primary
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }
    }
}
