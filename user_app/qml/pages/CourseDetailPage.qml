import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    property var courseId: 0
    property var lessonId: undefined
    property var startSeconds: undefined
    title: "جزئیات دوره"
    iconName: "menu_book"
}
