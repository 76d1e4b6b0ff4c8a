#include "app_launch.h"

#include <QLibrary>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

#include "api/tls_profile.h"
#include "font_loader.h"
#include "providers.h"
#include "session_notifier.h"

namespace lms {

namespace {

// How long a start keeps the window back for the stored session's check; a
// slower check shows the sign-in page meanwhile.
constexpr int kSessionCheckWaitMs = 400;

// The sizes and weights the first screens draw: those the sign-in page and the
// shell with the catalog share, then the sign-in page's (its window comes
// sooner), then the catalog's.
const QList<FontFace> kFirstScreenFaces{{14, 700}, {16, 400}, {24, 700}, {13, 400}, {14, 400}, {15, 600}, {14, 500},
                                        {14, 600}, {12, 400}, {12, 700}, {15, 700}, {16, 700}, {17, 700}, {19, 700}};

} // namespace

QUrl rootWindowUrl() {
    return QUrl(QStringLiteral("qrc:/Varnel/App/Main.qml"));
}

FirstWindowCompile::FirstWindowCompile(QQmlApplicationEngine& engine, QUrl root, const QList<QUrl>& alongside)
    : QObject(&engine), _engine(&engine), _root(std::move(root)) {
    // The root is asked for first (the loader thread takes the files in turn).
    _compile(_root, true);
    for (const QUrl& url : alongside)
        _compile(url, false);
    _started = true;
    _settled();
}

void FirstWindowCompile::awaitAlso(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        _compile(url, !_made);
}

void FirstWindowCompile::_compile(const QUrl& url, bool wait) {
    auto* component = new QQmlComponent(_engine, url, QQmlComponent::Asynchronous, this);
    _held.append(component);
    if (component->isLoading()) {
        if (wait)
            ++_waiting;
        connect(component, &QQmlComponent::statusChanged, this,
                [this, component, wait](QQmlComponent::Status status) {
                    if (status == QQmlComponent::Loading)
                        return;
                    disconnect(component, &QQmlComponent::statusChanged, this, nullptr);
                    if (wait)
                        --_waiting;
                    _settled();
                });
    }
    _settled();
}

void FirstWindowCompile::_settled() {
    if (!_started)
        return;
    // The engine's destructor ends the compiles it still has and drops its
    // root context first: no window is made for an engine going away.
    if (!_engine->rootContext())
        _made = true;
    if (_waiting == 0 && !_made) {
        _made = true;
        // A compile error is reported by the load, as a direct load would.
        _engine->load(_root);
    }
    // The components hold the compiled types in the engine's cache until the
    // window has been made and they are compiled.
    if (_made) {
        for (QQmlComponent* c : std::exchange(_held, {})) {
            if (c->isLoading())
                _held.append(c);
            else
                c->deleteLater();
        }
    }
}

FirstWindowCompile* loadRootWhenCompiled(QQmlApplicationEngine& engine, const QUrl& root,
                                         const QList<QUrl>& alongside) {
    return new FirstWindowCompile(engine, root, alongside);
}

namespace {

// The shell's controls come from the templates module, whose library costs the
// compile's thread a few milliseconds to load and relocate. Loaded on a pool
// thread while the compile gets there, it is found in memory. (The sign-in
// page uses no controls: a start without a session loads nothing here.)
void preloadShellLibraries() {
    QThreadPool::globalInstance()->start([] {
        // Never unloaded; when it cannot be loaded, the compile says why.
        QLibrary library(QStringLiteral("Qt6QuickTemplates2"), 6);
        library.load();
    });
}

// Qt's TLS layer (its plugin, OpenSSL's start-up and the cipher list) takes
// about ten milliseconds to load; the start's first requests need it soon
// after the vault is read, so a pool thread loads it meanwhile.
void preloadTlsLayer() {
    QThreadPool::globalInstance()->start([] {
        if (QSslSocket::supportsSsl())
            QSslConfiguration::defaultConfiguration();
    });
}

} // namespace

void launchApp(QQmlApplicationEngine& engine, Providers& providers, const QByteArray& trustAnchorPem) {
    preloadTlsLayer();
    FirstWindowCompile* compile =
        loadRootWhenCompiled(engine, rootWindowUrl(), {QUrl(QStringLiteral("qrc:/Varnel/App/LoginPage.qml"))});
    // The window waits briefly for the stored session's check (a start without
    // one knows at once), instead of opening on the sign-in page and swapping
    // it for the shell a moment later; a stored session, which will most
    // likely be confirmed, adds the shell and the catalog to the wait.
    SessionNotifier* session = providers.sessionProvider();
    compile->awaitSignal(session, &SessionNotifier::bootstrapFinished, kSessionCheckWaitMs);
    QObject::connect(
        session, &SessionNotifier::storedSessionFound, compile,
        [compile] {
            compile->awaitAlso({QUrl(QStringLiteral("qrc:/Varnel/App/StudentShell.qml")),
                                QUrl(QStringLiteral("qrc:/Varnel/App/catalog/CatalogPage.qml"))});
            preloadShellLibraries();
        },
        Qt::SingleShotConnection);
    // Kept until the first connection's settings are made (after the preload).
    if (!trustAnchorPem.isEmpty())
        deferTrustAnchor(trustAnchorPem);
    installAppFonts(&engine);
    session->startBootstrap();
    // The main thread mostly waits for the compile and the service now: the
    // first screen's font faces are made meanwhile, until the window is.
    prepareFontFaces(kFirstScreenFaces,
                     [compile = QPointer<FirstWindowCompile>(compile)] { return compile && !compile->windowMade(); });
}

} // namespace lms
