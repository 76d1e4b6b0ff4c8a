#pragma once

#include "models/course.h"

#include <QAbstractListModel>
#include <QList>

namespace lms {

// The rows of a course list (catalog cards or library rows): a window of
// positions into a shared course list. Row texts are made when a delegate asks.
class CourseListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        CourseIdRole = Qt::UserRole + 1,
        TitleRole,
        CoverUrlRole,
        PurchasedRole,
        MetaLineRole,
        PriceLabelRole,
        ActionLabelRole,
        SubtitleRole,
        ProgressRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // The rows become `rows` (ascending positions into `courses`). With the same
    // courses only the rows that left or arrived are signalled, so the delegates
    // of rows that stay are kept; another course list resets the model.
    void setRows(const QList<Course>& courses, const QList<qsizetype>& rows);
    int count() const { return int(_rows.size()); }
    const Course& courseAt(int row) const { return _courses[_rows[row]]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    // Once after setRows changed the rows, whichever signals it sent.
    void rowsReplaced();

private:
    void _moveTo(const QList<qsizetype>& rows);

    QList<Course> _courses;
    QList<qsizetype> _rows;
};

} // namespace lms
