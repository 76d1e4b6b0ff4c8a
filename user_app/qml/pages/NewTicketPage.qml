import QtQuick

PlaceholderPage {
    title: "پشتیبانی"
    iconName: "support_agent"
}
