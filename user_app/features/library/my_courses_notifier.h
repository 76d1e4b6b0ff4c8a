#pragma once

#include "catalog/course_list_entry.h"

#include <functional>
#include <optional>

namespace lms {

// myCoursesProvider: the student's own courses, shown from the disk cache at
// once and refreshed behind it. Kept for the whole run; the course page
// invalidates it after each load.
class MyCoursesNotifier : public CourseListEntry {
    Q_OBJECT
public:
    using Peek = std::function<std::optional<CachedListResult>()>;

    // Null functions: the repository of the current provider container.
    explicit MyCoursesNotifier(Loader loader = nullptr, Peek peek = nullptr, QObject* parent = nullptr);

    // Loading in place of the list, then the outcome of a fresh read.
    QCoro::Task<> refresh();

    static MyCoursesNotifier* instance();
    // Takes no ownership; null brings back the process-wide one.
    static void setInstance(MyCoursesNotifier* notifier);

protected:
    QCoro::Task<> build(quint64 generation) override;

private:
    QCoro::Task<CachedListResult> _load();
    std::optional<CachedListResult> _peek();

    Loader _loader;
    Peek _peekFn;
};

} // namespace lms
