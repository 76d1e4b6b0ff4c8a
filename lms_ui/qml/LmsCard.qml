import QtQuick
import Lms.Ui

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

    // Faint rings fading outwards instead of a blur: a soft 18 px falloff,
    // without a shader compiler for the first page.
    CardShadow {
        visible: root.shadow
        anchors.fill: face
        anchors.topMargin: 4
        radius: root.radius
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
