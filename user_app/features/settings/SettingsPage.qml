import QtQuick
import QtQuick.Layouts
import Lms.Ui
import Varnel.App

// The student's profile: picture, name, mobile number, payments and sign out.
Item {
    id: root
    objectName: "settingsPage"

    readonly property alias model: pageModel

    SettingsPageModel {
        id: pageModel
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: Math.min(parent.width - 32, 480)
            anchors.horizontalCenter: parent.horizontalCenter
            y: 24
            spacing: 12

            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: avatar.implicitWidth
                implicitHeight: avatar.implicitHeight
                opacity: pageModel.busy ? 0.6 : 1
                // The text button below does the same for the keyboard and screen readers.
                Accessible.ignored: true

                LmsAvatar {
                    id: avatar
                    objectName: "settingsAvatar"
                    radius: 48
                    name: pageModel.userName !== "" ? pageModel.userName : "Varnel LMS"
                    avatarUrl: pageModel.avatarUrl
                }
                LmsSpinner {
                    anchors.centerIn: parent
                    visible: pageModel.uploading
                    size: 32
                }
                HoverHandler { cursorShape: pageModel.busy ? Qt.ArrowCursor : Qt.PointingHandCursor }
                TapHandler {
                    enabled: !pageModel.busy
                    onTapped: pageModel.startChangePicture()
                }
            }

            LmsTextButton {
                objectName: "settingsChangePicture"
                Layout.alignment: Qt.AlignHCenter
                text: "تغییر تصویر پروفایل"
                enabled: !pageModel.busy
                onClicked: pageModel.startChangePicture()
            }

            Text {
                Layout.fillWidth: true
                text: "برای بارگذاری تصویر پروفایل کلیک کنید"
                font: LmsTheme.bodySmall
                color: LmsTheme.greyText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            LmsTextField {
                id: nameField
                objectName: "settingsName"
                Layout.fillWidth: true
                Layout.topMargin: 12
                label: "نام"
                text: pageModel.nameText
                onTextEdited: pageModel.nameText = text
                onAccepted: pageModel.startSaveName()
                // The page's one field takes the focus when it opens.
                Component.onCompleted: forceActiveFocus()
                Connections {
                    target: pageModel
                    function onNameTextChanged() {
                        if (nameField.text !== pageModel.nameText)
                            nameField.text = pageModel.nameText
                    }
                }
            }

            Text {
                objectName: "settingsMobile"
                Layout.fillWidth: true
                text: pageModel.mobile
                font: LmsTheme.bodyMedium
                color: LmsTheme.greyText
                horizontalAlignment: Text.AlignLeft
            }

            AppErrorText {
                objectName: "settingsError"
                Layout.fillWidth: true
                visible: pageModel.hasError
                message: pageModel.errorText
            }

            PrimaryButton {
                objectName: "settingsSaveName"
                Layout.topMargin: 4
                text: "ذخیره نام"
                busy: pageModel.busy
                handler: () => pageModel.startSaveName()
            }

            OutlinedActionButton {
                objectName: "settingsPayments"
                Layout.topMargin: 8
                iconName: "receipt_long"
                text: "پرداخت‌ها و صورت‌حساب"
                onClicked: pageModel.openPayments()
            }

            OutlinedActionButton {
                objectName: "settingsLogout"
                iconName: "logout"
                text: "خروج"
                onClicked: pageModel.logout()
            }
        }
    }
}
