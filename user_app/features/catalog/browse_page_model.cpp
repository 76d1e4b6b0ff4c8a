#include "catalog/browse_page_model.h"

#include "app_router.h"
#include "catalog/course_list_entry.h"
#include "shell_providers.h"

namespace lms {

BrowsePageModel::BrowsePageModel(CourseListEntry* entry, QList<CourseBrowseFilter> filters, QObject* parent)
    : QObject(parent), _entry(entry), _shell(ShellProviders::instance()), _filters(std::move(filters)) {
    connect(_entry, &CourseListEntry::changed, this, [this] {
        _indexed = false;
        refilter();
    });
    _indexer.setInterval(0);
    connect(&_indexer, &QTimer::timeout, this, [this] {
        // About a millisecond of work per turn of the event loop.
        if (_index.prepare(64))
            _indexer.stop();
    });
    if (_shell) {
        connect(_shell, &ShellProviders::queryChanged, this, &BrowsePageModel::refilter);
        connect(_shell, &ShellProviders::catalogFilterChanged, this, &BrowsePageModel::refilter);
        connect(_shell, &ShellProviders::libraryFilterChanged, this, &BrowsePageModel::refilter);
    }
}

BrowsePageModel::~BrowsePageModel() {
    // The list's views let go while every member still stands.
    _indexer.stop();
    _rows.setRows({}, {});
}

bool BrowsePageModel::loading() const {
    return _entry && _entry->state() == CourseListEntry::State::Loading;
}

bool BrowsePageModel::hasError() const {
    return _entry && _entry->state() == CourseListEntry::State::Error;
}

bool BrowsePageModel::hasData() const {
    return _entry && _entry->hasValue();
}

QString BrowsePageModel::query() const {
    return _shell ? _shell->query() : QString();
}

int BrowsePageModel::filter() const {
    const CourseBrowseFilter f = CourseBrowse::filterFrom(storedFilter());
    return _filters.contains(f) ? int(f) : int(CourseBrowseFilter::all);
}

void BrowsePageModel::setFilter(int filter) {
    storeFilter(int(CourseBrowse::filterFrom(filter)));
    if (!_shell)
        refilter();
}

QString BrowsePageModel::emptyText() const {
    return CourseBrowse::emptyText(CourseBrowseFilter(filter()), query());
}

QString BrowsePageModel::emptyIcon() const {
    return CourseBrowse::emptyIcon(CourseBrowseFilter(filter()), query());
}

void BrowsePageModel::refilter() {
    if (!_entry || !_entry->hasValue()) {
        _index = BrowseIndex();
        _indexed = false;
        _indexer.stop();
        _rows.setRows({}, {});
        emit changed();
        return;
    }
    if (!_indexed) {
        const QList<Course>& fresh = _entry->value().data;
        if (fresh.constData() != _index.courses().constData() && fresh != _index.courses()) {
            _index = BrowseIndex(fresh);
            // Not before the list has been drawn.
            QTimer::singleShot(120, &_indexer, qOverload<>(&QTimer::start));
        }
        _indexed = true;
    }
    _rows.setRows(_index.courses(), _index.apply(CourseBrowseFilter(filter()), query()));
    emit changed();
}

void BrowsePageModel::open(qint64 courseId) {
    if (AppRouter* router = AppRouter::instance())
        router->go(QStringLiteral("/courses/%1").arg(courseId));
}

CatalogPageModel::CatalogPageModel(QObject* parent)
    : BrowsePageModel(CatalogProvider::instance(),
                      {CourseBrowseFilter::all, CourseBrowseFilter::purchased,
                       CourseBrowseFilter::notPurchased, CourseBrowseFilter::inProgress,
                       CourseBrowseFilter::completed},
                      parent) {
    refilter();
    entry()->watch();
}

QString CatalogPageModel::errorText() const {
    return entry() ? entry()->errorDescription() : QString();
}

int CatalogPageModel::storedFilter() const {
    return shell() ? shell()->catalogFilter() : 0;
}

void CatalogPageModel::storeFilter(int filter) {
    if (shell())
        shell()->setCatalogFilter(filter);
}

} // namespace lms
