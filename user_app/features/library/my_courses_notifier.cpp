/*
 * Supplies the user's course list, first from the cache and then from the service. The functions
 * given to the constructor take precedence over the repository, and the base class's runLoad
 * carries out the load for a given generation.
 */
#include "library/my_courses_notifier.h"

#include "api/failure.h"
#include "api/lms_repository.h"
#include "providers.h"

#include <QCoreApplication>
#include <QPointer>

namespace lms {

namespace {
// Not an owning pointer: the instance created on demand belongs to the application object.
MyCoursesNotifier* g_myCourses = nullptr;

// Throws where there is no container, so callers need no null test; _peek turns that into "no
// cache".
LmsRepository* repository() {
    Providers* providers = Providers::current();
    if (!providers)
        throw Failure(QStringLiteral("No provider container"));
    return providers->repositoryProvider();
}
} // namespace

MyCoursesNotifier::MyCoursesNotifier(Loader loader, Peek peek, QObject* parent)
    : CourseListEntry(parent), _loader(std::move(loader)), _peekFn(std::move(peek)) {}

MyCoursesNotifier* MyCoursesNotifier::instance() {
    if (!g_myCourses)
        g_myCourses = new MyCoursesNotifier(nullptr, nullptr, QCoreApplication::instance());
    return g_myCourses;
}

// The previous instance is not deleted. After null, the next instance() call creates a new one.
void MyCoursesNotifier::setInstance(MyCoursesNotifier* notifier) {
    g_myCourses = notifier;
}

QCoro::Task<CachedListResult> MyCoursesNotifier::_load() {
    if (_loader)
        return _loader();
    return repository()->myCoursesCached();
}

std::optional<CachedListResult> MyCoursesNotifier::_peek() {
    try {
        if (_peekFn)
            return _peekFn();
        return repository()->peekMyCoursesCache();
    } catch (...) {
        // An unreadable cache is the same as none: the service answers instead.
        return std::nullopt;
    }
}

QCoro::Task<> MyCoursesNotifier::build(quint64 generation) {
    if (const std::optional<CachedListResult> cached = _peek())
        setData(*cached);
    // A failing background refresh keeps the cached list, silently.
    return runLoad(generation, [this] { return _load(); });
}

// Unlike build, this skips the cache, takes a new generation and shows the loading state before
// asking the service.
QCoro::Task<> MyCoursesNotifier::refresh() {
    const quint64 generation = startGeneration();
    setLoading();
    return runLoad(generation, [this] { return _load(); });
}

} // namespace lms
