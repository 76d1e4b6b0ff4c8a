import QtQuick

PlaceholderPage {
    title: "جلسات آنلاین"
    iconName: "video_call"
}
