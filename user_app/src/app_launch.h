#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

class QQmlApplicationEngine;
class QQmlComponent;

namespace lms {

class Providers;

// The root window of the app and the page a signed-out start shows first.
QUrl rootWindowUrl();

// The types of the first window, compiled on the engine's loader thread while
// the GUI thread goes on; the window is made from them once the root and
// whatever it was told to wait for are compiled. Owned by the engine.
class FirstWindowCompile : public QObject {
public:
    FirstWindowCompile(QQmlApplicationEngine& engine, QUrl root, const QList<QUrl>& alongside);

    // Before the window is made, it waits for these too; after, they compile
    // for the pages to come.
    void awaitAlso(const QList<QUrl>& urls);
    // Before the window is made, it also waits for `signal` of `sender`, but
    // never longer than `maxMs` from now.
    template <typename Signal>
    void awaitSignal(const typename QtPrivate::FunctionPointer<Signal>::Object* sender, Signal signal, int maxMs) {
        if (_made)
            return;
        ++_waiting;
        auto held = std::make_shared<bool>(true);
        auto release = [this, held] {
            if (!std::exchange(*held, false))
                return;
            --_waiting;
            _settled();
        };
        connect(sender, signal, this, release, Qt::SingleShotConnection);
        QTimer::singleShot(maxMs, this, release);
    }
    bool windowMade() const { return _made; }

private:
    void _compile(const QUrl& url, bool wait);
    void _settled();

    QQmlApplicationEngine* _engine;
    QUrl _root;
    QList<QQmlComponent*> _held;
    int _waiting = 0;
    bool _started = false;
    bool _made = false;
};

// Loads `root` into the engine once it has been compiled; `alongside` (pages
// the first screen loads by address) are compiled with it. Returns at once:
// what the caller does next runs during the compile.
FirstWindowCompile* loadRootWhenCompiled(QQmlApplicationEngine& engine, const QUrl& root,
                                         const QList<QUrl>& alongside);

// The start sequence shared by the executable and the launch benchmarks, after
// the engine and the container exist: the window compiles while the trust
// anchor (if any) and the fonts load and the stored session is checked with the
// service. The window also waits for that check (at most 400 ms): a stored
// session found adds the shell and the catalog to the compile, and one
// confirmed in time opens the window on the catalog.
void launchApp(QQmlApplicationEngine& engine, Providers& providers, const QByteArray& trustAnchorPem = {});

} // namespace lms
