import QtQuick
import Lms.Ui
import Qt5Compat.GraphicalEffects

// A white rounded card. Flat by default; `shadow` draws the soft shadow some
// surfaces carry as their own decoration.
Item {
    id: root
    property real radius: LmsTheme.card.radius
    property color color: LmsTheme.card.color
    property bool shadow: false
    property real padding: 0
    property alias border: face.border
    default property alias content: body.data

    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding

    RectangularGlow {
        visible: root.shadow
        anchors.fill: face
        anchors.topMargin: 4
        glowRadius: 14
        spread: 0.05
        cornerRadius: root.radius + glowRadius
        color: Qt.rgba(0.06, 0.09, 0.16, 0.07)
    }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: root.radius
        color: root.color
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: root.padding
    }
}
