import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    title: "تنظیمات"
    iconName: "settings"
}
