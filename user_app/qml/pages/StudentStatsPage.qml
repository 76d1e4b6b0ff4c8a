import QtQuick

PlaceholderPage {
    title: "عملکرد من"
    iconName: "insert_chart"
}
