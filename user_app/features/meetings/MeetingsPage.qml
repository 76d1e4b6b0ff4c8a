import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The live meetings scheduled for the student; a card's button opens the
// meeting in the system's browser.
Item {
    id: root
    objectName: "meetingsPage"

    readonly property alias model: pageModel

    MeetingsPageModel {
        id: pageModel
    }

    PageBodyLoading {
        anchors.centerIn: parent
        visible: pageModel.state.loading
    }

    AppErrorText {
        objectName: "meetingsError"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        visible: pageModel.state.hasError
        message: pageModel.state.errorText
    }

    EmptyState {
        objectName: "meetingsEmpty"
        anchors.fill: parent
        visible: pageModel.empty
        iconName: "video_call"
        message: pageModel.emptyText
    }

    ListView {
        objectName: "meetingsList"
        anchors.fill: parent
        visible: pageModel.state.hasValue && !pageModel.empty
        model: pageModel.meetings
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        delegate: LmsCard {
            id: card
            required property var modelData
            required property int index
            width: ListView.view.width
            implicitHeight: content.implicitHeight + 36

            ColumnLayout {
                id: content
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 18
                spacing: 6

                Text {
                    Layout.fillWidth: true
                    text: card.modelData.title
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 16
                    font.weight: Font.ExtraBold
                    color: LmsTheme.textDark
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                }
                Text {
                    Layout.fillWidth: true
                    text: card.modelData.start
                    font: LmsTheme.bodyMedium
                    color: LmsTheme.greyText
                    horizontalAlignment: Text.AlignLeft
                }
                Text {
                    Layout.fillWidth: true
                    visible: card.modelData.hasCourse
                    text: card.modelData.courseTitle
                    font: LmsTheme.labelLarge
                    color: LmsTheme.darkBlue
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                Text {
                    Layout.fillWidth: true
                    visible: card.modelData.description !== ""
                    text: card.modelData.description
                    font: LmsTheme.bodyMedium
                    color: LmsTheme.textDark
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignLeft
                }
                LmsButton {
                    objectName: "joinMeeting"
                    Layout.alignment: Qt.AlignLeft
                    Layout.topMargin: 6
                    text: "ورود به جلسه"
                    iconName: "open_in_new"
                    onClicked: pageModel.join(card.index)
                }
            }
        }
    }
}
