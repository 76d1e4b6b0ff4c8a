#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lms {

// Why an item last took the focus: a control built on plain items draws its
// focus ring for keyboard focus (Tab, Backtab, a shortcut) only, as the
// controls' own visualFocus does, and not after a click or a page's
// forceActiveFocus().
class FocusReasonAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

public:
    explicit FocusReasonAttached(QObject* item);

    bool keyboard() const { return _keyboard; }

signals:
    void keyboardChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _keyboard = false;
};

// QML: `FocusReason.keyboard` on any item.
class FocusReason : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FocusReason is an attached property")
    QML_ATTACHED(FocusReasonAttached)

public:
    static FocusReasonAttached* qmlAttachedProperties(QObject* object) { return new FocusReasonAttached(object); }
};

} // namespace lms
