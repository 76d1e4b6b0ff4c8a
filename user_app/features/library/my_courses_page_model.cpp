/*
 * Backs the library page with the entry of the student's own courses and lets the page reload it,
 * one reload at a time. While no entry is there, the getters answer with empty text or false and
 * refresh does nothing. The chosen filter is kept in the shell.
 */
#include "library/my_courses_page_model.h"

#include "shell_providers.h"

#include <QPointer>

namespace lms {

MyCoursesPageModel::MyCoursesPageModel(QObject* parent)
    : BrowsePageModel({CourseBrowseFilter::all, CourseBrowseFilter::inProgress, CourseBrowseFilter::completed},
                      parent) {}

MyCoursesPageModel::MyCoursesPageModel(Providers& providers, QObject* parent) : MyCoursesPageModel(parent) {
    bind(providers);
}

QString MyCoursesPageModel::errorText() const {
    return entry() ? entry()->errorMessage() : QString();
}

bool MyCoursesPageModel::ownsNothing() const {
    // An empty list from the cache does not count: the service may know of courses the disk copy
    // lacks.
    return entry() && entry()->hasValue() && entry()->value().data.isEmpty() && !entry()->value().fromCache;
}

bool MyCoursesPageModel::refreshing() const {
    return _refreshing;
}

void MyCoursesPageModel::refresh() {
    CourseListEntry* list = entry();
    if (!list || _refreshing)
        return;
    _refreshing = true;
    emit changed();
    // The arguments live in the coroutine frame, and the QPointer tells whether the page outlived
    // the reload.
    [](QPointer<MyCoursesPageModel> self, QPointer<CourseListEntry> list) -> QCoro::Task<> {
        co_await list->reload();
        if (self) {
            self->_refreshing = false;
            emit self->changed();
        }
    }(this, list);
}

int MyCoursesPageModel::storedFilter() const {
    return shell() ? shell()->libraryFilter() : 0;
}

void MyCoursesPageModel::storeFilter(int filter) {
    if (shell())
        shell()->setLibraryFilter(filter);
}

} // namespace lms
