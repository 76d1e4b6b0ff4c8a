/*
 * Turns the bookmarks entry into rows for the page and removes bookmarks through the repository. A
 * removal marks its row busy under a key made from the item, then waits for the repository.
 * Failure frees the row and sets a notice; after success the row stays busy until the entry's next
 * data change clears the marks.
 */
#include "bookmarks/bookmarks_page_model.h"

#include "api/lms_repository.h"
#include "app_router.h"

#include <QLoggingCategory>
#include <QVariantMap>

namespace lms {

namespace {
Q_LOGGING_CATEGORY(lcLibrary, "lms.library")
} // namespace

BookmarkRow BookmarkRow::from(const BookmarkItem& item) {
    return {item.isLesson(), item.displayTitle(), item.subtitle(), item.courseId};
}

QVariantMap BookmarkRow::toVariant() const {
    return {{QStringLiteral("lesson"), lesson},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("courseId"), courseId}};
}

BookmarksPageModel::BookmarksPageModel(QObject* parent) : EntryPageModel(parent) {
    connect(this, &EntryPageModel::dataChanged, this, [this] {
        // Rows that were being removed are gone from a fresh list.
        _removing.clear();
        emit rowsChanged();
    });
}

// Delegates first, so the handler for data changes is connected before binding can bring any data.
BookmarksPageModel::BookmarksPageModel(Providers& providers, QObject* parent) : BookmarksPageModel(parent) {
    bind(providers);
}

AsyncEntryBase* BookmarksPageModel::entryFor(Providers& providers) {
    _entry = providers.bookmarksProvider();
    _repository = providers.repositoryProvider();
    _router = providers.userRouterProvider();
    return _entry;
}

QVariantList BookmarksPageModel::rows() const {
    QVariantList out;
    if (!_entry || !_entry->hasValue())
        return out;
    for (const BookmarkItem& item : _entry->value()) {
        QVariantMap row = BookmarkRow::from(item).toVariant();
        row.insert(QStringLiteral("busy"), _removing.contains(_key(item)));
        out.append(row);
    }
    return out;
}

// False while nothing is loaded, so a list still loading does not pass for an empty one.
bool BookmarksPageModel::empty() const {
    return _entry && _entry->hasValue() && _entry->value().isEmpty();
}

// The pointer leads into the entry's list and must not be kept once that list can change.
const BookmarkItem* BookmarksPageModel::_item(int row) const {
    if (!_entry || !_entry->hasValue() || row < 0 || row >= _entry->value().size())
        return nullptr;
    return &_entry->value().at(row);
}

// The prefix keeps the two kinds apart: lesson 7 is "lesson-7" and fasl 7 is "fasl-7".
QString BookmarksPageModel::_key(const BookmarkItem& item) {
    return item.isLesson() ? QStringLiteral("lesson-%1").arg(item.lessonId.value_or(0))
                           : QStringLiteral("fasl-%1").arg(item.faslId.value_or(0));
}

void BookmarksPageModel::open(int row) {
    const BookmarkItem* item = _item(row);
    if (item && _router)
        _router->go(QStringLiteral("/courses/%1").arg(item->courseId));
}

void BookmarksPageModel::remove(int row) {
    // The task starts at once and runs on although its handle is dropped; a failure shows up in
    // the notice.
    removeTask(row);
}

QCoro::Task<bool> BookmarksPageModel::removeTask(int row) {
    const BookmarkItem* found = _item(row);
    // A second request for a row already being removed ends here.
    if (!found || !_repository || _removing.contains(_key(*found)))
        co_return false;
    // Copied because the list may be replaced while the coroutine waits.
    const BookmarkItem item = *found;
    const QString key = _key(item);
    // The page may be destroyed during the wait; the guard then turns null.
    QPointer<BookmarksPageModel> self(this);
    QPointer<LmsRepository> repository = _repository;
    _removing.insert(key);
    _setNotice({});
    emit rowsChanged();
    std::exception_ptr failure;
    try {
        co_await repository->removeBookmark(item.kind, item.faslId, item.lessonId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the page no member may be touched, so only the result is returned.
    if (!self)
        co_return !failure;
    if (failure) {
        qCWarning(lcLibrary) << "bookmark removal failed:" << failureDescription(failure);
        // Frees the row so that the user can try again.
        self->_removing.remove(key);
        self->_setNotice(failureMessage(failure));
        emit self->rowsChanged();
        co_return false;
    }
    // The repository's change signal made the entry stale; it is loading again.
    co_return true;
}

void BookmarksPageModel::_setNotice(const QString& text) {
    if (_notice == text)
        return;
    _notice = text;
    emit noticeChanged();
}

} // namespace lms
