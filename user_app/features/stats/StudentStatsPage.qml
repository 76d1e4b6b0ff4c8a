import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The student's own study statistics: four figures, watch time per day over
// the last thirty days and one bar per course. Loaded anew on every visit.
Item {
    id: root
    objectName: "statsPage"

    readonly property alias model: pageModel

    StatsPageModel {
        id: pageModel
    }

    function toneColor(tone) {
        switch (tone) {
        case StatsPageModel.Green: return LmsTheme.success
        case StatsPageModel.DarkBlue: return LmsTheme.darkBlue
        case StatsPageModel.Amber: return LmsTheme.amber
        default: return LmsTheme.primary
        }
    }

    PageBodyLoading {
        anchors.centerIn: parent
        visible: pageModel.state.loading
    }

    AppErrorText {
        objectName: "statsError"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        visible: pageModel.state.hasError
        message: pageModel.state.errorText
    }

    Flickable {
        anchors.fill: parent
        visible: pageModel.state.hasValue
        contentWidth: width
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 16

            Flow {
                objectName: "figureCards"
                Layout.fillWidth: true
                spacing: 12
                Repeater {
                    model: pageModel.figures
                    delegate: LmsCard {
                        id: figure
                        required property var modelData
                        readonly property color tone: root.toneColor(modelData.tone)
                        width: 260
                        height: 92
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 16
                            spacing: 14
                            Rectangle {
                                Layout.preferredWidth: 48
                                Layout.preferredHeight: 48
                                radius: 24
                                color: Qt.rgba(figure.tone.r, figure.tone.g, figure.tone.b, 0.14)
                                LmsIcon {
                                    anchors.centerIn: parent
                                    name: figure.modelData.icon
                                    size: 24
                                    color: figure.tone
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    Layout.fillWidth: true
                                    text: figure.modelData.label
                                    font: LmsTheme.bodySmall
                                    color: LmsTheme.greyText
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: figure.modelData.value
                                    font.family: LmsTheme.fontFamily
                                    font.pixelSize: 22
                                    font.weight: Font.Bold
                                    color: LmsTheme.textDark
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                }
                            }
                        }
                    }
                }
            }

            AnalyticsDayChart {
                Layout.fillWidth: true
                days: pageModel.days
            }

            LmsCard {
                Layout.fillWidth: true
                implicitHeight: section.implicitHeight + 40
                ColumnLayout {
                    id: section
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 20
                    spacing: 16
                    Text {
                        Layout.fillWidth: true
                        text: "پیشرفت در هر دوره"
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: LmsTheme.textDark
                        horizontalAlignment: Text.AlignLeft
                    }
                    Repeater {
                        model: pageModel.courses
                        delegate: AnalyticsBarRow {
                            required property var modelData
                            Layout.fillWidth: true
                            row: modelData
                        }
                    }
                    Text {
                        objectName: "statsNoCourses"
                        Layout.fillWidth: true
                        visible: pageModel.courses.length === 0
                        text: pageModel.noCoursesText
                        font: LmsTheme.bodyMedium
                        color: LmsTheme.greyText
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
        }
    }
}
