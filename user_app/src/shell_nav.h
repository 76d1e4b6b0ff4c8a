#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace lms {

class AppRouter;

// One entry of the student shell's navigation list.
struct StudentDestination {
    QString icon;         // outlined glyph
    QString selectedIcon; // filled glyph
    QString label;
    QString target;
    bool badge = false; // the red dot (support entry only)
};

// The navigation list in display order; the support entry carries the badge
// when the student has unread tickets.
QList<StudentDestination> studentDestinations(bool hasUnreadTickets);
// The highlighted position for a location path (0 for the catalog and courses).
int studentIndexFor(const QString& path);
// The breadcrumb (page title) for a location path.
QString studentCrumbFor(const QString& path);
// The target of a position; anything outside 0..8 is the catalog.
QString studentTargetFor(int position);
// Replaces the router's location with the position's target.
void goStudentDestination(AppRouter& router, int position);

constexpr int kSupportPosition = 6;
constexpr int kDestinationCount = 9;

// The same rules for QML.
class ShellNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ShellNav(AppRouter* router, QObject* parent = nullptr) : QObject(parent), _router(router) {}
    static ShellNav* create(QQmlEngine*, QJSEngine* engine);

    Q_INVOKABLE QVariantList destinations(bool hasUnreadTickets) const;
    Q_INVOKABLE int indexFor(const QString& path) const { return studentIndexFor(path); }
    Q_INVOKABLE QString crumbFor(const QString& path) const { return studentCrumbFor(path); }
    Q_INVOKABLE void go(int position) const;

private:
    QPointer<AppRouter> _router;
};

} // namespace lms
