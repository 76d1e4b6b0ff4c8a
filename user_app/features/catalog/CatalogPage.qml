import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// Every course as a card, narrowed by the filter chips and the shell's search
// text. The filter starts at "all" on every visit.
Item {
    id: root
    objectName: "catalogPage"

    readonly property alias model: pageModel

    CatalogPageModel {
        id: pageModel
    }

    // Once per visit, right after the first frame of the page.
    Component.onCompleted: Qt.callLater(pageModel.resetFilter)

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        BrowseFilterBar {
            objectName: "catalogFilters"
            Layout.fillWidth: true
            options: pageModel.filterOptions
            selected: pageModel.filter
            onChosen: value => pageModel.filter = value
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            PageBodyLoading {
                anchors.centerIn: parent
                visible: pageModel.loading
            }
            AppErrorText {
                objectName: "catalogError"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                visible: pageModel.hasError
                message: pageModel.errorText
            }
            CourseShowcase {
                objectName: "courseShowcase"
                anchors.fill: parent
                visible: pageModel.hasData && pageModel.resultCount > 0
                model: pageModel.courses
                onOpenCourse: cid => pageModel.open(cid)
            }
            EmptyState {
                objectName: "catalogEmpty"
                anchors.fill: parent
                visible: pageModel.hasData && pageModel.resultCount === 0
                // Hidden, it does not follow the search: a keystroke lays out no text nobody sees.
                iconName: visible ? pageModel.emptyIcon : ""
                message: visible ? pageModel.emptyText : ""
            }
        }
    }
}
