import QtQuick
import Lms.Ui
import QtQuick.Layouts

// The shell's top bar: the back button (when there is a way back) and the search
// field, enabled only on the search pages. The field follows the shell's search
// text; the user's edits are reported as they happen.
LmsCard {
    id: root
    property bool hasBack: false
    property bool searchEnabled: false
    property string searchText: ""
    readonly property alias field: search

    signal backClicked()
    signal searchEdited(string text)
    signal searchCleared()

    implicitHeight: 72

    function sync() {
        if (!searchEnabled && search.text !== "") {
            search.text = ""
        } else if (searchText !== search.text) {
            search.text = searchText
            search.cursorPosition = search.text.length
        }
    }
    onSearchEnabledChanged: sync()
    onSearchTextChanged: sync()
    Component.onCompleted: search.text = searchText

    function clear() {
        search.text = ""
        root.searchEdited("")
        root.searchCleared()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        LmsIconButton {
            objectName: "backButton"
            visible: root.hasBack
            iconName: "arrow_forward"
            toolTip: "بازگشت"
            onClicked: root.backClicked()
        }

        LmsTextField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            enabled: root.searchEnabled
            placeholderText: "جستجو در دوره‌ها، فصل‌ها و جلسات…"
            leadingIconName: "search"
            inputMethodHints: Qt.ImhNoPredictiveText
            trailingWidth: clearButton.visible ? 36 : 0
            onTextEdited: root.searchEdited(text)
            Keys.onEscapePressed: if (text !== "") root.clear()

            trailing: LmsIconButton {
                id: clearButton
                objectName: "clearSearchButton"
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                visible: search.enabled && search.text.trim() !== ""
                iconName: "close"
                iconSize: 18
                padding: 7
                toolTip: "پاک کردن جستجو"
                onClicked: root.clear()
            }
        }
    }
}
