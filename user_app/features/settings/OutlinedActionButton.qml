import QtQuick
import Lms.Ui
import QtQuick.Layouts

// A full-width secondary action: outlined, brand-blue label with an icon.
LmsOutlinedButton {
    Layout.fillWidth: true
}
