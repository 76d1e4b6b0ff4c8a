import QtQuick
import QtQuick.Layouts
import Lms.Ui

// One document: lock or PDF icon, title, what may be done with it, and the
// view and download buttons at its end.
Rectangle {
    id: card
    property string title: ""
    property bool viewOnly: false
    property bool downloading: false
    property bool downloadEnabled: true
    property var texts: ({})
    signal viewClicked()
    signal downloadClicked()

    implicitHeight: row.implicitHeight + 24
    radius: 14
    color: LmsTheme.summaryFill
    border.color: LmsTheme.divider

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12

        LmsIcon {
            objectName: card.viewOnly ? "pdfLockIcon" : "pdfFileIcon"
            name: card.viewOnly ? "lock" : "picture_as_pdf"
            size: 26
            color: card.viewOnly ? LmsTheme.amber : LmsTheme.errorRed
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: card.title
                font: LmsTheme.titleSmall
                color: LmsTheme.textDark
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                Layout.fillWidth: true
                text: card.viewOnly ? card.texts.viewOnly : card.texts.downloadable
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
        LmsIconButton {
            objectName: "pdfView"
            iconName: "visibility"
            iconColor: LmsTheme.primary
            toolTip: card.texts.viewTip
            onClicked: card.viewClicked()
        }
        Item {
            visible: !card.viewOnly
            implicitWidth: downloadButton.implicitWidth
            implicitHeight: downloadButton.implicitHeight
            LmsIconButton {
                id: downloadButton
                objectName: "pdfDownload"
                visible: !card.downloading
                enabled: card.downloadEnabled
                iconName: "download"
                iconColor: LmsTheme.primary
                toolTip: card.texts.downloadTip
                onClicked: card.downloadClicked()
            }
            LmsSpinner {
                anchors.centerIn: parent
                visible: card.downloading
                size: 20
                strokeWidth: 2
            }
        }
    }
}
