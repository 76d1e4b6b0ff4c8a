#pragma once

#include "api/api_client.h"
#include "async_entry.h"
#include "models/commerce.h"
#include "models/contact_info.h"
#include "models/bookmark_item.h"
#include "storage/app_secrets.h"
#include "storage/cached_reads.h"

#include <QJSEngine>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;
class QWindow;

namespace lms {

class AppRouter;
class AppSecrets;
class CachedImageSource;
class DesktopPlaybackGate;
class DialogImagePicker;
class FullPages;
class ImagePicker;
class JsonCacheStore;
class LmsRepository;
class MediaCacheStore;
class PictureFetcher;
class SessionIdleGuard;
class SessionNotifier;
class ShellProviders;
class StudentShellModel;
class TokenStore;
class UnreadTicketsPoller;
class TicketListFamily;

using CourseListEntry = AsyncEntry<CachedListResult>;
using PurchasesEntry = AsyncEntry<QList<PurchaseRecord>>;
using ContactInfoEntry = AsyncEntry<ContactInfo>;
using BookmarkListEntry = AsyncEntry<QList<BookmarkItem>>;

// Hands a container's object to QML without giving QML its ownership.
template <typename T> T* exposeToQml(T* object) {
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

// The provider container: the one owner of the long-lived objects, each made
// on first read and kept for the life of the container. The application has
// one; each test builds its own. QML reaches it through the engine it was
// attached to (singletons' create() and view models' classBegin()).
class Providers : public QObject {
    Q_OBJECT
public:
    struct Config {
        ApiClientOptions client = ApiClientOptions::fromBuildSettings();
        // Vault namespace of appSecretsProvider.
        QString vaultNamespace = QStringLiteral("user");
        // Cache stores; null: the process-wide ones (tests pass their own).
        JsonCacheStore* jsonCache = nullptr;
        MediaCacheStore* mediaCache = nullptr;
        // Tests replace what the other side does; null: the repository's reads.
        CourseListEntry::Loader catalogLoader;
        CourseListEntry::Loader myCoursesLoader;
        CourseListEntry::Peek myCoursesPeek;
        std::function<QCoro::Task<int>()> unreadTicketsReader;
        // Opens an address in the system's handler.
        std::function<void(const QString&)> openUrl;
        // Chooses a picture; null: the system's file dialog.
        std::shared_ptr<ImagePicker> imagePicker;
    };

    explicit Providers(QObject* parent = nullptr);
    Providers(Config config, QObject* parent = nullptr);
    ~Providers() override;

    AppSecrets* appSecretsProvider();
    TokenStore* tokenStoreProvider();
    ApiClient* apiClientProvider();
    // The typed service operations over apiClientProvider; pages and view models
    // reach the service only through it.
    LmsRepository* repositoryProvider();
    SessionNotifier* sessionProvider();
    // The router; re-runs its redirect on every session change.
    AppRouter* userRouterProvider();
    // The shell's shared state: search text, browse filters, the course title.
    ShellProviders* shellStateProvider();
    UnreadTicketsPoller* studentUnreadTicketsProvider();
    StudentShellModel* shellProvider();
    // Pages over the whole window (the player).
    FullPages* fullPagesProvider();
    SessionIdleGuard* idleGuardProvider();
    // Kept alive; dropped when another account signs in.
    CourseListEntry* catalogProvider();
    CourseListEntry* myCoursesProvider();
    // Auto-disposed: the student's purchases, and the support staff's contact details.
    PurchasesEntry* myPurchasesProvider();
    ContactInfoEntry* contactInfoProvider();
    // Kept alive; stale after a bookmark is saved or removed anywhere in the app.
    BookmarkListEntry* bookmarksProvider();
    // The support page's ticket lists, one auto-disposed stream per status filter.
    TicketListFamily* studentTicketsProvider();
    // Null until a window is attached.
    DesktopPlaybackGate* playbackGateProvider();
    // The settings page's picture chooser.
    ImagePicker* imagePickerProvider();

    // The settings it was made with (the player's proxy trusts the service as the client does).
    const Config& config() const { return _config; }
    void openUrl(const QString& url) const;

    // The window: the idle guard watches it and closing it first ends a playing lesson.
    void attachWindow(QWindow* window);

    // QML created in `engine` takes its services from this container.
    void attachTo(QQmlEngine& engine);
    static Providers* fromEngine(QJSEngine* engine);
    // The container of the engine that created `qmlObject` (null outside QML).
    static Providers* of(const QObject* qmlObject);
    // For singletons' create(): the engine's container, asserted present.
    static Providers& require(QJSEngine* engine);

private:
    void _accountChanged();

    Config _config;
    std::optional<qint64> _accountId;
    std::unique_ptr<TokenStore> _tokenStore;
    std::unique_ptr<ApiClient> _apiClient;
    std::unique_ptr<LmsRepository> _repository;
    std::unique_ptr<SessionNotifier> _session;
    std::unique_ptr<AppRouter> _router;
    std::unique_ptr<ShellProviders> _shellState;
    std::unique_ptr<UnreadTicketsPoller> _unread;
    std::unique_ptr<StudentShellModel> _shell;
    std::unique_ptr<FullPages> _fullPages;
    std::unique_ptr<SessionIdleGuard> _guard;
    std::unique_ptr<CourseListEntry> _catalog;
    std::unique_ptr<CourseListEntry> _myCourses;
    std::unique_ptr<PurchasesEntry> _myPurchases;
    std::unique_ptr<ContactInfoEntry> _contactInfo;
    std::unique_ptr<BookmarkListEntry> _bookmarks;
    std::unique_ptr<TicketListFamily> _tickets;
    std::unique_ptr<DesktopPlaybackGate> _gate;
    std::unique_ptr<PictureFetcher> _pictures;
    std::unique_ptr<CachedImageSource> _images;
    std::unique_ptr<DialogImagePicker> _dialogPicker;
};

} // namespace lms
