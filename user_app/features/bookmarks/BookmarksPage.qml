import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// What the student bookmarked across all courses: lessons and chapters. A row
// opens its course; the bookmark button removes it without asking.
Item {
    id: root
    objectName: "bookmarksPage"

    readonly property alias model: pageModel

    BookmarksPageModel {
        id: pageModel
    }

    PageBodyLoading {
        anchors.centerIn: parent
        visible: pageModel.state.loading
    }

    AppErrorText {
        objectName: "bookmarksError"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        visible: pageModel.state.hasError
        message: pageModel.state.errorText
    }

    EmptyState {
        objectName: "bookmarksEmpty"
        anchors.fill: parent
        visible: pageModel.empty
        iconName: "bookmark"
        message: pageModel.emptyText
    }

    ListView {
        id: list
        objectName: "bookmarksList"
        anchors.fill: parent
        visible: pageModel.state.hasValue && !pageModel.empty
        model: pageModel.rows
        spacing: 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            implicitHeight: Math.max(48, body.implicitHeight) + 24
            radius: 16
            color: hover.hovered ? LmsTheme.rowHover : LmsTheme.surface
            border.width: 1
            border.color: LmsTheme.light.outlineVariant
            Accessible.role: Accessible.Button
            Accessible.name: modelData.title
            Accessible.onPressAction: pageModel.open(row.index)
            activeFocusOnTab: true
            Keys.onReturnPressed: pageModel.open(row.index)
            Keys.onEnterPressed: pageModel.open(row.index)
            Keys.onSpacePressed: pageModel.open(row.index)
            Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            LmsFocusRing { inside: true }

            HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: pageModel.open(row.index) }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 8
                spacing: 14

                Rectangle {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    Layout.alignment: Qt.AlignVCenter
                    radius: 22
                    color: Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.12)
                    LmsIcon {
                        anchors.centerIn: parent
                        name: row.modelData.lesson ? "play_circle" : "menu_book"
                        size: 22
                        color: LmsTheme.primary
                    }
                }
                ColumnLayout {
                    id: body
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: row.modelData.title
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        color: LmsTheme.textDark
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: row.modelData.subtitle
                        font: LmsTheme.bodySmall
                        color: LmsTheme.greyText
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                LmsIconButton {
                    objectName: "removeBookmark"
                    Layout.alignment: Qt.AlignVCenter
                    iconName: "bookmark"
                    filled: true
                    iconColor: LmsTheme.primary
                    toolTip: "حذف"
                    enabled: !row.modelData.busy
                    onClicked: pageModel.remove(row.index)
                }
            }
        }
    }

    ActionNotice {
        message: pageModel.notice
    }
}
