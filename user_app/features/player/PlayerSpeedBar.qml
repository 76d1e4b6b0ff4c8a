import QtQuick
import Lms.Ui
import Lms.Player

// The three speed chips; the one within 0.05 of the engine's rate is filled.
Row {
    id: speeds
    property real rate: 1.0
    property color accent: LmsTheme.player.accent
    signal rateClicked(real rate)
    signal focusEntered()

    spacing: 6

    Repeater {
        model: PlayerLayout.speedChoices()
        delegate: Rectangle {
            required property var modelData
            readonly property bool selected: PlayerLayout.speedSelected(modelData, speeds.rate)
            objectName: "speedChip_" + label.text
            anchors.verticalCenter: parent.verticalCenter
            width: label.implicitWidth + 18
            height: 26
            radius: 13
            color: selected ? speeds.accent : Qt.rgba(1, 1, 1, 0.12)
            Accessible.role: Accessible.RadioButton
            Accessible.name: "سرعت " + label.text
            Accessible.checkable: true
            Accessible.checked: selected
            Accessible.onPressAction: speeds.rateClicked(modelData)
            Accessible.onToggleAction: speeds.rateClicked(modelData)
            activeFocusOnTab: true
            onActiveFocusChanged: if (activeFocus) speeds.focusEntered()
            Keys.onReturnPressed: speeds.rateClicked(modelData)
            Keys.onEnterPressed: speeds.rateClicked(modelData)
            Keys.onSpacePressed: speeds.rateClicked(modelData)
            LmsFocusRing { onDark: true }
            Text {
                id: label
                anchors.centerIn: parent
                text: PlayerLayout.speedLabel(modelData)
                color: parent.selected ? LmsTheme.player.text : Qt.rgba(1, 1, 1, 0.75)
                font.family: LmsTheme.fontFamily
                font.pixelSize: 12
                font.weight: Font.ExtraBold
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: speeds.rateClicked(modelData)
            }
        }
    }
}
