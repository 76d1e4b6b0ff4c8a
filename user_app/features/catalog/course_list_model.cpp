/*
 * Presents chosen courses of a list to QML views as flat rows. setRows stores the list with the
 * positions to show, and data resolves a row through them: with positions {0, 3, 7}, row 1 is
 * course 3.
 */
#include "catalog/course_list_model.h"

#include "catalog/course_browse.h"
#include "library/progress_views.h"
#include "text/toman_format.h"

namespace lms {

// Each position must lie inside courses, as courseAt does not check it.
void CourseListModel::setRows(const QList<Course>& courses, const QList<qsizetype>& rows) {
    // QList shares its data: comparing an unchanged list is a pointer check.
    if (rows == _rows && (courses.constData() == _courses.constData() || courses == _courses))
        return;
    const int before = count();
    // List and positions change inside one reset, so a view never reads new positions against the
    // old list.
    beginResetModel();
    _courses = courses;
    _rows = rows;
    endResetModel();
    // Two selections of the same size reset the rows without this signal.
    if (count() != before)
        emit countChanged();
}

int CourseListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : count();
}

QVariant CourseListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Course& c = courseAt(index.row());
    switch (role) {
    case CourseIdRole:
        return c.id;
    case TitleRole:
        return c.title;
    case CoverUrlRole:
        return c.coverUrlText();
    case PurchasedRole:
        return c.hasPurchase;
    case MetaLineRole:
        return catalogMetaLine(c);
    case PriceLabelRole:
        return TomanFormat::labeled(c.priceToman);
    case ActionLabelRole:
        return c.hasPurchase ? QStringLiteral("ادامه یادگیری") : QStringLiteral("خرید این دوره");
    case SubtitleRole:
        return libraryCourseSubtitle(c);
    case ProgressRole:
        return c.progressPercent;
    default:
        return {};
    }
}

// QML delegates bind to these names, so renaming one breaks them.
QHash<int, QByteArray> CourseListModel::roleNames() const {
    return {{CourseIdRole, "courseId"},       {TitleRole, "title"},       {CoverUrlRole, "coverUrl"},
            {PurchasedRole, "purchased"},     {MetaLineRole, "metaLine"}, {PriceLabelRole, "priceLabel"},
            {ActionLabelRole, "actionLabel"}, {SubtitleRole, "subtitle"}, {ProgressRole, "progress"}};
}

} // namespace lms
