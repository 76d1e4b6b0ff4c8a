import QtQuick
import Lms.Ui

// A round user picture: the remote avatar when there is an address (keyed by it,
// so a new address never shows the old picture), otherwise the first character
// of the name on a light brand-blue disc.
Item {
    id: root
    property string name: ""
    property string avatarUrl: ""
    property real radius: 22
    readonly property string letter: LmsText.firstGrapheme(name)

    implicitWidth: radius * 2
    implicitHeight: radius * 2

    Loader {
        anchors.fill: parent
        // The address is the picture view's identity: a new one makes a new
        // view. Between the letter and a picture the component's change alone
        // makes it, so that is not done twice.
        property string shownUrl: root.avatarUrl.trim()
        property string madeFor // set by hand: a binding could run before the handler
        sourceComponent: shownUrl !== "" ? pictureView : letterView
        onShownUrlChanged: {
            if (shownUrl !== "" && madeFor !== "") {
                active = false
                active = true
            }
            madeFor = shownUrl
        }
        Component.onCompleted: madeFor = shownUrl
    }

    Component {
        id: pictureView
        OpaqueRemoteImage {
            source: root.avatarUrl
            radius: root.radius
            placeholderColor: LmsTheme.avatarGrey
            fallbackIcon: "person"
            fallbackIconSize: root.radius
        }
    }
    Component {
        id: letterView
        Rectangle {
            radius: root.radius
            color: Qt.rgba(0.07, 0.58, 0.95, 0.15)
            Text {
                anchors.centerIn: parent
                text: root.letter
                font.family: LmsTheme.fontFamily
                font.pixelSize: Math.round(root.radius * 0.85)
                font.weight: Font.Bold
                color: LmsTheme.darkBlue
            }
        }
    }
}
