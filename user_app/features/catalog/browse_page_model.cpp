/*
 * Feeds a QML page with the courses that pass the current filter and search text. bind connects a
 * course list entry and the shell state to refilter, which takes the matching positions from the
 * index and hands them to the row model. A changed list goes through _listChanged first, so
 * refilter compares it with the indexed one; filter and query changes reuse the index as it is.
 * The chosen filter is not kept here but read and written through storedFilter and storeFilter.
 */
#include "catalog/browse_page_model.h"

#include "app_router.h"
#include "shell_providers.h"

namespace lms {

BrowsePageModel::BrowsePageModel(QList<CourseBrowseFilter> filters, QObject* parent)
    : QObject(parent), _filters(std::move(filters)) {
    // A zero interval fires once per turn of the event loop; 200 courses take four turns (64, 128,
    // 192, 200) and the fourth stops the timer.
    _indexer.setInterval(0);
    connect(&_indexer, &QTimer::timeout, this, [this] {
        // About a millisecond of work per turn of the event loop.
        if (_index.prepare(64))
            _indexer.stop();
    });
}

void BrowsePageModel::classBegin() {
    if (Providers* providers = Providers::of(this))
        bind(*providers);
}

void BrowsePageModel::bind(Providers& providers) {
    // A second bind is ignored, so the one watch below pairs with the one unwatch in the
    // destructor.
    if (_entry)
        return;
    _entry = entryOf(providers);
    _shell = providers.shellStateProvider();
    _router = providers.userRouterProvider();
    connect(_entry, &CourseListEntry::valueChanged, this, &BrowsePageModel::_listChanged);
    connect(_entry, &CourseListEntry::stateChanged, this, &BrowsePageModel::changed);
    connect(_entry, &CourseListEntry::errorChanged, this, &BrowsePageModel::changed);
    connect(_entry, &CourseListEntry::computingChanged, this, &BrowsePageModel::changed);
    connect(_shell, &ShellProviders::queryChanged, this, &BrowsePageModel::refilter);
    connect(_shell, &ShellProviders::catalogFilterChanged, this, &BrowsePageModel::refilter);
    connect(_shell, &ShellProviders::libraryFilterChanged, this, &BrowsePageModel::refilter);
    refilter();
    _entry->watch();
}

void BrowsePageModel::_listChanged() {
    _indexed = false;
    refilter();
}

BrowsePageModel::~BrowsePageModel() {
    if (_entry)
        _entry->unwatch();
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
    // A stored filter this page has no chip for counts as all; the stored value stays untouched.
    return _filters.contains(f) ? int(f) : int(CourseBrowseFilter::all);
}

void BrowsePageModel::setFilter(int filter) {
    storeFilter(int(CourseBrowse::filterFrom(filter)));
    // With a shell, its filter signal runs refilter; without one nothing else would.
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
        // Shared data settles this without comparing courses; an equal copy also keeps the index,
        // with the search texts prepared so far.
        if (fresh.constData() != _index.courses().constData() && fresh != _index.courses()) {
            _index = BrowseIndex(fresh);
            // Not before the list has been drawn.
            QTimer::singleShot(120, &_indexer, qOverload<>(&QTimer::start));
        }
        _indexed = true;
    }
    // The positions belong to the index's own list, so that list goes with them, not the entry's.
    _rows.setRows(_index.courses(), _index.apply(CourseBrowseFilter(filter()), query()));
    emit changed();
}

void BrowsePageModel::open(qint64 courseId) {
    if (_router)
        _router->go(QStringLiteral("/courses/%1").arg(courseId));
}

CatalogPageModel::CatalogPageModel(QObject* parent)
    : BrowsePageModel({CourseBrowseFilter::all, CourseBrowseFilter::purchased, CourseBrowseFilter::notPurchased,
                       CourseBrowseFilter::inProgress, CourseBrowseFilter::completed},
                      parent) {}

CatalogPageModel::CatalogPageModel(Providers& providers, QObject* parent) : CatalogPageModel(parent) {
    // Not done in the base constructor, where the pure virtual entryOf could not yet reach this
    // class.
    bind(providers);
}

QString CatalogPageModel::errorText() const {
    return entry() ? entry()->errorMessage() : QString();
}

int CatalogPageModel::storedFilter() const {
    return shell() ? shell()->catalogFilter() : 0;
}

void CatalogPageModel::storeFilter(int filter) {
    if (shell())
        shell()->setCatalogFilter(filter);
}

} // namespace lms
