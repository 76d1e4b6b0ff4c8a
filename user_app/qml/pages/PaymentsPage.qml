import QtQuick
import Lms.Ui
import Varnel.App

PlaceholderPage {
    title: "پرداخت‌ها و صورت‌حساب"
    iconName: "receipt_long"
}
