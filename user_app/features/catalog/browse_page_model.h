#pragma once

#include "catalog/course_browse.h"
#include "catalog/course_list_model.h"
#include "providers.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace lms {

class AppRouter;
class ShellProviders;

// What a browsing page shows of a course list entry, filtered by a browse
// filter and the shell's search text. Filter and query changes re-filter the
// list already in memory; nothing is requested. Created from QML it takes its
// entry from the engine's container when the component begins.
class BrowsePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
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
    BrowsePageModel(QList<CourseBrowseFilter> filters, QObject* parent);
    ~BrowsePageModel() override;

    // Shows the container's entry for this page and starts watching it.
    void bind(Providers& providers);
    void classBegin() override;
    void componentComplete() override {}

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
    virtual CourseListEntry* entryOf(Providers& providers) const = 0;
    CourseListEntry* entry() const { return _entry; }
    ShellProviders* shell() const { return _shell; }
    void refilter();

private:
    void _listChanged();

    QPointer<CourseListEntry> _entry;
    QPointer<ShellProviders> _shell;
    QPointer<AppRouter> _router;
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
    explicit CatalogPageModel(Providers& providers, QObject* parent = nullptr);
    QString errorText() const override;
    // The filter goes back to all once per visit, after the page is first drawn.
    Q_INVOKABLE void resetFilter() { setFilter(int(CourseBrowseFilter::all)); }

protected:
    int storedFilter() const override;
    void storeFilter(int filter) override;
    CourseListEntry* entryOf(Providers& providers) const override { return providers.catalogProvider(); }
};

} // namespace lms
