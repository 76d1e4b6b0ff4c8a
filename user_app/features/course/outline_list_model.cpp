/*
 * Holds the chapter maps as a flat list for QML, and replaces them either by a full reset or row
 * by row.
 */
#include "course/outline_list_model.h"

namespace lms {

void OutlineListModel::setChapters(const QVariantList& chapters) {
    // A different count resets the model. With five chapters and a bookmark changed in the third,
    // only row 2 is announced.
    if (chapters.size() != _chapters.size()) {
        beginResetModel();
        _chapters = chapters;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        if (chapters[i] == _chapters[i])
            continue;
        _chapters[i] = chapters[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int OutlineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_chapters.size());
}

QVariant OutlineListModel::data(const QModelIndex& index, int role) const {
    // The role number has to match the one in roleNames; other roles and rows past the end give an
    // invalid value.
    if (!index.isValid() || index.row() >= _chapters.size() || role != Qt::UserRole + 1)
        return {};
    return _chapters[index.row()];
}

QHash<int, QByteArray> OutlineListModel::roleNames() const {
    return {{Qt::UserRole + 1, "fasl"}};
}

} // namespace lms
