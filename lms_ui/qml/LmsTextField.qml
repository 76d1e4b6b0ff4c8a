import QtQuick
import QtQuick.Layouts
import Lms.Ui

// The text field of the app: filled white, radius 14, a label that floats to the
// start side of the top border, an optional leading icon, an optional item at the
// end (`trailing`), and a helper line under the box. `hasError` draws the red
// border (thick when focused).
// A plain TextInput underneath, not the controls' templates: the sign-in page
// has these fields, and the templates module would delay the first screen by
// its whole set-up.
TextInput {
    id: control
    property string placeholderText: ""
    property color placeholderTextColor: LmsTheme.field.hintColor
    property string label: ""
    property string helperText: ""
    property bool hasError: false
    property string leadingIconName: ""
    property alias trailing: trailingSlot.data
    property real trailingWidth: 0

    readonly property bool isMirrored: LayoutMirroring.enabled
    readonly property bool floated: activeFocus || length > 0 || preeditText.length > 0
    // A short line still gets the 52 px box, the text centred in it.
    readonly property real _spare: Math.max(0, 52 - contentHeight - 2 * LmsTheme.field.paddingV)
    readonly property real boxHeight: contentHeight + 2 * LmsTheme.field.paddingV + _spare
    readonly property real helperSpace: helperText !== "" ? helper.implicitHeight + 6 : 0
    readonly property real startInset: LmsTheme.field.paddingH + (leadingIconName !== "" ? 30 : 0)
    readonly property real endInset: LmsTheme.field.paddingH + trailingWidth

    font: LmsTheme.bodyLarge
    color: enabled ? LmsTheme.textDark : LmsTheme.greyText
    selectionColor: Qt.rgba(0.07, 0.58, 0.95, 0.28)
    selectedTextColor: LmsTheme.textDark
    verticalAlignment: TextInput.AlignVCenter
    horizontalAlignment: TextInput.AlignLeft
    topPadding: LmsTheme.field.paddingV + _spare / 2
    bottomPadding: LmsTheme.field.paddingV + _spare / 2 + helperSpace
    leftPadding: isMirrored ? endInset : startInset
    rightPadding: isMirrored ? startInset : endInset
    // The implicit size of a TextInput follows its text: layouts get the box's width.
    Layout.preferredWidth: 280
    selectByMouse: true
    activeFocusOnTab: true

    // The label names the field; the helper line (an error or a hint) describes it.
    Accessible.name: label !== "" ? label : placeholderText
    Accessible.description: helperText

    // The ring goes round the box only, not the helper line under it, and
    // under the floating label, which cuts it as it cuts the border.
    Item {
        z: -2
        width: control.width
        height: control.boxHeight
        LmsFocusRing { shown: control.activeFocus; targetRadius: LmsTheme.field.radius }
    }

    // The hint shows while the field is empty and either has no label or the
    // label has floated away.
    Text {
        id: hint
        x: control.leftPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.boxHeight
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        visible: control.length === 0 && control.preeditText.length === 0
                 && (control.label === "" || control.floated)
    }

    // Under the text, over the whole field.
    Item {
        z: -1
        width: control.width
        height: control.height

        Rectangle {
            id: box
            width: parent.width
            height: control.boxHeight
            radius: LmsTheme.field.radius
            color: LmsTheme.field.fill
            border.width: (control.activeFocus ? LmsTheme.field.focusedBorderWidth : LmsTheme.field.borderWidth)
            border.color: {
                if (!control.enabled)
                    return LmsTheme.field.disabledBorder
                if (control.hasError)
                    return LmsTheme.field.errorBorder
                if (control.activeFocus)
                    return LmsTheme.field.focusedBorder
                return LmsTheme.field.border
            }
        }

        LmsIcon {
            visible: control.leadingIconName !== ""
            name: control.leadingIconName
            size: 22
            color: LmsTheme.field.iconColor
            anchors.left: parent.left
            anchors.leftMargin: LmsTheme.field.paddingH - 2
            y: (control.boxHeight - height) / 2
        }

        // Floating label: inside the box while resting, on the top border otherwise.
        Rectangle {
            id: labelPlate
            visible: control.label !== ""
            color: LmsTheme.field.fill
            width: labelText.implicitWidth + 8
            height: labelText.implicitHeight
            anchors.left: parent.left
            anchors.leftMargin: control.floated ? LmsTheme.field.paddingH - 4 : control.startInset - 4
            y: control.floated ? -height / 2 : (control.boxHeight - height) / 2
            Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on anchors.leftMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

            Text {
                id: labelText
                anchors.centerIn: parent
                text: control.label
                font.family: LmsTheme.fontFamily
                font.pixelSize: control.floated ? 12 : 16
                font.weight: control.floated ? Font.Medium : Font.Normal
                color: control.hasError ? LmsTheme.field.errorBorder
                     : control.activeFocus ? LmsTheme.primary : LmsTheme.field.labelColor
                Behavior on font.pixelSize { NumberAnimation { duration: 150 } }
            }
        }

        Item {
            id: trailingSlot
            width: control.trailingWidth
            height: control.boxHeight
            anchors.right: parent.right
            anchors.rightMargin: LmsTheme.field.paddingH - 8
        }

        Text {
            id: helper
            visible: control.helperText !== ""
            text: control.helperText
            y: control.boxHeight + 5
            anchors.left: parent.left
            anchors.leftMargin: LmsTheme.field.paddingH
            anchors.right: parent.right
            anchors.rightMargin: LmsTheme.field.paddingH
            font: LmsTheme.bodySmall
            color: control.hasError ? LmsTheme.field.errorBorder : LmsTheme.greyText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
        }
    }
}
