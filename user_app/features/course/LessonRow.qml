import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lms.Ui
import Varnel.App

// One lesson of the outline: thumbnail, title and subtitle, bookmark and
// status mark; only a playable lesson opens. Its description folds out below,
// and an instalment lock offers the way to the payments page.
ColumnLayout {
    id: root
    property var lesson: ({})
    property bool bookmarkBusy: false
    signal openLesson(var lessonId)
    signal toggleBookmark(var lessonId)
    signal openPayments()

    readonly property bool playable: lesson.playable === true
    property bool expanded: false
    spacing: 4

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: row.implicitHeight + 16
        radius: 12
        color: root.playable && hover.hovered ? LmsTheme.lessonRowHover : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: root.lesson.title || ""
        Accessible.description: (root.lesson.subtitle || "") + (root.playable ? "" : "، قفل")
        Accessible.onPressAction: if (root.playable) root.openLesson(root.lesson.id)
        activeFocusOnTab: true
        Keys.onReturnPressed: if (root.playable) root.openLesson(root.lesson.id)
        Keys.onEnterPressed: if (root.playable) root.openLesson(root.lesson.id)
        Keys.onSpacePressed: if (root.playable) root.openLesson(root.lesson.id)
        Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        LmsFocusRing { inside: true }

        HoverHandler { id: hover; enabled: root.playable; cursorShape: Qt.PointingHandCursor }
        TapHandler { enabled: root.playable; onTapped: root.openLesson(root.lesson.id) }

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 12

            Item {
                implicitWidth: 96
                implicitHeight: 54
                LessonThumbFrame {
                    anchors.fill: parent
                    coverUrl: root.lesson.coverUrl || ""
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: root.playable ? LmsTheme.primary : LmsTheme.lockedFill
                        Text {
                            anchors.centerIn: parent
                            text: root.lesson.sortOrder !== undefined ? String(root.lesson.sortOrder) : ""
                            font.family: LmsTheme.fontFamily
                            font.pixelSize: 18
                            font.weight: Font.Bold
                            color: root.playable ? LmsTheme.textOnPrimary : LmsTheme.greyText
                        }
                    }
                }
                // Done: a check in the top-left corner.
                Rectangle {
                    visible: root.lesson.completed === true
                    x: 4
                    y: 4
                    width: 20
                    height: 20
                    radius: 10
                    color: LmsTheme.surface
                    LmsIcon {
                        anchors.centerIn: parent
                        name: "check_circle"
                        filled: true
                        size: 20
                        color: LmsTheme.success
                    }
                }
                // Watched so far, along the bottom edge.
                Rectangle {
                    visible: root.lesson.showProgress === true
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    anchors.bottomMargin: 4
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.7)
                    CourseProgressBar {
                        anchors.fill: parent
                        barHeight: 4
                        color: "transparent"
                        percent: root.lesson.progressPercent || 0
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: root.lesson.title || ""
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: root.lesson.completed === true ? LmsTheme.greyText
                         : root.playable ? LmsTheme.textDark : Qt.rgba(0.11, 0.11, 0.13, 0.6)
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                Text {
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: root.lesson.subtitle || ""
                    font: LmsTheme.bodySmall
                    color: LmsTheme.greyText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                }
            }

            LmsIconButton {
                objectName: "lessonBookmark"
                iconName: "bookmark"
                filled: root.lesson.bookmarked === true
                iconColor: root.lesson.bookmarked === true ? LmsTheme.primary : LmsTheme.greyText
                iconSize: 22
                toolTip: "نشان‌گذاری جلسه"
                enabled: !root.bookmarkBusy
                onClicked: root.toggleBookmark(root.lesson.id)
            }
            LessonProgressTrailing {
                kind: root.lesson.trailing || "play"
                percentLabel: root.lesson.percentLabel || ""
            }
        }
    }

    // Description, folded until asked for.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 116
        Layout.rightMargin: 8
        visible: (root.lesson.description || "") !== ""
        spacing: 4

        Row {
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "توضیحات"
                font: LmsTheme.labelMedium
                color: LmsTheme.primary
            }
            LmsIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.expanded ? "keyboard_arrow_up" : "keyboard_arrow_down"
                size: 18
                color: LmsTheme.primary
            }
            Accessible.role: Accessible.Button
            Accessible.name: "توضیحات"
            Accessible.checkable: true
            Accessible.checked: root.expanded
            Accessible.onPressAction: root.expanded = !root.expanded
            activeFocusOnTab: true
            Keys.onReturnPressed: root.expanded = !root.expanded
            Keys.onEnterPressed: root.expanded = !root.expanded
            Keys.onSpacePressed: root.expanded = !root.expanded
            LmsFocusRing {}
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: root.expanded = !root.expanded }
        }
        HtmlDescription {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            visible: root.expanded
            text: root.expanded ? (root.lesson.description || "") : ""
            color: LmsTheme.greyText
            font: LmsTheme.bodyMedium
        }
    }

    T.Button {
        id: payments
        objectName: "paymentsButton"
        Layout.leftMargin: 116
        Layout.alignment: Qt.AlignLeft
        visible: root.lesson.instalmentLocked === true
        leftPadding: 14
        rightPadding: 14
        topPadding: 8
        bottomPadding: 8
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: Math.max(38, implicitContentHeight + topPadding + bottomPadding)
        Layout.topMargin: 2
        Layout.bottomMargin: 6
        text: "رفتن به پرداخت‌ها و صورت‌حساب"
        onClicked: root.openPayments()
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        LmsFocusRing { shown: payments.visualFocus; targetRadius: 12 }
        contentItem: Row {
            spacing: 8
            LmsIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "payments"
                size: 18
                color: LmsTheme.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: payments.text
                font: LmsTheme.labelLarge
                color: LmsTheme.primary
            }
        }
        background: Rectangle {
            radius: 12
            color: payments.down ? Qt.rgba(0.07, 0.58, 0.95, 0.12)
                 : payments.hovered ? Qt.rgba(0.07, 0.58, 0.95, 0.06) : "transparent"
            border.width: 1
            border.color: LmsTheme.primary
        }
    }
}
