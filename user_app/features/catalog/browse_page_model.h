#pragma once

#include "catalog/course_browse.h"
#include "catalog/course_list_entry.h"
#include "catalog/course_list_model.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace lms {

class ShellProviders;

// What a browsing page shows of a course list entry, filtered by a browse
// filter and the shell's search text. Filter and query changes re-filter the
// list already in memory; nothing is requested.
class BrowsePageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
    Q_PROPERTY(CourseListModel* courses READ courses CONSTANT)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY changed)
    Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QVariantList filterOptions READ filterOptions CONSTANT)

public:
    BrowsePageModel(CourseListEntry* entry, QList<CourseBrowseFilter> filters, QObject* parent);
    ~BrowsePageModel() override;

    bool loading() const;
    bool hasError() const;
    virtual QString errorText() const = 0;
    bool hasData() const;
    CourseListModel* courses() { return &_rows; }
    int resultCount() const { return _rows.count(); }
    QString emptyText() const;
    QString emptyIcon() const;
    int filter() const;
    void setFilter(int filter);
    QVariantList filterOptions() const { return CourseBrowse::chipOptions(_filters); }
    QString query() const;

    // Opens the course page of a course.
    Q_INVOKABLE void open(qint64 courseId);

signals:
    void changed();

protected:
    virtual int storedFilter() const = 0;
    virtual void storeFilter(int filter) = 0;
    CourseListEntry* entry() const { return _entry; }
    ShellProviders* shell() const { return _shell; }
    void refilter();

private:
    QPointer<CourseListEntry> _entry;
    QPointer<ShellProviders> _shell;
    QList<CourseBrowseFilter> _filters;
    CourseListModel _rows;
    BrowseIndex _index;
    bool _indexed = false;
    // Prepares the search texts in slices after a new list arrived.
    QTimer _indexer;
};

// The catalog page: every course, five filter chips.
class CatalogPageModel : public BrowsePageModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CatalogPageModel(QObject* parent = nullptr);
    QString errorText() const override;
    // The filter goes back to all once per visit, after the page is first drawn.
    Q_INVOKABLE void resetFilter() { setFilter(int(CourseBrowseFilter::all)); }

protected:
    int storedFilter() const override;
    void storeFilter(int filter) override;
};

} // namespace lms
