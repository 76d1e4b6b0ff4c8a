import QtQuick
import QtQuick.Templates as T

// Puts the keyboard focus back where it was when the popup opened, once it
// has closed (the window would otherwise keep it on its content item).
QtObject {
    id: back
    required property T.Popup popup
    property Item _item: null

    property Connections _watch: Connections {
        target: back.popup
        function onAboutToShow() {
            const win = back.popup.parent ? back.popup.parent.Window.window : null
            back._item = win ? win.activeFocusItem : null
        }
        function onClosed() {
            const item = back._item
            back._item = null
            if (item && item.visible && item.enabled)
                item.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
}
