import QtQuick

PlaceholderPage {
    title: "فهرست دوره‌ها"
    iconName: "storefront"
}
