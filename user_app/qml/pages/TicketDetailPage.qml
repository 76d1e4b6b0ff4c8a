import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    property var ticketId: 0
    title: "پشتیبانی"
    iconName: "support_agent"
}
