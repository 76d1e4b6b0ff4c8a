import QtQuick
import Lms.Ui
import Varnel.App

// The sign-in page (/login): the phone one-time-code form over the page colour.
// Its state lives with the page and is dropped with it.
Rectangle {
    id: root
    objectName: "loginPage"
    color: LmsTheme.pageBackground
    readonly property alias model: model
    readonly property alias form: form

    SignInFormModel {
        id: model
        onFocusRequested: field => Qt.callLater(form.focusField, field)
        // Changes made by the model (digits normalised in place) reach the fields
        // with the caret at the end.
        onPhoneChanged: form.setFieldText("phone", phone)
        onCodeChanged: form.setFieldText("code", code)
        onNameChanged: form.setFieldText("name", name)
        onNationalIdChanged: form.setFieldText("nationalId", nationalId)
    }

    PhoneOtpForm {
        id: form
        anchors.fill: parent
        guidance: model.guidance
        askName: model.askName
        codeSent: model.codeSent
        busy: model.busy
        errorText: model.errorText
        actionLabel: model.actionLabel

        onPhoneTextChanged: model.phone = phoneText
        onCodeTextChanged: model.code = codeText
        onNameTextChanged: model.name = nameText
        onNationalIdTextChanged: model.nationalId = nationalIdText

        onSubmitted: model.submit()
        onPhoneEntered: model.phoneEntered()
        onNameEntered: model.nameEntered()
        onNationalIdEntered: model.nationalIdEntered()
        onCodeEntered: model.codeEntered()
    }

    Component.onCompleted: Qt.callLater(form.focusField, model.initialFocus)
}
