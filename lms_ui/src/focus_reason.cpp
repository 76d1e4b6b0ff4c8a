/*
 * Watches an item's focus events through an event filter and turns them into one flag, signalling
 * only when its value flips.
 */
#include "focus_reason.h"

#include <QFocusEvent>

namespace lms {

FocusReasonAttached::FocusReasonAttached(QObject* item) : QObject(item) {
    if (item)
        item->installEventFilter(this);
}

bool FocusReasonAttached::eventFilter(QObject*, QEvent* event) {
    bool keyboard = _keyboard;
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    } else if (event->type() == QEvent::FocusOut) {
        keyboard = false;
    }
    if (keyboard != _keyboard) {
        _keyboard = keyboard;
        emit keyboardChanged();
    }
    // The event is only observed; returning true would keep it from reaching the item.
    return false;
}

} // namespace lms
