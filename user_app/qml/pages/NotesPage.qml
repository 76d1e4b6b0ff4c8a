import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    title: "یادداشت‌ها"
    iconName: "sticky_note_2"
}
