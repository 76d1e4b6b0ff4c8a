import QtQuick
import QtQuick.Layouts
import Lms.Ui

// One catalog card: cover, the owned badge, title, meta line, price and the
// one action. The card and its button both open the course.
LmsCard {
    id: root
    property var courseId: 0
    property string title: ""
    property string coverUrl: ""
    property bool purchased: false
    property string metaLine: ""
    property string priceLabel: ""
    property string actionLabel: ""
    signal open(var courseId)

    radius: 18
    shadow: true
    implicitHeight: Math.max(cover.height, column.implicitHeight) + 32
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: metaLine + "، " + priceLabel
    Accessible.onPressAction: root.open(root.courseId)
    activeFocusOnTab: true
    Keys.onReturnPressed: root.open(root.courseId)
    Keys.onEnterPressed: root.open(root.courseId)
    Keys.onSpacePressed: root.open(root.courseId)
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    // A card puts its children inside its padding: the ring follows the card itself.
    LmsFocusRing { parent: root; shown: root.activeFocus; targetRadius: root.radius; inside: true }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.open(root.courseId) }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: hover.hovered ? LmsTheme.light.primaryContainer : "transparent"
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 18

        CourseCoverFrame {
            id: cover
            Layout.preferredWidth: 168
            Layout.preferredHeight: 94.5
            Layout.alignment: Qt.AlignTop
            coverUrl: root.coverUrl
            radius: 12
        }

        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6

            Rectangle {
                visible: root.purchased
                implicitWidth: badge.implicitWidth + 20
                implicitHeight: 22
                radius: 11
                color: LmsTheme.ownedBadgeFill
                Text {
                    id: badge
                    anchors.centerIn: parent
                    text: "خریده"
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: LmsTheme.ownedBadgeText
                }
            }
            Text {
                Layout.fillWidth: true
                text: root.title
                font.family: LmsTheme.fontFamily
                font.pixelSize: 17
                font.weight: Font.Bold
                color: LmsTheme.textDark
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                Layout.fillWidth: true
                text: root.metaLine
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
                maximumLineCount: 1
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                Layout.fillWidth: true
                text: root.priceLabel
                font.family: LmsTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
                color: LmsTheme.primary
                horizontalAlignment: Text.AlignLeft
            }
            LmsButton {
                Layout.topMargin: 4
                Layout.alignment: Qt.AlignLeft
                text: root.actionLabel
                iconName: "chevron_left"
                topPadding: 9
                bottomPadding: 9
                leftPadding: 16
                rightPadding: 16
                implicitHeight: 40
                font: Qt.font({ family: LmsTheme.fontFamily, pixelSize: 14, weight: Font.DemiBold })
                onClicked: root.open(root.courseId)
            }
        }
    }
}
