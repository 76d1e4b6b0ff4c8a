#pragma once

#include "storage/cached_reads.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace lms {

// A kept-alive provider entry holding an asynchronous course list: loading,
// data (a cached list result) or error. Results of a computation that a newer
// one overtook are dropped.
class CourseListEntry : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<CachedListResult>()>;

    enum class State { Loading, Data, Error };

    explicit CourseListEntry(QObject* parent = nullptr) : QObject(parent) {}

    State state() const { return _state; }
    bool hasValue() const { return _value.has_value(); }
    // The shown list; meaningful when hasValue().
    const CachedListResult& value() const { return *_value; }
    // The Persian sentence for the student (the service's message for an HTTP failure).
    QString errorMessage() const { return _errorMessage; }
    // The failure's own text.
    QString errorDescription() const { return _errorDescription; }
    bool computing() const { return _computing; }

    // A page starts watching: the first watch (and the first after an
    // invalidation or a failure) computes the value.
    void watch();
    // Marks the value stale; it is recomputed now when watched, else on the next watch.
    // The old list stays until the new one arrives.
    void invalidate();
    // Forgets the value and any read in flight (another account signed in).
    void reset();

signals:
    void changed();

protected:
    virtual QCoro::Task<> build(quint64 generation) = 0;

    bool current(quint64 generation) const { return generation == _generation; }
    // Runs `load` and shows its list; a failure shows only when no list is shown
    // (a failed recomputation keeps the list already on screen).
    QCoro::Task<> runLoad(quint64 generation, Loader load);
    void setData(CachedListResult value);
    void setFailure(const std::exception_ptr& failure);
    void setLoading();
    void setComputing(bool computing);
    quint64 startGeneration() { return ++_generation; }

private:
    void _start();

    State _state = State::Loading;
    std::optional<CachedListResult> _value;
    QString _errorMessage;
    QString _errorDescription;
    bool _stale = true;
    bool _computing = false;
    quint64 _generation = 0;
};

// catalogProvider: every published course, network first, the disk copy when
// the service cannot answer. Kept for the whole run; the course page
// invalidates it after each load.
class CatalogProvider : public CourseListEntry {
    Q_OBJECT
public:
    // Null loader: the repository's catalogCached of the current provider container.
    explicit CatalogProvider(Loader loader = nullptr, QObject* parent = nullptr);

    static CatalogProvider* instance();
    // Takes no ownership; null brings back the process-wide one.
    static void setInstance(CatalogProvider* provider);

protected:
    QCoro::Task<> build(quint64 generation) override;

private:
    Loader _loader;
};

// The sentence shown for a failure, and the failure's own text.
QString failureMessage(const std::exception_ptr& failure);
QString failureDescription(const std::exception_ptr& failure);

} // namespace lms
