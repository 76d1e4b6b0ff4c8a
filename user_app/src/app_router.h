#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace lms {

// The routes of the app, in matching order.
enum class RouteId {
    NotFound,
    Login,
    Catalog,
    Library,
    Bookmarks,
    Notes,
    Meetings,
    Support,
    NewTicket,
    TicketDetail,
    Stats,
    Settings,
    Payments,
    CourseDetail,
};

// A location resolved against the route table.
struct RouteMatch {
    RouteId route = RouteId::NotFound;
    QString location;             // as navigated to, normalised
    QString path;                 // without query or fragment
    std::optional<qint64> id;     // :id of /support/:id and /courses/:id
    std::optional<qint64> lesson; // ?lesson= of a course page
    std::optional<qint64> start;  // ?t= of a course page
    QString pageKey;

    bool inShell() const { return route != RouteId::Login && route != RouteId::NotFound; }
    // The QML page component the route shows (e.g. "CatalogPage").
    QString pageName() const;
    // What the page is created with: courseId, lessonId, startSeconds, ticketId.
    QVariantMap pageProperties() const;
};

// Splits a location into its route and parameters. A trailing slash does not
// change the route (the path keeps it); a non-numeric :id gives NotFound; a non-numeric lesson or t
// is treated as absent.
RouteMatch matchLocation(const QString& location);

// The redirect rule: where a navigation to `match` ends instead, if anywhere.
std::optional<QString> redirectFor(const RouteMatch& match, bool signedIn);

// Parses a whole signed decimal integer (optional sign, digits only, 64-bit).
std::optional<qint64> parseRouteInt(const QString& text);

// The app's router: the current location and its page stack. Every navigation and
// every session notification (refresh) runs the redirect rule.
class AppRouter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Router)
    QML_SINGLETON
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(QString pageName READ pageName NOTIFY changed)
    Q_PROPERTY(QString pageKey READ pageKey NOTIFY changed)
    Q_PROPERTY(QVariantMap pageProperties READ pageProperties NOTIFY changed)
    Q_PROPERTY(bool inShell READ inShell NOTIFY changed)
    Q_PROPERTY(bool notFound READ notFound NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)

public:
    enum class Operation { Replace, Push, Pop };
    Q_ENUM(Operation)

    explicit AppRouter(std::function<bool()> signedIn, QObject* parent = nullptr);

    // Starts at the root location "/", which the redirect sends on.
    void start();

    QString location() const { return current().location; }
    QString path() const { return current().path; }
    QString pageName() const { return current().pageName(); }
    QString pageKey() const { return current().pageKey; }
    QVariantMap pageProperties() const { return current().pageProperties(); }
    bool inShell() const { return current().inShell(); }
    bool notFound() const { return current().route == RouteId::NotFound; }
    bool signedIn() const { return _signedIn ? _signedIn() : false; }
    int depth() const { return int(_stack.size()); }
    const RouteMatch& current() const;
    const QList<RouteMatch>& stack() const { return _stack; }

    // Replaces the location (and the whole stack).
    Q_INVOKABLE void go(const QString& location);
    // Puts a location on top of the current one; pop returns to it.
    Q_INVOKABLE void push(const QString& location);
    Q_INVOKABLE bool pop();
    // Re-runs the redirect for the current location (after a session change).
    Q_INVOKABLE void refresh();

    static AppRouter* create(QQmlEngine*, QJSEngine* engine);

signals:
    void changed();
    // The page stack changed: the view replaces, pushes or pops a page.
    void navigated(AppRouter::Operation operation);

private:
    RouteMatch _resolve(const QString& location) const;
    void _emit(Operation operation);

    std::function<bool()> _signedIn;
    QList<RouteMatch> _stack;
};

} // namespace lms
