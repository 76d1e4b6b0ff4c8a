import QtQuick
import Lms.Ui

// A title-bar button showing an icon, or a short glyph when the icon set has
// none (the zoom-out minus).
LmsIconButton {
    id: control
    property string glyph: ""
    iconSize: 22

    Text {
        anchors.centerIn: parent
        visible: control.glyph !== ""
        text: control.glyph
        font.family: LmsTheme.fontFamily
        font.pixelSize: 26
        font.weight: Font.Normal
        color: control.enabled ? control.iconColor : Qt.rgba(0.11, 0.11, 0.13, 0.38)
    }
}
