/*
 * Works out what the shell frame shows from the current path, the shared shell state, the unread
 * count and the user hook, and turns its actions into router moves, state writes or hook calls. No
 * result is cached: getters read their source when called, and one changed signal makes QML read
 * them again. The router, shell state and poller trigger that signal themselves, but the user hook
 * cannot, so sessionChanged must be called for it. A null source or an unset hook gives a fallback
 * value or an action without effect.
 */
#include "student_shell.h"

#include <QJSEngine>
#include <QQmlEngine>

#include "app_router.h"
#include "providers.h"
#include "config/build_settings.h"
#include "shell_nav.h"
#include "shell_providers.h"

namespace lms {

namespace {
QString persianDigits(QString text) {
    for (QChar& c : text) {
        // The range test keeps the offset within 0 to 9, so '7' becomes U+06F7 while dots and
        // letters pass unchanged: "1.2" keeps its dot.
        if (c >= u'0' && c <= u'9')
            c = QChar(0x06F0 + (c.unicode() - u'0'));
    }
    return text;
}
} // namespace

bool isSearchRoute(const QString& path) {
    return path == QLatin1String("/catalog") || path == QLatin1String("/library");
}

QString shellTitle(const QString& path, const QString& courseTitle) {
    // The trailing slash limits this to a path below the list; "/courses" itself takes its title
    // from the navigation rules. A title that is blank after trimming gives the generic course
    // heading.
    if (path.startsWith(QLatin1String("/courses/"))) {
        const QString trimmed = courseTitle.trimmed();
        return trimmed.isEmpty() ? QStringLiteral("جزئیات دوره") : trimmed;
    }
    return studentCrumbFor(path);
}

// Only pages below a list have a back target: "/support/1" leads to "/support", while "/support"
// itself gives nothing, which also makes hasBack false.
std::optional<QString> backTargetFor(const QString& path) {
    if (path.startsWith(QLatin1String("/courses/")))
        return QStringLiteral("/catalog");
    if (path.startsWith(QLatin1String("/support/")))
        return QStringLiteral("/support");
    return std::nullopt;
}

StudentShellModel::StudentShellModel(AppRouter* router, ShellProviders* providers,
                                     UnreadTicketsPoller* unread, Hooks hooks, QObject* parent)
    : QObject(parent), _router(router), _providers(providers), _unread(unread), _hooks(std::move(hooks)) {
    if (_router)
        connect(_router, &AppRouter::changed, this, &StudentShellModel::changed);
    // The filter signals are not connected because no property here reads the filters.
    if (_providers) {
        connect(_providers, &ShellProviders::queryChanged, this, &StudentShellModel::changed);
        connect(_providers, &ShellProviders::courseCrumbTitleChanged, this, &StudentShellModel::changed);
    }
    if (_unread)
        connect(_unread, &UnreadTicketsPoller::countChanged, this, &StudentShellModel::changed);
}

QString StudentShellModel::path() const {
    return _router ? _router->path() : QString();
}

// Off the search routes the text reads as empty even though the query is still stored, so back()
// from a course to the catalog shows the search again.
QString StudentShellModel::searchText() const {
    return searchEnabled() && _providers ? _providers->query() : QString();
}

QString StudentShellModel::title() const {
    return shellTitle(path(), _providers ? _providers->courseCrumbTitle() : QString());
}

int StudentShellModel::selectedIndex() const {
    return studentIndexFor(path());
}

bool StudentShellModel::hasUnread() const {
    return _unread && _unread->count() > 0;
}

// The map keys are the names QML reads, so a renamed key must change there too.
QVariantList StudentShellModel::destinations() const {
    QVariantList out;
    for (const StudentDestination& d : studentDestinations(hasUnread())) {
        out.append(QVariantMap{{QStringLiteral("icon"), d.icon},
                               {QStringLiteral("selectedIcon"), d.selectedIcon},
                               {QStringLiteral("label"), d.label},
                               {QStringLiteral("target"), d.target},
                               {QStringLiteral("badge"), d.badge}});
    }
    return out;
}

QString StudentShellModel::displayName() const {
    const auto user = _hooks.user ? _hooks.user() : std::nullopt;
    // The fallback is for a missing user; a user with an empty name shows an empty name.
    return user ? user->name : QStringLiteral("Varnel LMS");
}

QString StudentShellModel::roleLabel() const {
    return QStringLiteral("دانشجو");
}

QString StudentShellModel::avatarUrl() const {
    const auto user = _hooks.user ? _hooks.user() : std::nullopt;
    return user ? user->avatarUrl : QString();
}

QString StudentShellModel::versionLabel() const {
    return QStringLiteral("نسخه ") + persianDigits(BuildSettings::version());
}

QString StudentShellModel::makersUrl() const {
    return BuildSettings::makersUrl();
}

void StudentShellModel::search(const QString& text) {
    if (searchEnabled() && _providers)
        _providers->setQuery(text);
}

void StudentShellModel::clearSearch() {
    if (searchEnabled() && _providers)
        _providers->setQuery(QString());
}

// Leads to the fixed parent of the path, whatever page was open before.
void StudentShellModel::back() {
    const auto target = backTargetFor(path());
    if (target && _router)
        _router->go(*target);
}

// searchEnabled() judges the page being left, so the query step must come before the router moves.
// Catalog to settings keeps the query, and settings to library then clears it.
void StudentShellModel::choose(int index) {
    // A search survives moving between the two search pages only.
    if (!searchEnabled() && _providers)
        _providers->setQuery(QString());
    // Asks for the target instead of comparing the index, so a position outside the list, such as
    // 9, also resets the filter because it leads to the catalog. The library's filter is kept.
    if (studentTargetFor(index) == QLatin1String("/catalog") && _providers)
        _providers->setCatalogFilter(ShellProviders::kFilterAll);
    if (_router)
        goStudentDestination(*_router, index);
}

void StudentShellModel::openProfile() {
    if (_router)
        _router->go(QStringLiteral("/settings"));
}

void StudentShellModel::logout() {
    if (_hooks.logout)
        _hooks.logout();
}

void StudentShellModel::openMakers() {
    if (_hooks.openUrl)
        _hooks.openUrl(makersUrl());
}

StudentShellModel* StudentShellModel::create(QQmlEngine*, QJSEngine* engine) {
    return exposeToQml(Providers::require(engine).shellProvider());
}

} // namespace lms
