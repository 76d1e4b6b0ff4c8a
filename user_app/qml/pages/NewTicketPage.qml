import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    title: "پشتیبانی"
    iconName: "support_agent"
}
