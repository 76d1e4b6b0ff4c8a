import QtQuick
import QtQuick.Layouts
import Lms.Ui

// One instalment: amount and state, due and paid lines, and what can be done
// with it now. Its buttons wait while its own request runs.
Rectangle {
    id: root
    property var row: ({})
    property bool busy: false
    property color toneColor: LmsTheme.greyText
    signal payGateway()
    signal paySheba()
    signal extend()

    objectName: "installmentRow"
    radius: 12
    color: row.overdue ? Qt.rgba(0.81, 0.13, 0.18, 0.06) : Qt.rgba(0.07, 0.58, 0.95, 0.05)
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: root.row.title || ""
                font.family: LmsTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                color: LmsTheme.textDark
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                objectName: "installmentState"
                text: root.row.stateText || ""
                font: LmsTheme.labelLarge
                color: root.toneColor
            }
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.row.dueLine || ""
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            font.weight: root.row.overdue ? Font.Bold : Font.Normal
            color: root.row.overdue ? LmsTheme.errorRed : LmsTheme.greyText
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.row.paidLine || ""
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.row.authorityLine || ""
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: root.row.extended === true
            text: "مهلت ۵ روزه استفاده شده"
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: root.row.awaitingReview === true
            text: "اطلاعات واریز شبا ثبت شده و منتظر تأیید مدیر است."
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Bold
            color: LmsTheme.ownedBadgeText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: root.row.noMethod === true
            text: "روش پرداختی فعال نیست."
            font: LmsTheme.bodySmall
            color: LmsTheme.errorRed
            horizontalAlignment: Text.AlignLeft
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            visible: root.row.canPay === true || root.row.canExtend === true
            LmsButton {
                objectName: "payInstallmentGateway"
                visible: (root.row.gatewayLabel || "") !== ""
                text: root.row.gatewayLabel || ""
                busy: root.busy
                onClicked: root.payGateway()
            }
            LmsOutlinedButton {
                objectName: "payInstallmentSheba"
                visible: (root.row.shebaLabel || "") !== ""
                text: root.row.shebaLabel || ""
                enabled: !root.busy
                onClicked: root.paySheba()
            }
            LmsOutlinedButton {
                objectName: "extendInstallment"
                visible: root.row.canExtend === true
                text: "۵ روز مهلت"
                enabled: !root.busy
                onClicked: root.extend()
            }
        }
    }
}
