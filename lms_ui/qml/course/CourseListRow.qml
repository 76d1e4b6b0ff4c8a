import QtQuick
import QtQuick.Layouts
import Lms.Ui

// A course in a list: cover, title, subtitle and, when owned, a thin progress
// bar; a chevron at the end. Clicking reports `tapped`.
Rectangle {
    id: root
    property string title: ""
    property string subtitle: ""
    property string coverUrl: ""
    property bool purchased: false
    property real progress: 0
    signal tapped()

    implicitHeight: Math.max(cover.height, body.implicitHeight) + 24
    radius: 16
    color: hover.hovered ? LmsTheme.rowHover : LmsTheme.surface
    border.width: 1
    border.color: LmsTheme.light.outlineVariant
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: root.tapped()
    activeFocusOnTab: true
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()
    Keys.onSpacePressed: root.tapped()
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)

    LmsFocusRing { inside: true }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.tapped() }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 14

        CourseCoverFrame {
            id: cover
            Layout.preferredWidth: 128
            Layout.preferredHeight: 72
            Layout.alignment: Qt.AlignVCenter
            coverUrl: root.coverUrl
            radius: 10
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: root.title
                font.family: LmsTheme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
                color: LmsTheme.textDark
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                text: root.subtitle
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
            }
            CourseProgressBar {
                Layout.fillWidth: true
                Layout.topMargin: 2
                visible: root.purchased
                percent: root.progress
                barHeight: 6
            }
        }
        LmsIcon {
            Layout.alignment: Qt.AlignVCenter
            name: "chevron_left"
            size: 22
            color: LmsTheme.greyText
        }
    }
}
