import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The student's own courses with their progress: shown from the disk copy at
// once, refreshed behind; pull the list down (or press refresh) to reload.
Item {
    id: root
    objectName: "myCoursesPage"

    readonly property alias model: pageModel

    MyCoursesPageModel {
        id: pageModel
    }

    PageBodyLoading {
        anchors.centerIn: parent
        visible: pageModel.loading
    }

    AppErrorText {
        objectName: "libraryError"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        visible: pageModel.hasError
        message: pageModel.errorText
    }

    EmptyState {
        objectName: "libraryOwnsNothing"
        anchors.fill: parent
        visible: pageModel.ownsNothing
        iconName: "storefront"
        message: "هنوز دوره‌ای نخریده‌اید."
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        visible: pageModel.hasData && !pageModel.ownsNothing

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            BrowseFilterBar {
                objectName: "libraryFilters"
                Layout.fillWidth: true
                options: pageModel.filterOptions
                selected: pageModel.filter
                onChosen: value => pageModel.filter = value
            }
            LmsIconButton {
                objectName: "libraryRefresh"
                iconName: "refresh"
                toolTip: "بارگذاری دوباره"
                enabled: !pageModel.refreshing
                onClicked: pageModel.refresh()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "libraryList"
                anchors.fill: parent
                visible: pageModel.resultCount > 0
                model: pageModel.courses
                spacing: 10
                clip: true
                reuseItems: true
                // Always scrollable, so pulling down past the top refreshes.
                boundsBehavior: Flickable.DragOverBounds
                flickableDirection: Flickable.VerticalFlick
                readonly property real pull: Math.max(0, originY - contentY)
                onDragEnded: if (pull > 48) pageModel.refresh()

                delegate: CourseListRow {
                    required property var courseId
                    required title
                    required subtitle
                    required coverUrl
                    required purchased
                    required progress
                    width: ListView.view.width
                    onTapped: pageModel.open(courseId)
                }
            }
            // How far the list is pulled: the refresh mark turns and darkens.
            LmsIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.min(list.pull, 48) / 2 - 12
                visible: list.pull > 2
                opacity: Math.min(1, list.pull / 48)
                rotation: list.pull * 5
                name: "refresh"
                size: 24
                color: list.pull > 48 ? LmsTheme.primary : LmsTheme.greyText
            }
            EmptyState {
                objectName: "libraryEmpty"
                anchors.fill: parent
                visible: pageModel.resultCount === 0
                iconName: pageModel.emptyIcon
                message: pageModel.emptyText
            }
        }
    }
}
