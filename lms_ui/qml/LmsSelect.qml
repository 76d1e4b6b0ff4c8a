import QtQuick
import QtQuick.Templates as T
import Lms.Ui

// One choice among a few: a field that opens a list. Stands in for the
// controls' ComboBox, whose delegate-model popup crashes Qt 6.4 once a screen
// reader has seen it and its page goes away; a plain popup with a list does not.
Item {
    id: root

    // An array of objects; textRole and valueRole name their members.
    property var model: []
    property string textRole: "title"
    property string valueRole: "id"
    property int currentIndex: count > 0 ? 0 : -1
    readonly property int count: model ? model.length : 0
    readonly property var currentValue: currentIndex >= 0 && currentIndex < count
                                        ? model[currentIndex][valueRole] : undefined
    readonly property string displayText: currentIndex >= 0 && currentIndex < count
                                          ? String(model[currentIndex][textRole]) : ""
    readonly property bool opened: list.opened
    // The name a screen reader gives the field; its value is the choice.
    property string accessibleName: ""
    property font font
    // Keyboard focus (a ring), not focus that a click gave.
    readonly property bool visualFocus: activeFocus && !_byPointer
    property bool _byPointer: false
    property bool _openedByPointer: false
    signal activated(int index)

    implicitWidth: 200
    implicitHeight: 44
    activeFocusOnTab: true
    onActiveFocusChanged: if (!activeFocus) _byPointer = false

    Accessible.role: Accessible.ComboBox
    Accessible.name: accessibleName
    Accessible.description: displayText
    Accessible.focusable: true
    Accessible.onPressAction: open()

    function open(byPointer) {
        if (count > 0 && enabled) {
            _openedByPointer = byPointer === true
            list.open()
        }
    }
    function choose(index) {
        if (index < 0 || index >= count)
            return
        currentIndex = index
        activated(index)
    }

    Keys.onPressed: (event) => {
        if (list.opened)
            return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                || (event.key === Qt.Key_Down && (event.modifiers & Qt.AltModifier))) {
            open()
            event.accepted = true
        } else if (event.key === Qt.Key_Down) {
            choose(Math.min(count - 1, currentIndex + 1))
            event.accepted = true
        } else if (event.key === Qt.Key_Up) {
            choose(Math.max(0, currentIndex - 1))
            event.accepted = true
        }
    }

    TapHandler {
        onTapped: {
            root._byPointer = true
            root.forceActiveFocus(Qt.MouseFocusReason)
            root.open(true)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.enabled ? "#FFFFFF" : "#F3F4F6"
        border.width: LmsTheme.field.borderWidth
        border.color: root.activeFocus ? LmsTheme.light.primary : LmsTheme.field.border
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        Text {
            anchors.fill: parent
            anchors.rightMargin: 28
            text: root.displayText
            font: root.font
            color: LmsTheme.textDark
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }
        // Drawn, not a picture: one glyph less to load, and it takes the theme's colour.
        Item {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            Repeater {
                model: [45, -45]
                Rectangle {
                    required property var modelData
                    width: 8
                    height: 2
                    radius: 1
                    color: LmsTheme.textDark
                    x: parent.width / 2 - width / 2 + (modelData > 0 ? -2.5 : 2.5)
                    y: parent.height / 2 - 1
                    rotation: modelData
                }
            }
        }
    }

    LmsFocusRing { shown: root.visualFocus && !list.opened; targetRadius: 6 }

    T.Popup {
        id: list
        y: root.height + 4
        width: root.width
        implicitHeight: Math.min(view.contentHeight, 280) + 8
        padding: 4
        margins: 8 // kept inside the window
        modal: false
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent

        onOpened: {
            view.currentIndex = Math.max(0, root.currentIndex)
            view.forceActiveFocus(Qt.PopupFocusReason)
        }
        // Focus comes back to the field; its ring only when the keyboard opened the list.
        onClosed: {
            root.forceActiveFocus(Qt.PopupFocusReason)
            root._byPointer = root._openedByPointer
        }

        background: Rectangle {
            radius: 8
            color: "#FFFFFF"
            border.width: 1
            border.color: LmsTheme.field.border
        }

        contentItem: ListView {
            id: view
            clip: true
            implicitHeight: contentHeight
            model: root.count
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: root.accessibleName

            Keys.onReturnPressed: { root.choose(view.currentIndex); list.close() }
            Keys.onEnterPressed: { root.choose(view.currentIndex); list.close() }
            Keys.onSpacePressed: { root.choose(view.currentIndex); list.close() }

            delegate: Rectangle {
                id: option
                required property int index
                readonly property bool chosen: index === root.currentIndex
                width: ListView.view.width
                height: 40
                radius: 6
                color: ListView.isCurrentItem ? "#EAF4FE" : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: label.text
                Accessible.selectable: true
                Accessible.selected: chosen
                Accessible.onPressAction: { root.choose(index); list.close() }

                Text {
                    id: label
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    text: String(root.model[option.index][root.textRole])
                    font.family: root.font.family
                    font.pixelSize: root.font.pixelSize
                    font.weight: option.chosen ? Font.Bold : root.font.weight
                    color: LmsTheme.textDark
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                }
                TapHandler {
                    onTapped: {
                        root.choose(option.index)
                        list.close()
                    }
                }
            }
        }
    }
}
