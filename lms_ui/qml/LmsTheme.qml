pragma Singleton
import QtQuick

QtObject {
    readonly property string fontFamily: "Vazirmatn"
    readonly property color pageBackground: "#F4F6FA"
    readonly property color primary: "#2563EB"
}
