import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    title: "عملکرد من"
    iconName: "insert_chart"
}
