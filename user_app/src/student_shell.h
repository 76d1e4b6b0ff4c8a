#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace lms {

class AppRouter;
class ShellProviders;
class UnreadTicketsPoller;

// True exactly for the two search routes (whole path, no prefix match).
bool isSearchRoute(const QString& path);
// The page title: a course page shows its course's title (trimmed) when known.
QString shellTitle(const QString& path, const QString& courseTitle);
// Where the back button leads, or nothing when the path has no back button.
std::optional<QString> backTargetFor(const QString& path);

// Who the sidebar shows.
struct ShellUser {
    QString name;
    QString avatarUrl;
};

// The inputs of the shell frame, recomputed from the route, the session, the
// search text, the unread count and the course title; and the shell's actions.
class StudentShellModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(bool searchEnabled READ searchEnabled NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QVariantList destinations READ destinations NOTIFY changed)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString roleLabel READ roleLabel CONSTANT)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY changed)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
    Q_PROPERTY(QString makersUrl READ makersUrl CONSTANT)

public:
    struct Hooks {
        std::function<std::optional<ShellUser>()> user;
        std::function<void()> logout;
        std::function<void(const QString&)> openUrl;
    };

    StudentShellModel(AppRouter* router, ShellProviders* providers, UnreadTicketsPoller* unread, Hooks hooks,
                      QObject* parent = nullptr);

    QString path() const;
    bool searchEnabled() const { return isSearchRoute(path()); }
    QString searchText() const;
    QString title() const;
    int selectedIndex() const;
    QVariantList destinations() const;
    bool hasUnread() const;
    QString displayName() const;
    QString roleLabel() const;
    QString avatarUrl() const;
    bool hasBack() const { return backTargetFor(path()).has_value(); }
    QString versionLabel() const;
    QString makersUrl() const;

    // The top bar's search-change action: only on a search route.
    Q_INVOKABLE void search(const QString& text);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void back();
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void openMakers();

    // Call when the session's user changed.
    Q_INVOKABLE void sessionChanged() { emit changed(); }

    static StudentShellModel* create(QQmlEngine*, QJSEngine* engine);

signals:
    void changed();

private:
    QPointer<AppRouter> _router;
    QPointer<ShellProviders> _providers;
    QPointer<UnreadTicketsPoller> _unread;
    Hooks _hooks;
};

} // namespace lms
