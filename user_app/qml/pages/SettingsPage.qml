import QtQuick

PlaceholderPage {
    title: "تنظیمات"
    iconName: "settings"
}
