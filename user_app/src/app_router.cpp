/*
 * Turns location strings into routes and keeps the stack of pages they open. matchLocation splits
 * a string into a RouteMatch, redirectFor says where the session state sends it instead, and the
 * router runs both before it touches its stack. Each change of the stack then goes out as
 * navigated and changed. A router that has not started, or a location that matches nothing, reads
 * as NotFound.
 */
#include "app_router.h"

#include "providers.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QUrlQuery>

namespace lms {

namespace {

struct FixedRoute {
    const char* path;
    RouteId route;
};

// In matching order; the parameterised routes follow their fixed siblings.
constexpr FixedRoute kFixedRoutes[] = {
    {"/login", RouteId::Login},       {"/catalog", RouteId::Catalog},
    {"/library", RouteId::Library},   {"/bookmarks", RouteId::Bookmarks},
    {"/notes", RouteId::Notes},       {"/meetings", RouteId::Meetings},
    {"/support", RouteId::Support},   {"/support/new", RouteId::NewTicket},
    {"/stats", RouteId::Stats},       {"/settings", RouteId::Settings},
    {"/payments", RouteId::Payments},
};

QString absolutePath(QString path) {
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    return path;
}

// Trailing slashes do not change which route matches.
QString matchingPath(QString path) {
    // The size check keeps "/" itself from becoming empty; "/notes//" becomes "/notes".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

// The digits are checked by hand because toLongLong alone would also take surrounding spaces. "+7"
// gives 7, a lone "-" or "1.5" gives nothing, and a number outside 64 bits clears ok and gives
// nothing too.
std::optional<qint64> parseRouteInt(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = (text.front() == u'-' || text.front() == u'+') ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A page's path in the app module without ".qml": a feature's pages sit in its
// folder, the frame's own at the top.
QString RouteMatch::pageName() const {
    switch (route) {
    case RouteId::Login:
        return QStringLiteral("LoginPage");
    case RouteId::Catalog:
        return QStringLiteral("catalog/CatalogPage");
    case RouteId::Library:
        return QStringLiteral("library/MyCoursesPage");
    case RouteId::Bookmarks:
        return QStringLiteral("bookmarks/BookmarksPage");
    case RouteId::Notes:
        return QStringLiteral("notes/NotesPage");
    case RouteId::Meetings:
        return QStringLiteral("meetings/MeetingsPage");
    case RouteId::Support:
        return QStringLiteral("support/SupportPage");
    case RouteId::NewTicket:
        return QStringLiteral("support/NewTicketPage");
    case RouteId::TicketDetail:
        return QStringLiteral("support/TicketDetailPage");
    case RouteId::Stats:
        return QStringLiteral("stats/StudentStatsPage");
    case RouteId::Settings:
        return QStringLiteral("settings/SettingsPage");
    case RouteId::Payments:
        return QStringLiteral("payments/PaymentsPage");
    case RouteId::CourseDetail:
        return QStringLiteral("course/CourseDetailPage");
    case RouteId::NotFound:
        break;
    }
    return QStringLiteral("NotFoundPage");
}

QVariantMap RouteMatch::pageProperties() const {
    QVariantMap props;
    if (route == RouteId::CourseDetail) {
        props.insert(QStringLiteral("courseId"), id.value_or(0));
        // An absent lesson or start goes over as an invalid QVariant, so the page can tell it from
        // an explicit 0.
        props.insert(QStringLiteral("lessonId"), lesson ? QVariant(*lesson) : QVariant());
        props.insert(QStringLiteral("startSeconds"), start ? QVariant(*start) : QVariant());
    } else if (route == RouteId::TicketDetail) {
        props.insert(QStringLiteral("ticketId"), id.value_or(0));
    } else if (route == RouteId::NotFound) {
        props.insert(QStringLiteral("location"), location);
    }
    return props;
}

// For example, "courses/12/?lesson=3#top" gives path "/courses/12/", location
// "/courses/12/?lesson=3", id 12 and pageKey "course-12-lesson-3-t-0".
RouteMatch matchLocation(const QString& location) {
    RouteMatch match;
    QString raw = location.trimmed();
    // The fragment goes first, so a '?' behind the '#' is not taken for the start of a query.
    const qsizetype hash = raw.indexOf(u'#');
    if (hash >= 0)
        raw.truncate(hash);
    const qsizetype q = raw.indexOf(u'?');
    const QString query = q >= 0 ? raw.mid(q + 1) : QString();
    match.path = absolutePath(q >= 0 ? raw.left(q) : raw);
    match.location = query.isEmpty() ? match.path : match.path + u'?' + query;
    match.pageKey = match.path;
    const QString routePath = matchingPath(match.path);

    // Fixed paths are tried before the numbered ones: "/support/new" would otherwise fail as a
    // ticket id.
    for (const FixedRoute& fixed : kFixedRoutes) {
        if (routePath == QLatin1String(fixed.path)) {
            match.route = fixed.route;
            return match;
        }
    }

    // mid(1) drops the leading slash, which would give an empty first segment. Only two segments
    // can match, so "/courses/12/x" stays NotFound.
    const QStringList segments = routePath.mid(1).split(u'/');
    if (segments.size() == 2 && (segments[0] == u"support" || segments[0] == u"courses")) {
        const auto id = parseRouteInt(segments[1]);
        if (!id)
            return match; // malformed: not found
        match.id = id;
        if (segments[0] == u"support") {
            match.route = RouteId::TicketDetail;
            return match;
        }
        match.route = RouteId::CourseDetail;
        const QUrlQuery params(query);
        match.lesson = parseRouteInt(params.queryItemValue(QStringLiteral("lesson"), QUrl::FullyDecoded));
        match.start = parseRouteInt(params.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded));
        match.pageKey = QStringLiteral("course-%1-lesson-%2-t-%3")
                            .arg(*match.id)
                            .arg(match.lesson.value_or(0))
                            .arg(match.start.value_or(0));
    }
    return match;
}

// Being signed out outranks an unknown path: it goes to /login as well, while a signed-in user
// keeps the NotFound page.
std::optional<QString> redirectFor(const RouteMatch& match, bool signedIn) {
    const bool atLogin = match.route == RouteId::Login;
    if (!signedIn && !atLogin)
        return QStringLiteral("/login");
    if (signedIn && atLogin)
        return QStringLiteral("/catalog");
    return std::nullopt;
}

AppRouter::AppRouter(std::function<bool()> signedIn, QObject* parent)
    : QObject(parent), _signedIn(std::move(signedIn)) {}

// Before start() the stack is empty, and the shared default match lets the getters answer then.
// The reference can point into the stack, so it must not be kept across a navigation.
const RouteMatch& AppRouter::current() const {
    static const RouteMatch empty;
    return _stack.isEmpty() ? empty : _stack.last();
}

RouteMatch AppRouter::_resolve(const QString& location) const {
    RouteMatch match = matchLocation(location);
    // The rule sends signed-out users to /login and signed-in ones on to
    // /catalog, so two rounds settle; the cap guards against a loop.
    for (int round = 0; round < 4; ++round) {
        const auto target = redirectFor(match, signedIn());
        if (!target)
            break;
        match = matchLocation(*target);
    }
    return match;
}

void AppRouter::start() {
    // The root has no page of its own: signed out the rule sends it to
    // /login; a session confirmed before the window was made opens the catalog.
    if (_stack.isEmpty())
        go(signedIn() ? QStringLiteral("/catalog") : QStringLiteral("/"));
}

void AppRouter::go(const QString& location) {
    const RouteMatch match = _resolve(location);
    // The check needs a stack of one: going to the location already on top of a deeper stack still
    // drops the pages under it and signals Replace.
    if (_stack.size() == 1 && _stack.first().location == match.location &&
        _stack.first().pageKey == match.pageKey)
        return;
    _stack = {match};
    _emit(Operation::Replace);
}

void AppRouter::push(const QString& location) {
    const RouteMatch match = _resolve(location);
    if (match.route == RouteId::Login || (!_stack.isEmpty() && !_stack.last().inShell())) {
        // Pages outside the shell are never stacked: the location is replaced.
        go(location);
        return;
    }
    _stack.append(match);
    _emit(Operation::Push);
}

// The bottom page stays; false tells the caller there was nothing to go back to.
bool AppRouter::pop() {
    if (_stack.size() < 2)
        return false;
    _stack.removeLast();
    _emit(Operation::Pop);
    return true;
}

void AppRouter::refresh() {
    if (_stack.isEmpty())
        return;
    const RouteMatch& top = _stack.last();
    // Only the top page is tested, but go replaces the whole stack, so a sign-out also removes the
    // pages below.
    const auto target = redirectFor(top, signedIn());
    if (target)
        go(*target);
}

// Callers change the stack first, so handlers of either signal read the new current page.
// navigated comes before changed, so a view hears the operation before the properties are
// announced.
void AppRouter::_emit(Operation operation) {
    emit navigated(operation);
    emit changed();
}

AppRouter* AppRouter::create(QQmlEngine*, QJSEngine* engine) {
    return exposeToQml(Providers::require(engine).userRouterProvider());
}

} // namespace lms
