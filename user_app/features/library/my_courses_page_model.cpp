#include "library/my_courses_page_model.h"

#include "library/my_courses_notifier.h"
#include "shell_providers.h"

#include <QPointer>

namespace lms {

MyCoursesPageModel::MyCoursesPageModel(QObject* parent)
    : BrowsePageModel(
          MyCoursesNotifier::instance(),
          {CourseBrowseFilter::all, CourseBrowseFilter::inProgress, CourseBrowseFilter::completed}, parent) {
    refilter();
    entry()->watch();
}

QString MyCoursesPageModel::errorText() const {
    return entry() ? entry()->errorMessage() : QString();
}

bool MyCoursesPageModel::ownsNothing() const {
    return entry() && entry()->hasValue() && entry()->value().data.isEmpty() && !entry()->value().fromCache;
}

bool MyCoursesPageModel::refreshing() const {
    return _refreshing;
}

void MyCoursesPageModel::refresh() {
    auto* notifier = qobject_cast<MyCoursesNotifier*>(entry());
    if (!notifier || _refreshing)
        return;
    _refreshing = true;
    emit changed();
    [](QPointer<MyCoursesPageModel> self, MyCoursesNotifier* n) -> QCoro::Task<> {
        co_await n->refresh();
        if (self) {
            self->_refreshing = false;
            emit self->changed();
        }
    }(this, notifier);
}

int MyCoursesPageModel::storedFilter() const {
    return shell() ? shell()->libraryFilter() : 0;
}

void MyCoursesPageModel::storeFilter(int filter) {
    if (shell())
        shell()->setLibraryFilter(filter);
}

} // namespace lms
