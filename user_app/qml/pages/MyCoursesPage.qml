import QtQuick

PlaceholderPage {
    title: "دوره‌های من"
    iconName: "library_books"
}
