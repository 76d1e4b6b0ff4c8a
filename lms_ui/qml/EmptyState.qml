import QtQuick
import Lms.Ui
import QtQuick.Layouts

// A page's empty state: a large outline icon over a centred message.
Item {
    id: root
    property string message: ""
    property string iconName: "inbox"

    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + 64

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 64)
        spacing: 12

        LmsIcon {
            Layout.alignment: Qt.AlignHCenter
            name: root.iconName
            size: 56
            color: LmsTheme.outline
        }
        Text {
            Layout.fillWidth: true
            Layout.maximumWidth: Math.max(0, root.width - 64)
            text: root.message
            font: LmsTheme.titleMedium
            color: LmsTheme.textDark
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
