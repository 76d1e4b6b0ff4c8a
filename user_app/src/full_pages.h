#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace lms {

// Pages pushed over the whole window (above the shell and its routes), such as
// the player. They are not locations: the router does not see them. The host in
// Main.qml shows them; a page may hold its pop back while it finishes leaving.
// The host is made on the first push (`hostNeeded` comes just before it).
class FullPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

public:
    // No default constructor: QML must take the one instance from create().
    explicit FullPages(QObject* parent);

    int depth() const { return _depth; }

    // Shows the page `<pageName>.qml` of the app module, created with `properties`.
    Q_INVOKABLE void push(const QString& pageName, const QVariantMap& properties = {});
    // Removes the top page.
    Q_INVOKABLE void pop();
    // The host reports how many pages it shows.
    Q_INVOKABLE void setDepth(int depth);
    // The host is there for the pushes, or gone.
    Q_INVOKABLE void hostReady();
    Q_INVOKABLE void hostGone();

    static FullPages* create(QQmlEngine*, QJSEngine* engine);

signals:
    void pushRequested(const QString& pageName, const QVariantMap& properties);
    // A push came while there was no host.
    void hostNeeded();
    void popRequested();
    void depthChanged();

private:
    int _depth = 0;
    bool _hostReady = false;
};

} // namespace lms
