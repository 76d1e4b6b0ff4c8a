import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    title: "فهرست دورهها"
    iconName: "storefront"
}
