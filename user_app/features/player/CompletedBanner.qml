import QtQuick
import QtQuick.Layouts
import Lms.Ui

// Shown over the video when the lesson was completed and another follows.
Rectangle {
    id: banner
    property string nextTitle: ""
    signal playNext()
    signal dismissed()

    implicitHeight: row.implicitHeight + 24
    radius: 14
    color: Qt.rgba(0.06, 0.09, 0.16, 0.95)
    border.color: Qt.rgba(1, 1, 1, 0.1)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 12

        LmsIcon {
            name: "check_circle"
            filled: true
            size: 28
            color: LmsTheme.player.done
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: "تکمیل‌شده"
                color: LmsTheme.player.text
                font.family: LmsTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                width: parent.width
                text: "جلسه بعد: " + banner.nextTitle
                color: Qt.rgba(1, 1, 1, 0.8)
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Bold
                maximumLineCount: 1
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
        LmsButton {
            objectName: "playNextLesson"
            text: "پخش جلسه بعد"
            topPadding: 10
            bottomPadding: 10
            implicitHeight: 40
            onClicked: banner.playNext()
        }
        LmsIconButton {
            iconName: "close"
            iconColor: LmsTheme.player.text
            toolTip: "بستن"
            onClicked: banner.dismissed()
        }
    }
}
