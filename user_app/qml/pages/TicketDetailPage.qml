import QtQuick

PlaceholderPage {
    property var ticketId: 0
    title: "پشتیبانی"
    iconName: "support_agent"
}
