import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The course's PDF files under the course card; shown, and loaded, only for a
// purchased course.
LmsCard {
    id: section
    objectName: "coursePdfSection"
    property var courseId: 0
    property bool purchased: false
    readonly property alias model: pdfs

    visible: pdfs.shown
    implicitHeight: visible ? column.implicitHeight + 40 : 0

    CoursePdfSectionModel {
        id: pdfs
        courseId: Number(section.courseId)
        purchased: section.purchased
        onNotice: text => notice.show(text)
    }

    PdfNotice { id: notice }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: section.width - 40
        spacing: 10

        Text {
            Layout.fillWidth: true
            text: pdfs.texts.heading
            font.family: LmsTheme.fontFamily
            font.pixelSize: 17
            font.weight: Font.Bold
            color: LmsTheme.textDark
            horizontalAlignment: Text.AlignLeft
        }
        LmsSpinner {
            objectName: "pdfSectionSpinner"
            Layout.alignment: Qt.AlignHCenter
            visible: pdfs.loading
            size: 26
        }
        AppErrorText {
            objectName: "pdfSectionError"
            Layout.fillWidth: true
            visible: !pdfs.loading && pdfs.errorText !== ""
            message: pdfs.errorText
        }
        Repeater {
            model: pdfs.loading || pdfs.errorText !== "" ? [] : pdfs.documents
            delegate: CoursePdfCard {
                required property var modelData
                Layout.fillWidth: true
                texts: pdfs.texts
                title: modelData.title
                viewOnly: modelData.viewOnly
                downloading: pdfs.downloadingId === modelData.id
                downloadEnabled: pdfs.downloadingId === 0
                onViewClicked: pdfs.openViewer(modelData.id)
                onDownloadClicked: pdfs.download(modelData.id)
            }
        }
    }
}
