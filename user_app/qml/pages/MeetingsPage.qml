import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    title: "جلسات آنلاین"
    iconName: "video_call"
}
