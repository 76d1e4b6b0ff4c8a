import QtQuick
import Lms.Ui

// The catalog's cards, one per course in list order; delegates are made as
// they scroll into view.
ListView {
    id: root
    signal openCourse(var courseId)

    spacing: 12
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    cacheBuffer: 400
    bottomMargin: 8

    // The new rows of a search are laid out at once, while the window waits
    // for its next frame, rather than at the start of that frame.
    Connections {
        target: root.model || null
        ignoreUnknownSignals: true
        function onRowsReplaced() { root.forceLayout() }
    }

    delegate: CatalogCourseCard {
        required courseId
        required title
        required coverUrl
        required purchased
        required metaLine
        required priceLabel
        required actionLabel
        width: ListView.view.width
        onOpen: cid => root.openCourse(cid)
    }
}
