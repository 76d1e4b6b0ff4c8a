import QtQuick
import Lms.Ui

// The keyboard focus ring around its parent: outside the parent's box, with
// the parent's corner radius plus the gap. Not part of the accessibility tree.
Rectangle {
    property bool shown: parent ? parent.activeFocus : false
    property real targetRadius: parent && parent.radius !== undefined ? parent.radius : 0
    property bool onDark: false

    anchors.fill: parent
    anchors.margins: -(LmsTheme.focusRingGap + LmsTheme.focusRingWidth)
    radius: targetRadius > 0 ? targetRadius + LmsTheme.focusRingGap + LmsTheme.focusRingWidth : 0
    color: "transparent"
    border.width: LmsTheme.focusRingWidth
    border.color: onDark ? LmsTheme.focusRingOnDark : LmsTheme.focusRing
    visible: shown
    enabled: false
    z: 1000
    Accessible.ignored: true
}
