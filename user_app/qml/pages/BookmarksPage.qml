import QtQuick

PlaceholderPage {
    title: "نشان‌ها"
    iconName: "bookmark"
}
