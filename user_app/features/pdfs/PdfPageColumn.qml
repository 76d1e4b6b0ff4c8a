import QtQuick
import Varnel.App

// Every page of a document in one vertically scrolling column, zoomable and
// pannable. Only the pages in and near the view have items (and pixels).
// `zoom` 1 fits the widest page to the view (at most 900 px wide).
ListView {
    id: column
    objectName: "pdfPageColumn"
    property PdfMemoryDocument document: null
    property real zoom: 1
    // The page at the top of the view, 1-based; 0 before layout.
    property int topPage: 0
    signal userMovedTo(int page)

    readonly property real fitWidth: Math.max(100, Math.min(width - 32, 900))
    readonly property real pixelsPerPoint: document && document.maxPageWidth > 0
                                           ? fitWidth / document.maxPageWidth : 1
    readonly property real scale: pixelsPerPoint * zoom
    readonly property real spacingPx: 12
    property bool _programmatic: false

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    clip: true
    focus: true
    spacing: spacingPx
    topMargin: 16
    bottomMargin: 16
    cacheBuffer: Math.max(0, height)
    reuseItems: true
    keyNavigationEnabled: false
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.HorizontalAndVerticalFlick
    contentWidth: Math.max(width, document ? document.maxPageWidth * scale + 32 : width)
    model: document ? document.pageCount : 0

    delegate: Item {
        id: slot
        required property int index
        readonly property size points: column.document ? column.document.pageSize(index) : Qt.size(595, 842)
        width: column.contentWidth
        height: Math.round(points.height * column.scale)

        Rectangle {
            x: (slot.width - width) / 2
            width: Math.round(slot.points.width * column.scale)
            height: slot.height
            color: "white"
            border.color: "#D9DBE0"
            PdfPageItem {
                objectName: "pdfPage" + slot.index
                anchors.fill: parent
                visibleRect: Qt.rect(column.contentX - slot.x - parent.x, column.contentY - slot.y,
                                     column.width, column.height)
                document: column.document
                page: slot.index
            }
        }
    }

    function _pageAtTop() {
        const i = indexAt(contentX + width / 2, contentY + Math.min(height / 3, 120))
        return i < 0 ? 0 : i + 1
    }

    onContentYChanged: {
        const p = _pageAtTop()
        if (p > 0 && p !== topPage) {
            topPage = p
            if (!_programmatic)
                userMovedTo(p)
        }
    }

    function goToPage(page) {
        _programmatic = true
        positionViewAtIndex(page - 1, ListView.Beginning)
        topPage = page
        _programmatic = false
    }

    // Zoom keeps the point at the centre of the view where it is: its place
    // as a share of the column's length and width (pages grow alike).
    property real _centreY: 0.5
    property real _centreX: 0.5
    function _rememberCentre() {
        _centreY = contentHeight > 0 ? (contentY - originY + height / 2) / contentHeight : 0
        _centreX = contentWidth > 0 ? (contentX - originX + width / 2) / contentWidth : 0.5
    }
    function _restoreCentre() {
        _programmatic = true
        const top = originY - topMargin
        const bottom = originY + contentHeight + bottomMargin - height
        contentY = Math.max(top, Math.min(bottom, originY + _centreY * contentHeight - height / 2))
        contentX = Math.max(originX, Math.min(originX + contentWidth - width, originX + _centreX * contentWidth - width / 2))
        _programmatic = false
    }
    onScaleChanged: if (zoomAnimation.running) _restoreCentre()
    function setZoomAnimated(z) {
        _rememberCentre()
        zoomAnimation.to = z
        zoomAnimation.restart()
    }
    NumberAnimation {
        id: zoomAnimation
        target: column
        property: "zoom"
        duration: 200
        easing.type: Easing.OutCubic
        onFinished: column._restoreCentre()
    }

    WheelHandler {
        acceptedModifiers: Qt.ControlModifier
        onWheel: event => {
            if (event.angleDelta.y > 0) column.zoomInRequested()
            else if (event.angleDelta.y < 0) column.zoomOutRequested()
        }
    }
    signal zoomInRequested()
    signal zoomOutRequested()
}
