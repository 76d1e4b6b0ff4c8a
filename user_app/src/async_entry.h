#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace lms {

// The sentence shown for a failure, and the failure's own text.
QString failureMessage(const std::exception_ptr& failure);
QString failureDescription(const std::exception_ptr& failure);

// The state every data page shows: loading, an error sentence, or data. The
// value type lives in AsyncEntry<T>; this part holds what QML binds to.
//
// Watching: a page calls watch() when it opens and unwatch() when it goes. The
// first watch (and the first after an invalidation or a failure) loads. A
// kept-alive entry keeps its value with no watcher; an auto-disposed one drops
// it when the last watcher goes and loads anew on the next visit.
// A load that a newer one overtook (or a reset) is dropped when it answers.
class AsyncEntryBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorMessage NOTIFY errorChanged)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY valueChanged)
    Q_PROPERTY(bool computing READ computing NOTIFY computingChanged)

public:
    enum class State { Loading, Data, Error };
    enum class Lifetime { KeepAlive, AutoDispose };

    State state() const { return _state; }
    bool loading() const { return _state == State::Loading; }
    bool hasError() const { return _state == State::Error; }
    virtual bool hasValue() const = 0;
    // The Persian sentence for the student (the service's message for an HTTP failure).
    QString errorMessage() const { return _errorMessage; }
    // The failure's own text.
    QString errorDescription() const { return _errorDescription; }
    // A load is running (also behind a value already shown).
    bool computing() const { return _computing; }
    int watchers() const { return _watchers; }
    // The last load that settled failed (a value may still be shown).
    bool lastLoadFailed() const { return _lastFailed; }
    Lifetime lifetime() const { return _lifetime; }

    Q_INVOKABLE void watch();
    Q_INVOKABLE void unwatch();
    // Marks the value stale: loaded again now when watched, else on the next
    // watch. The value on screen stays until the new one arrives.
    Q_INVOKABLE void invalidate();
    // Loading in place of the value, then the outcome of a fresh load.
    QCoro::Task<> reload();
    // Loads now behind the value on screen; completes when the load settled.
    QCoro::Task<> refresh();
    // Starts the first load before any page watches; a watch while it runs
    // takes it over instead of loading again.
    void preload();
    // Forgets the value and any load in flight (another account signed in).
    void reset();

signals:
    void stateChanged();
    void valueChanged();
    void errorChanged();
    void computingChanged();

protected:
    AsyncEntryBase(Lifetime lifetime, QObject* parent) : QObject(parent), _lifetime(lifetime) {}

    // Runs one load for `generation`; reports through finish*().
    virtual QCoro::Task<> run(quint64 generation) = 0;
    virtual void dropValue() = 0;
    // A value that may be shown before the load (a disk copy); false: none.
    virtual bool showEarlyValue() { return false; }

    bool current(quint64 generation) const { return generation == _generation; }
    void beginLoad() { _setComputing(true); }
    void finishValue(quint64 generation);
    void finishFailure(quint64 generation, const std::exception_ptr& failure);
    // The value was replaced outside a load (an early value).
    void valueShown();

private:
    QCoro::Task<> _start();
    void _setState(State state);
    void _setError(const QString& message, const QString& description);
    void _setComputing(bool computing);
    void _dispose();

    Lifetime _lifetime;
    State _state = State::Loading;
    QString _errorMessage;
    QString _errorDescription;
    bool _stale = true;
    bool _computing = false;
    bool _lastFailed = false;
    int _watchers = 0;
    quint64 _generation = 0;
};

template <typename T> class AsyncEntry : public AsyncEntryBase {
public:
    using Loader = std::function<QCoro::Task<T>()>;
    // An instant value shown before the first load (e.g. the disk cache); may throw.
    using Peek = std::function<std::optional<T>()>;

    explicit AsyncEntry(Loader loader, Lifetime lifetime = Lifetime::AutoDispose, QObject* parent = nullptr)
        : AsyncEntryBase(lifetime, parent), _loader(std::move(loader)) {}

    void setPeek(Peek peek) { _peek = std::move(peek); }
    void setLoader(Loader loader) { _loader = std::move(loader); }

    bool hasValue() const override { return _value.has_value(); }
    // Meaningful when hasValue().
    const T& value() const { return *_value; }
    const std::optional<T>& optionalValue() const { return _value; }

protected:
    QCoro::Task<> run(quint64 generation) override {
        QPointer<AsyncEntryBase> self(this);
        beginLoad();
        std::exception_ptr failure;
        std::optional<T> result;
        try {
            if (!_loader)
                throw std::runtime_error("No loader");
            result = co_await _loader();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !current(generation))
            co_return;
        if (result) {
            _value = std::move(result);
            finishValue(generation);
            emit valueChanged();
        } else {
            finishFailure(generation, failure);
        }
    }

    void dropValue() override {
        if (!_value)
            return;
        _value.reset();
        emit valueChanged();
    }

    bool showEarlyValue() override {
        if (!_peek || _value)
            return false;
        std::optional<T> early;
        try {
            early = _peek();
        } catch (...) {
            // An unreadable copy is the same as none: the load answers instead.
        }
        if (!early)
            return false;
        _value = std::move(early);
        valueShown();
        emit valueChanged();
        return true;
    }

private:
    Loader _loader;
    Peek _peek;
    std::optional<T> _value;
};

} // namespace lms
