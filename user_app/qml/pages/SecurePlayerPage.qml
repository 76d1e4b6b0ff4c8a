import QtQuick
import Lms.Ui
import Varnel.App

// Stand-in until the player page is built.
Rectangle {
    id: root
    property int courseId: 0
    property int lessonId: 0
    property var faslId: null
    property int nextLessonId: 0
    property int seekSeconds: -1
    property var course: null
    property var onCompleted: null
    property var onNextLesson: null
    color: "#111"
    LmsIconButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        iconName: "arrow_forward"
        onClicked: FullPages.pop()
    }
}
