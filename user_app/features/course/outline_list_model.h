#pragma once

#include <QAbstractListModel>
#include <QVariantList>

namespace lms {

// The chapters of the outline, one map each (role "fasl"). A new outline with
// as many chapters updates the rows in place, so the page keeps its scroll.
class OutlineListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setChapters(const QVariantList& chapters);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVariantList _chapters;
};

} // namespace lms
