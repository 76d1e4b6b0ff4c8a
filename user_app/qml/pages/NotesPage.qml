import QtQuick

PlaceholderPage {
    title: "یادداشت‌ها"
    iconName: "sticky_note_2"
}
