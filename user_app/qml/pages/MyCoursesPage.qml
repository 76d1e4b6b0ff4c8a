import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    title: "دورههای من"
    iconName: "library_books"
}
