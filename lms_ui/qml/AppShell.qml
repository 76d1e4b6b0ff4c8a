import QtQuick
import Lms.Ui
import QtQuick.Layouts

// The student shell frame: the sidebar (profile, navigation, logout, version and
// credit) at the start side and the content column (top bar, title, page). A pure
// layout: it shows its inputs and reports the user's actions.
Item {
    id: root

    property var destinations: []   // [{icon, selectedIcon, label, target, badge}]
    property int selectedIndex: 0
    property string title: ""
    property string displayName: ""
    property string roleLabel: ""
    property string avatarUrl: ""
    property bool searchEnabled: false
    property string searchText: ""
    property bool canClear: searchEnabled
    property bool hasBack: false
    property string versionLabel: ""
    property string creditLabel: "ساخته شده توسط تیم ورنل"
    default property alias content: pageSlot.data
    readonly property alias pageArea: pageSlot
    readonly property alias searchField: topBar.field

    signal chosen(int index)
    signal profileClicked()
    signal logoutClicked()
    signal searchEdited(string text)
    signal searchCleared()
    signal backClicked()
    signal creditClicked()

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        // Sidebar.
        LmsCard {
            id: sidebar
            objectName: "shellSidebar"
            Layout.preferredWidth: 248
            Layout.maximumWidth: 248
            Layout.minimumWidth: 248
            Layout.fillHeight: true
            shadow: true

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 6

                // Profile header.
                Rectangle {
                    objectName: "profileHeader"
                    Layout.fillWidth: true
                    implicitHeight: 68
                    radius: 14
                    color: profileHover.hovered ? LmsTheme.pageBackground : "transparent"
                    Behavior on color { ColorAnimation { duration: 150 } }
                    Accessible.role: Accessible.Button
                    Accessible.name: root.displayName
                    Accessible.description: "نمایه و تنظیمات"
                    Accessible.onPressAction: root.profileClicked()
                    activeFocusOnTab: true
                    Keys.onReturnPressed: root.profileClicked()
                    Keys.onEnterPressed: root.profileClicked()
                    Keys.onSpacePressed: root.profileClicked()

                    LmsFocusRing {}
                    HoverHandler { id: profileHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: root.profileClicked() }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 12
                        LmsAvatar {
                            name: root.displayName
                            avatarUrl: root.avatarUrl
                            radius: 22
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Text {
                                Layout.fillWidth: true
                                text: root.displayName
                                font.family: LmsTheme.fontFamily
                                font.pixelSize: 15
                                font.weight: Font.Bold
                                color: LmsTheme.textDark
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                horizontalAlignment: Text.AlignLeft
                            }
                            Text {
                                Layout.fillWidth: true
                                text: root.roleLabel
                                font: LmsTheme.bodySmall
                                color: LmsTheme.greyText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 6
                    implicitHeight: 1
                    color: LmsTheme.divider
                }

                // Navigation entries; the list scrolls when the window is short.
                ListView {
                    id: navList
                    objectName: "navList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 4
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.destinations
                    currentIndex: root.selectedIndex
                    delegate: ShellNavEntry {
                        required property var modelData
                        required property int index
                        // Up and down walk the entries as Tab does.
                        Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        width: navList.width
                        iconName: modelData.icon
                        selectedIconName: modelData.selectedIcon
                        label: modelData.label
                        badge: modelData.badge
                        selected: index === root.selectedIndex
                        onActivated: root.chosen(index)
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    implicitHeight: 1
                    color: LmsTheme.divider
                }

                ShellNavEntry {
                    objectName: "logoutEntry"
                    Layout.fillWidth: true
                    iconName: "logout"
                    label: "خروج"
                    onActivated: root.logoutClicked()
                }

                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: root.versionLabel
                    font: LmsTheme.bodySmall
                    color: LmsTheme.greyText
                    horizontalAlignment: Text.AlignHCenter
                }
                Text {
                    id: credit
                    objectName: "creditLine"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                    text: root.creditLabel
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 12
                    font.underline: true
                    color: LmsTheme.primary
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: root.creditClicked()
                    activeFocusOnTab: true
                    Keys.onReturnPressed: root.creditClicked()
                    Keys.onEnterPressed: root.creditClicked()
                    Keys.onSpacePressed: root.creditClicked()
                    LmsFocusRing {}
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: root.creditClicked() }
                }
            }
        }

        // Content column.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 14

            ShellTopBar {
                id: topBar
                Layout.fillWidth: true
                hasBack: root.hasBack
                searchEnabled: root.searchEnabled
                searchText: root.searchText
                onBackClicked: root.backClicked()
                onSearchEdited: text => root.searchEdited(text)
                onSearchCleared: root.searchCleared()
            }

            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                text: root.title
                font.family: LmsTheme.fontFamily
                font.pixelSize: 24
                font.weight: Font.Bold
                color: LmsTheme.textDark
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }

            Item {
                id: pageSlot
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
