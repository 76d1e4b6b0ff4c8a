import QtQuick
import Lms.Ui

// An error sentence the student can select and copy.
TextEdit {
    id: root
    property string message: ""
    text: message
    readOnly: true
    selectByMouse: true
    persistentSelection: false
    wrapMode: TextEdit.Wrap
    font: LmsTheme.bodyLarge
    color: LmsTheme.errorColor
    selectionColor: Qt.rgba(0.94, 0.27, 0.27, 0.25)
    selectedTextColor: LmsTheme.errorColor
    horizontalAlignment: TextEdit.AlignLeft
    activeFocusOnPress: true
    activeFocusOnTab: false
    // Announced when it shows, as the page's one sentence for a failure.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
}
