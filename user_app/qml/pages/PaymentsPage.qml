import QtQuick

PlaceholderPage {
    title: "پرداخت‌ها و صورتحساب"
    iconName: "receipt_long"
}
