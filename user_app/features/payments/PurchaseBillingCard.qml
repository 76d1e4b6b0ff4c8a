import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// One purchase: what was bought, how and when it was paid, and its instalments.
LmsCard {
    id: root
    property var card: ({})
    property var busyIds: []
    signal payGateway(var installmentId)
    signal paySheba(var installmentId, string title)
    signal extend(var installmentId)

    // Tones of PaymentsPageModel's cards: 0 paid, 1 pending, 2 failed, 3 neutral.
    function toneColor(tone) {
        return tone === 0 ? LmsTheme.paidText : tone === 2 ? LmsTheme.errorRed
             : tone === 1 ? LmsTheme.ownedBadgeText : LmsTheme.greyText
    }

    objectName: "billingCard"
    implicitHeight: column.implicitHeight + 40

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: root.card.title || ""
                font.family: LmsTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Bold
                color: LmsTheme.textDark
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Rectangle {
                objectName: "statusPill"
                radius: height / 2
                implicitHeight: pill.implicitHeight + 8
                implicitWidth: pill.implicitWidth + 20
                color: Qt.rgba(toneBase.r, toneBase.g, toneBase.b, 0.12)
                readonly property color toneBase: root.toneColor(root.card.statusTone)
                Text {
                    id: pill
                    anchors.centerIn: parent
                    text: root.card.statusLabel || ""
                    font: LmsTheme.labelMedium
                    color: parent.toneBase
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: root.card.totalsLine || ""
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.card.paidLine || ""
            font: LmsTheme.bodyMedium
            color: LmsTheme.textDark
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.card.dateLines || ""
            font: LmsTheme.bodySmall
            color: LmsTheme.greyText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            objectName: "overdueWarning"
            Layout.fillWidth: true
            visible: root.card.overdueWarning === true
            text: "قسط سررسید‌شده دارید؛ دسترسی به دوره تا تسویه قفل است."
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            color: LmsTheme.errorRed
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            Layout.fillWidth: true
            visible: root.card.noInstallmentSystem === true
            text: "زمان خرید، سیستم اقساط فعال نبود؛ این خرید به‌صورت یکجا ثبت شده است."
            font: LmsTheme.bodySmall
            color: LmsTheme.ownedBadgeText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            visible: (root.card.installments || []).length > 0
            text: "اقساط"
            font: LmsTheme.titleSmall
            color: LmsTheme.textDark
        }
        Repeater {
            model: root.card.installments || []
            delegate: InstallmentRow {
                required property var modelData
                Layout.fillWidth: true
                row: modelData
                busy: root.busyIds.indexOf(modelData.id) >= 0
                toneColor: root.toneColor(modelData.stateTone)
                onPayGateway: root.payGateway(modelData.id)
                onPaySheba: root.paySheba(modelData.id, modelData.shebaTitle)
                onExtend: root.extend(modelData.id)
            }
        }
    }
}
