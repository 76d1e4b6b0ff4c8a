import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    title: "نشان‌ها"
    iconName: "bookmark"
}
