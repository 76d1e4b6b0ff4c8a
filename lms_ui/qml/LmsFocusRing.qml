import QtQuick
import Lms.Ui

// The keyboard focus ring around its parent: outside the parent's box, with
// the parent's corner radius plus the gap. Full-width rows of a clipped list
// draw it just inside their edge (`inside`), where the clip cannot cut it.
// Not part of the accessibility tree.
Rectangle {
    id: ring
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
    onShownChanged: if (shown) { Qt.callLater(_reveal); _revealAfterPolish = true }

    // Layouts place their children when the window polishes, just before it
    // draws: focus that arrives with a layout change would be revealed at the
    // old places, so the reveal runs once more after the next polish.
    property bool _revealAfterPolish: false
    Connections {
        target: ring._revealAfterPolish ? ring.Window.window : null
        function onAfterAnimating() {
            ring._revealAfterPolish = false
            if (ring.shown)
                ring._reveal()
        }
    }

    // Keyboard focus may land below the fold: every scrolling ancestor moves
    // just enough to show the focused control with a little room around it.
    function _reveal() {
        const target = parent
        if (!target || !target.visible)
            return
        const room = 16
        for (let p = target.parent; p; p = p.parent) {
            if (p.contentItem === undefined || p.contentY === undefined || p.originY === undefined)
                continue
            if (p.contentHeight > p.height) {
                const top = target.mapToItem(p.contentItem, 0, 0).y
                const bottom = top + target.height
                const first = p.originY
                const last = p.originY + p.contentHeight - p.height
                if (top - room < p.contentY)
                    p.contentY = Math.max(first, top - room)
                else if (bottom + room > p.contentY + p.height)
                    p.contentY = Math.min(last, bottom + room - p.height)
            }
            if (p.contentWidth > p.width) {
                const left = target.mapToItem(p.contentItem, 0, 0).x
                const right = left + target.width
                const firstX = p.originX
                const lastX = p.originX + p.contentWidth - p.width
                if (left - room < p.contentX)
                    p.contentX = Math.max(firstX, left - room)
                else if (right + room > p.contentX + p.width)
                    p.contentX = Math.min(lastX, right + room - p.width)
            }
        }
    }
    z: 1000
    Accessible.ignored: true
}
