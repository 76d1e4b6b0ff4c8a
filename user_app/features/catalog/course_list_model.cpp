/*
 * Serves a chosen subset of a course list to QML and keeps views in step when that subset changes.
 * setRows compares the incoming courses with those held: different courses reset the model, while
 * equal ones go through _moveTo, which signals just the differences. data then resolves a row
 * through its stored position into the course list, so positions and courses must always be
 * replaced together.
 */
#include "catalog/course_list_model.h"

#include "catalog/course_browse.h"
#include "library/progress_views.h"
#include "text/toman_format.h"

#include <algorithm>

namespace lms {

void CourseListModel::setRows(const QList<Course>& courses, const QList<qsizetype>& rows) {
    const bool sameCourses = courses.constData() == _courses.constData() || courses == _courses;
    if (sameCourses) {
        // An equal list read again is taken over: the next check is a pointer compare.
        _courses = courses;
        // Identical courses and rows end here with no signal at all, rowsReplaced included.
        if (rows == _rows)
            return;
    }
    const int before = count();
    if (!sameCourses) {
        beginResetModel();
        _courses = courses;
        _rows = rows;
        endResetModel();
    } else {
        _moveTo(rows);
    }
    // Sent after the model's own begin/end pairs have closed, so a handler reading count sees the
    // finished rows.
    if (count() != before)
        emit countChanged();
    emit rowsReplaced();
}

void CourseListModel::_moveTo(const QList<qsizetype>& rows) {
    // Both lists ascend through the same courses: one merge finds the runs that
    // leave and the runs that arrive, and rows that stay keep their delegates.
    const QList<qsizetype> old = _rows;
    // i walks the old rows, j the new ones, and at is the place in the live _rows. From 0,2,5 to
    // 0,3,5: 0 stays, 2 is removed at row 1, 3 is inserted at row 1, 5 stays.
    qsizetype i = 0, j = 0;
    int at = 0;
    while (i < old.size() || j < rows.size()) {
        if (i < old.size() && j < rows.size() && old[i] == rows[j]) {
            ++i, ++j, ++at;
            continue;
        }
        if (j == rows.size() || (i < old.size() && old[i] < rows[j])) {
            const qsizetype from = i;
            while (i < old.size() && (j == rows.size() || old[i] < rows[j]))
                ++i;
            const int n = int(i - from);
            beginRemoveRows({}, at, at + n - 1);
            // at does not advance, because the following rows slide up into its place.
            _rows.remove(at, n);
            endRemoveRows();
        } else {
            const qsizetype from = j;
            while (j < rows.size() && (i == old.size() || rows[j] < old[i]))
                ++j;
            const int n = int(j - from);
            beginInsertRows({}, at, at + n - 1);
            // The zeros only make room; the real positions overwrite them before endInsertRows
            // lets views read the new rows.
            _rows.insert(at, n, 0);
            std::copy(rows.begin() + from, rows.begin() + j, _rows.begin() + at);
            endInsertRows();
            at += n;
        }
    }
}

int CourseListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant CourseListModel::data(const QModelIndex& index, int role) const {
    // courseAt indexes without a check of its own, so stale or out-of-range rows must stop here.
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

QHash<int, QByteArray> CourseListModel::roleNames() const {
    return {{CourseIdRole, "courseId"},       {TitleRole, "title"},       {CoverUrlRole, "coverUrl"},
            {PurchasedRole, "purchased"},     {MetaLineRole, "metaLine"}, {PriceLabelRole, "priceLabel"},
            {ActionLabelRole, "actionLabel"}, {SubtitleRole, "subtitle"}, {ProgressRole, "progress"}};
}

} // namespace lms
