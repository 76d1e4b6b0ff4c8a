#include "providers.h"

#include "storage/picture_fetcher.h"

#include "api/api_client.h"
#include "api/lms_repository.h"
#include "app_router.h"
#include "config/build_settings.h"
#include "desktop_playback_gate.h"
#include "full_pages.h"
#include "image_picker.h"
#include "remote_image_source.h"
#include "session/session_idle_guard.h"
#include "session_notifier.h"
#include "shell_providers.h"
#include "storage/app_secrets.h"
#include "storage/json_cache_store.h"
#include "storage/media_cache_store.h"
#include "storage/token_store.h"
#include "student_shell.h"
#include "support/ticket_lists.h"

#include <QDesktopServices>
#include <QQmlComponent>

#include <algorithm>
#include <QQmlEngine>
#include <QUrl>
#include <QWindow>

namespace lms {

namespace {
// The engine's dynamic property naming its container.
constexpr char kEngineProperty[] = "_lms_providers";
} // namespace

Providers::Providers(QObject* parent) : Providers(Config{}, parent) {}

Providers::Providers(Config config, QObject* parent) : QObject(parent), _config(std::move(config)) {}

Providers::~Providers() {
    // The guard stops first, because its lock and unlock actions go through the session to the API
    // client that is shut down below.
    if (_guard)
        _guard->stop();
    // Requests still in flight end now, while everything their callers use is alive.
    if (_pictures)
        _pictures->shutdown();
    if (_apiClient)
        _apiClient->shutdown();
    // Dependents go before what they use.
    _gate.reset();
    // The shell holds pointers to the router and the unread poller, so it goes before both.
    // Members not reset here are destroyed in reverse order of declaration: _images before the
    // _pictures it points to, _repository before _apiClient, _apiClient before _tokenStore.
    // Reordering the fields in the header changes that.
    _shell.reset();
    _unread.reset();
    _router.reset();
    _catalog.reset();
    _myCourses.reset();
    _bookmarks.reset();
}

void Providers::attachTo(QQmlEngine& engine) {
    engine.setProperty(kEngineProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    if (!_images) {
        _pictures = std::make_unique<PictureFetcher>(
            ApiPins(QUrl(_config.client.baseUrl).host(), _config.client.pins), _config.client.extraCaCertificates);
        _images = std::make_unique<CachedImageSource>(
            _config.mediaCache ? _config.mediaCache : &MediaCacheStore::instance(), _pictures.get());
    }
    RemoteImageSource::attachTo(engine, _images.get());
    // While a start checks its stored session with the service, the shell and
    // the catalog page are compiled on the engine's loader thread, so showing
    // them afterwards only makes their objects.
    QObject::connect(sessionProvider(), &SessionNotifier::storedSessionFound, &engine, [engine = &engine] {
        for (const char* page : {"qrc:/Varnel/App/StudentShell.qml", "qrc:/Varnel/App/catalog/CatalogPage.qml"})
            new QQmlComponent(engine, QUrl(QString::fromLatin1(page)), QQmlComponent::Asynchronous, engine);
    });
    imagePickerProvider();
    if (_dialogPicker)
        _dialogPicker->attach(&engine, nullptr);
}

ImagePicker* Providers::imagePickerProvider() {
    // A configured picker wins and leaves _dialogPicker null, which is why both attach methods
    // test that field before using it.
    if (_config.imagePicker)
        return _config.imagePicker.get();
    if (!_dialogPicker)
        _dialogPicker = std::make_unique<DialogImagePicker>();
    return _dialogPicker.get();
}

Providers* Providers::fromEngine(QJSEngine* engine) {
    // Null comes back for a null engine and also for one that was never attached: the missing
    // property gives an invalid variant, which reads as a null QObject*.
    if (!engine)
        return nullptr;
    return qobject_cast<Providers*>(engine->property(kEngineProperty).value<QObject*>());
}

Providers* Providers::of(const QObject* qmlObject) {
    return fromEngine(qmlEngine(qmlObject));
}

Providers& Providers::require(QJSEngine* engine) {
    Providers* providers = fromEngine(engine);
    // The assertion is compiled out of release builds, so attaching first is a real precondition
    // for callers; code that can run without a container uses fromEngine() or of() and tests for
    // null.
    Q_ASSERT_X(providers, "Providers", "attach the container to the QML engine before loading QML");
    return *providers;
}

void Providers::openUrl(const QString& url) const {
    if (_config.openUrl)
        _config.openUrl(url);
    else
        QDesktopServices::openUrl(QUrl(url));
}

AppSecrets* Providers::appSecretsProvider() {
    return AppSecrets::forNamespace(_config.vaultNamespace);
}

TokenStore* Providers::tokenStoreProvider() {
    if (!_tokenStore) {
        AppSecrets* vault = appSecretsProvider();
        // Falls back to the process-wide secrets when the configured namespace yields no vault.
        _tokenStore = std::make_unique<TokenStore>(vault ? vault : AppSecrets::instance());
    }
    return _tokenStore.get();
}

ApiClient* Providers::apiClientProvider() {
    if (!_apiClient)
        _apiClient = std::make_unique<ApiClient>(tokenStoreProvider(), _config.client);
    return _apiClient.get();
}

LmsRepository* Providers::repositoryProvider() {
    if (!_repository) {
        ApiClient* client = apiClientProvider();
        // One configured store is enough to take the longer constructor, and the other is then
        // filled with the process-wide one. With only jsonCache set, for example, the repository
        // gets that store and MediaCacheStore::instance().
        _repository = _config.jsonCache || _config.mediaCache
                          ? std::make_unique<LmsRepository>(
                                client, _config.jsonCache ? _config.jsonCache : &JsonCacheStore::instance(),
                                _config.mediaCache ? _config.mediaCache : &MediaCacheStore::instance())
                          : std::make_unique<LmsRepository>(client);
    }
    return _repository.get();
}

SessionNotifier* Providers::sessionProvider() {
    if (!_session) {
        _session = std::make_unique<SessionNotifier>(this);
        const auto& user = _session->state().user;
        // Records the account before connecting, so the first stateChanged is compared with the
        // state at creation. Connecting here, before a caller can get the pointer, also makes
        // _accountChanged() the first slot to run: old lists are dropped before the router or
        // shell reacts.
        _accountId = user ? std::optional(user->id) : std::nullopt;
        connect(_session.get(), &SessionNotifier::stateChanged, this, &Providers::_accountChanged);
    }
    return _session.get();
}

AppRouter* Providers::userRouterProvider() {
    if (!_router) {
        SessionNotifier* session = sessionProvider();
        // The router asks the session at each redirect instead of keeping its own copy. refresh is
        // connected before start(), so no session change after the start is missed.
        _router = std::make_unique<AppRouter>([session] { return session->signedIn(); });
        connect(session, &SessionNotifier::stateChanged, _router.get(), &AppRouter::refresh);
        _router->start();
    }
    return _router.get();
}

ShellProviders* Providers::shellStateProvider() {
    if (!_shellState)
        _shellState = std::make_unique<ShellProviders>();
    return _shellState.get();
}

UnreadTicketsPoller* Providers::studentUnreadTicketsProvider() {
    if (!_unread) {
        std::function<QCoro::Task<int>()> reader = _config.unreadTicketsReader;
        if (!reader) {
            // The repository is looked up when the reader runs, so making the poller does not
            // create it.
            reader = [this]() -> QCoro::Task<int> {
                co_return int(co_await repositoryProvider()->studentUnreadTicketCount());
            };
        }
        _unread = std::make_unique<UnreadTicketsPoller>(reader);
        // Signed in without a token: the idle lock holds.
        SessionNotifier* session = sessionProvider();
        // Signed in with a token gives false, locked gives true, signed out gives false.
        auto follow = [this, session] { _unread->setPaused(session->signedIn() && !session->hasToken()); };
        connect(session, &SessionNotifier::stateChanged, _unread.get(), follow);
        // Applied once by hand, since the poller may be made while the session is already locked
        // and no signal would follow.
        follow();
    }
    return _unread.get();
}

StudentShellModel* Providers::shellProvider() {
    if (!_shell) {
        SessionNotifier* session = sessionProvider();
        StudentShellModel::Hooks hooks;
        // Reads the session at each call, so the shell sees the current user. A user without an
        // avatar gets an empty string.
        hooks.user = [session]() -> std::optional<ShellUser> {
            const auto& user = session->state().user;
            if (!user)
                return std::nullopt;
            return ShellUser{user->name, user->avatarUrl.value_or(QString())};
        };
        hooks.logout = [session] { session->startLogout(); };
        hooks.openUrl = [this](const QString& url) { openUrl(url); };
        // The arguments create the router, the shell state and the poller if they do not exist
        // yet.
        _shell = std::make_unique<StudentShellModel>(userRouterProvider(), shellStateProvider(),
                                                     studentUnreadTicketsProvider(), hooks);
        connect(session, &SessionNotifier::stateChanged, _shell.get(), &StudentShellModel::sessionChanged);
    }
    return _shell.get();
}

FullPages* Providers::fullPagesProvider() {
    if (!_fullPages)
        _fullPages = std::make_unique<FullPages>(nullptr);
    return _fullPages.get();
}

// The guard knows nothing of the session's type; it works through these three callbacks, which
// hold a raw session pointer owned by this container.
SessionIdleGuard* Providers::idleGuardProvider() {
    if (!_guard) {
        SessionNotifier* session = sessionProvider();
        SessionIdleGuard::Actions actions;
        actions.signedIn = [session] { return session->signedIn(); };
        actions.lock = [session] { return session->lockHotSession(); };
        actions.unlock = [session] { return session->unlockHotSession(); };
        const int devIdle = BuildSettings::devIdleSeconds();
        // A positive development setting replaces the idle time, and the check interval becomes a
        // quarter of it, kept within 1 to 20 seconds. 3 gives 3 / 4 = 0, raised to 1; 60 gives 15;
        // 200 gives 50, cut to 20. Zero or less keeps the guard's own defaults.
        if (devIdle > 0) {
            _guard = std::make_unique<SessionIdleGuard>(actions, std::chrono::seconds(devIdle));
            _guard->setCheckInterval(std::chrono::seconds(std::clamp(devIdle / 4, 1, 20)));
        } else {
            _guard = std::make_unique<SessionIdleGuard>(actions);
        }
    }
    return _guard.get();
}

CourseListEntry* Providers::catalogProvider() {
    if (!_catalog) {
        CourseListEntry::Loader loader = _config.catalogLoader;
        if (!loader) {
            loader = [this]() { return repositoryProvider()->catalogCached(); };
        }
        _catalog = std::make_unique<CourseListEntry>(loader, CourseListEntry::Lifetime::KeepAlive);
    }
    return _catalog.get();
}

CourseListEntry* Providers::myCoursesProvider() {
    if (!_myCourses) {
        CourseListEntry::Loader loader = _config.myCoursesLoader;
        if (!loader)
            loader = [this]() { return repositoryProvider()->myCoursesCached(); };
        CourseListEntry::Peek peek = _config.myCoursesPeek;
        // The repository's peek is used only along with the repository's loader. A replaced loader
        // without its own peek gets none, otherwise the real disk copy would show ahead of the
        // replaced data.
        if (!peek && !_config.myCoursesLoader)
            peek = [this]() { return repositoryProvider()->peekMyCoursesCache(); };
        // Shown from the disk copy at once and refreshed behind it.
        _myCourses = std::make_unique<CourseListEntry>(loader, CourseListEntry::Lifetime::KeepAlive);
        _myCourses->setPeek(peek);
    }
    return _myCourses.get();
}

PurchasesEntry* Providers::myPurchasesProvider() {
    if (!_myPurchases)
        _myPurchases = std::make_unique<PurchasesEntry>([this]() { return repositoryProvider()->myPurchases(); });
    return _myPurchases.get();
}

ContactInfoEntry* Providers::contactInfoProvider() {
    if (!_contactInfo)
        _contactInfo = std::make_unique<ContactInfoEntry>([this]() { return repositoryProvider()->publicContact(); });
    return _contactInfo.get();
}

BookmarkListEntry* Providers::bookmarksProvider() {
    if (!_bookmarks) {
        // Unlike the other lists, this one needs the repository at once, because its change signal
        // is connected below.
        LmsRepository* repository = repositoryProvider();
        _bookmarks = std::make_unique<BookmarkListEntry>([repository] { return repository->bookmarks(); },
                                                         BookmarkListEntry::Lifetime::KeepAlive);
        // A bookmark change invalidates the list, while an account change resets it in
        // _accountChanged().
        connect(repository, &LmsRepository::bookmarksChanged, _bookmarks.get(), &BookmarkListEntry::invalidate);
    }
    return _bookmarks.get();
}

TicketListFamily* Providers::studentTicketsProvider() {
    if (!_tickets)
        _tickets = std::make_unique<TicketListFamily>(repositoryProvider());
    return _tickets.get();
}

DesktopPlaybackGate* Providers::playbackGateProvider() {
    return _gate.get();
}

// Asking for the guard also creates the session. The window is handed over before start(), so the
// guard is already watching it when it begins.
void Providers::attachWindow(QWindow* window) {
    SessionIdleGuard* guard = idleGuardProvider();
    guard->watchWindow(window);
    guard->start();
    // Closing the window first ends an open lesson's playback.
    _gate = std::make_unique<DesktopPlaybackGate>(window);
    imagePickerProvider();
    if (_dialogPicker)
        _dialogPicker->attach(nullptr, window);
}

// The kept-alive course lists belong to the account that read them.
void Providers::_accountChanged() {
    const auto& user = _session->state().user;
    const std::optional<qint64> accountId = user ? std::optional(user->id) : std::nullopt;
    // Compares ids, not whole users: locking, unlocking or editing the profile keeps the id and
    // leaves the lists alone.
    if (accountId == _accountId)
        return;
    const bool hadAccount = _accountId.has_value();
    _accountId = accountId;
    // From no account to 7 drops nothing, because signing out already did. From 7 to none, or from
    // 7 straight to 9, goes on to the resets.
    if (!hadAccount)
        return;
    // Tests the fields instead of calling the providers, which would create lists nobody has asked
    // for. A new list that depends on the account needs its own reset here; the public contact
    // details do not.
    if (_catalog)
        _catalog->reset();
    if (_myCourses)
        _myCourses->reset();
    if (_myPurchases)
        _myPurchases->reset();
    if (_bookmarks)
        _bookmarks->reset();
    if (_tickets)
        _tickets->reset();
}

} // namespace lms
