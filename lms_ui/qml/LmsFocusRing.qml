import QtQuick
import Lms.Ui

// The keyboard focus ring around its parent: outside the parent's box, with
// the parent's corner radius plus the gap. Full-width rows of a clipped list
// draw it just inside their edge (`inside`), where the clip cannot cut it.
// Not part of the accessibility tree.
Rectangle {
    property bool shown: parent ? parent.activeFocus : false
    property real targetRadius: parent && parent.radius !== undefined ? parent.radius : 0
    property bool onDark: false
    property bool inside: false
    readonly property real _out: inside ? -1 : LmsTheme.focusRingGap + LmsTheme.focusRingWidth

    anchors.fill: parent
    anchors.margins: -_out
    radius: targetRadius > 0 ? Math.max(0, targetRadius + _out) : 0
    color: "transparent"
    border.width: LmsTheme.focusRingWidth
    border.color: onDark ? LmsTheme.focusRingOnDark : LmsTheme.focusRing
    visible: shown
    enabled: false
    z: 1000
    Accessible.ignored: true
}
