import QtQuick
import Lms.Ui
import QtQuick.Layouts

// The phone one-time-code form: a white card (at most 440 px wide, centred,
// scrolling when the window is short) with the mobile number, the code once it
// was sent, and the name and national id for a new account. The page owns the
// state; the form shows it and reports the user's actions.
Item {
    id: root

    property string title: "Varnel LMS"
    property string guidance: ""
    property bool askName: false
    property bool codeSent: false
    property bool busy: false
    property string errorText: ""
    property string actionLabel: codeSent ? "ورود" : "ارسال کد"

    // What the student typed; a field made later starts from it.
    property string nameText: ""
    property string nationalIdText: ""
    property alias phoneText: phoneField.text
    property string codeText: ""
    // The name, national id and code fields exist only while they are shown
    // (null otherwise): made hidden, they would delay the first screen.
    readonly property Item nameField: nameSlot.item
    readonly property Item nationalIdField: nationalIdSlot.item
    readonly property alias phoneField: phoneField
    readonly property Item codeField: codeSlot.item
    readonly property alias submitButton: submit
    // The spare focus handle: somewhere to park the focus.
    readonly property alias spareFocus: spare

    signal submitted()
    signal nameEntered()
    signal nationalIdEntered()
    signal phoneEntered()
    signal codeEntered()

    function _field(which) {
        return { name: nameField, nationalId: nationalIdField, phone: phoneField, code: codeField }[which]
    }

    // Gives the named field the focus: "name", "nationalId", "phone" or "code".
    function focusField(which) {
        const field = _field(which)
        if (field && field.visible)
            field.forceActiveFocus()
    }

    // Sets a field's text from outside (the caret goes to the end); kept for
    // a field that is not shown yet.
    function setFieldText(which, text) {
        if (which === "name")
            nameText = text
        else if (which === "nationalId")
            nationalIdText = text
        else if (which === "code")
            codeText = text
        const field = _field(which)
        if (field && field.text !== text) {
            field.text = text
            field.cursorPosition = text.length
        }
    }

    // A plain Flickable: the style's ScrollView would delay the first screen.
    // Its scroll bar is made (by address, with the controls' module) only
    // when the window is too short for the card.
    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Loader {
            id: scrollBar
            parent: scroller
            active: scroller.height > 0 && scroller.contentHeight > scroller.height
            source: "LmsScrollBar.qml"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            z: 1
            onLoaded: {
                item.orientation = Qt.Vertical
                item.size = Qt.binding(() => scroller.visibleArea.heightRatio)
                item.position = Qt.binding(() => scroller.visibleArea.yPosition)
                item.active = Qt.binding(() => scroller.moving || item.hovered || item.pressed)
            }
            Connections {
                target: scrollBar.item
                function onPositionChanged() {
                    if (scrollBar.item.pressed)
                        scroller.contentY = scrollBar.item.position * scroller.contentHeight
                }
            }
        }

        Item {
            id: page
            width: scroller.width
            implicitHeight: Math.max(root.height, card.height + 48)

            LmsCard {
                id: card
                objectName: "signInCard"
                anchors.centerIn: parent
                width: Math.min(440, parent.width - 32)
                height: form.implicitHeight + 64
                shadow: true

                FocusScope {
                    id: spare
                    width: 0
                    height: 0
                }

                ColumnLayout {
                    id: form
                    anchors.fill: parent
                    anchors.margins: 32
                    spacing: 14

                    Rectangle {
                        objectName: "schoolBadge"
                        Layout.alignment: Qt.AlignLeft
                        implicitWidth: 56
                        implicitHeight: 56
                        radius: 28
                        color: LmsTheme.primaryContainer
                        LmsIcon {
                            anchors.centerIn: parent
                            name: "school"
                            filled: true
                            size: 30
                            color: LmsTheme.primary
                        }
                    }

                    Text {
                        objectName: "formTitle"
                        Layout.fillWidth: true
                        text: root.title
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 24
                        font.weight: Font.Bold
                        color: LmsTheme.textDark
                        horizontalAlignment: Text.AlignLeft
                    }

                    Text {
                        objectName: "formGuidance"
                        Layout.fillWidth: true
                        Layout.bottomMargin: 6
                        text: root.guidance
                        font: LmsTheme.bodyMedium
                        color: LmsTheme.greyText
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                        lineHeight: 1.15
                    }

                    Loader {
                        id: nameSlot
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        active: root.askName
                        visible: active
                        sourceComponent: LmsTextField {
                            objectName: "nameField"
                            label: "نام *"
                            inputMethodHints: Qt.ImhNoPredictiveText
                            Keys.onReturnPressed: root.nameEntered()
                            Keys.onEnterPressed: root.nameEntered()
                            Component.onCompleted: {
                                text = root.nameText
                                cursorPosition = length
                            }
                            onTextChanged: root.nameText = text
                        }
                    }

                    Loader {
                        id: nationalIdSlot
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        active: root.askName
                        visible: active
                        sourceComponent: LmsTextField {
                            objectName: "nationalIdField"
                            label: "کد ملی *"
                            helperText: "الزامی · ۱۰ رقم · بعد از ثبت قابل تغییر نیست"
                            inputMethodHints: Qt.ImhDigitsOnly
                            AsciiDigitFormatter.enabled: true
                            Keys.onReturnPressed: root.nationalIdEntered()
                            Keys.onEnterPressed: root.nationalIdEntered()
                            Component.onCompleted: {
                                text = root.nationalIdText
                                cursorPosition = length
                            }
                            onTextChanged: root.nationalIdText = text
                        }
                    }

                    LmsTextField {
                        id: phoneField
                        objectName: "phoneField"
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        label: "شماره موبایل"
                        leadingIconName: "call"
                        inputMethodHints: Qt.ImhDigitsOnly
                        AsciiDigitFormatter.enabled: true
                        Keys.onReturnPressed: root.phoneEntered()
                        Keys.onEnterPressed: root.phoneEntered()
                    }

                    Loader {
                        id: codeSlot
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        active: root.codeSent
                        visible: active
                        sourceComponent: LmsTextField {
                            objectName: "codeField"
                            label: "کد پیامک"
                            leadingIconName: "sms"
                            inputMethodHints: Qt.ImhDigitsOnly
                            AsciiDigitFormatter.enabled: true
                            Keys.onReturnPressed: root.codeEntered()
                            Keys.onEnterPressed: root.codeEntered()
                            Component.onCompleted: {
                                text = root.codeText
                                cursorPosition = length
                            }
                            onTextChanged: root.codeText = text
                        }
                    }

                    AppErrorText {
                        objectName: "formError"
                        Layout.fillWidth: true
                        visible: root.errorText !== ""
                        message: root.errorText
                    }

                    // Terms of use.
                    Rectangle {
                        objectName: "termsBox"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        implicitHeight: terms.implicitHeight + 28
                        radius: 12
                        color: Qt.rgba(0.07, 0.58, 0.95, 0.06)
                        border.width: 1
                        border.color: Qt.rgba(0.07, 0.58, 0.95, 0.22)

                        ColumnLayout {
                            id: terms
                            anchors.fill: parent
                            anchors.margins: 14
                            spacing: 6
                            Text {
                                Layout.fillWidth: true
                                text: "شرایط استفاده"
                                font.family: LmsTheme.fontFamily
                                font.pixelSize: 14
                                font.weight: Font.Bold
                                color: LmsTheme.primary
                                horizontalAlignment: Text.AlignLeft
                            }
                            Text {
                                Layout.fillWidth: true
                                text: "واگذاری یا دادن شماره موبایل خود به دیگران برای ثبت‌نام ممنوع است. اگر این کار را انجام دهید و محتوا یا پروژه نشت کند، مسئولیت آن بر عهده شماست.\n\nورود یا ثبت‌نام به معنای پذیرش همین شرط است. "
                                font.family: LmsTheme.fontFamily
                                font.pixelSize: 13
                                color: LmsTheme.textDark
                                wrapMode: Text.WordWrap
                                lineHeight: 1.2
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }

                    PrimaryButton {
                        id: submit
                        objectName: "submitButton"
                        Layout.topMargin: 6
                        text: root.actionLabel
                        busy: root.busy
                        onClicked: root.submitted()
                    }
                }
            }
        }
    }
}
