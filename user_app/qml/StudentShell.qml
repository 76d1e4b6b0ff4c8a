import QtQuick
import Varnel.App
import Lms.Ui

// The signed-in frame around every shell page: the shell's inputs come from
// the Shell model; the pages live in a fading stack keyed by the router.
AppShell {
    id: root
    objectName: "studentShell"

    destinations: Shell.destinations
    selectedIndex: Shell.selectedIndex
    title: Shell.title
    displayName: Shell.displayName
    roleLabel: Shell.roleLabel
    avatarUrl: Shell.avatarUrl
    searchEnabled: Shell.searchEnabled
    searchText: Shell.searchText
    hasBack: Shell.hasBack
    versionLabel: Shell.versionLabel

    onChosen: index => Shell.choose(index)
    onProfileClicked: Shell.openProfile()
    onLogoutClicked: Shell.logout()
    onSearchEdited: text => Shell.search(text)
    onSearchCleared: Shell.clearSearch()
    onBackClicked: Shell.back()
    onCreditClicked: Shell.openMakers()

    Component.onCompleted: UnreadTickets.watch()
    Component.onDestruction: UnreadTickets.unwatch()

    FadeStackView {
        id: pages
        objectName: "shellPages"
        anchors.fill: parent
        clip: true
    }

    function currentKey() {
        return pages.currentItem ? pages.currentItem.pageKey : ""
    }

    // Brings the stack in line with the router after a navigation.
    function follow(operation) {
        if (!Router.inShell)
            return
        const props = { pageKey: Router.pageKey, pageName: Router.pageName, pageProperties: Router.pageProperties }
        if (operation === Router.Pop && pages.depth > 1) {
            pages.pop()
        } else if (operation === Router.Push) {
            pages.push(routePage, props)
        } else if (pages.depth !== 1 || currentKey() !== Router.pageKey) {
            pages.replace(null, routePage, props)
        }
    }

    Component {
        id: routePage
        RoutePage {}
    }
}
