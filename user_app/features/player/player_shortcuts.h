#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lms {

// One key of the player: the Qt key, the characters that also mean it (so a
// Persian layout or a shifted "?" still finds it), the label shown for it, what
// it does in Persian, and the action name the page runs.
struct PlayerShortcut {
    int key = 0;
    QStringList texts;
    QString label;
    QString description;
    QString action;
};

// The player's one key table: the page's key handler looks keys up here and
// the shortcut sheet lists these rows, so the two always agree.
class PlayerShortcuts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // [{label, description, action}] in the order the sheet shows them.
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)

public:
    explicit PlayerShortcuts(QObject* parent = nullptr) : QObject(parent) {}

    static const QList<PlayerShortcut>& table();
    // The action for a pressed key, or empty. Modifiers other than Shift make
    // it no shortcut of the player (Ctrl+F is not full screen).
    static QString lookup(int key, const QString& text, int modifiers);

    Q_INVOKABLE QString actionFor(int key, const QString& text, int modifiers) const {
        return lookup(key, text, modifiers);
    }
    QVariantList rows() const;
};

} // namespace lms
