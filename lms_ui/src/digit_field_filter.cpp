/*
 * Connects the notify signal of any object's text property to a private slot through the
 * meta-object system, so no concrete field type is needed. Each run reads the text, hands it to
 * the formatter and writes text and caret back.
 */
#include "digit_field_filter.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include "text/ascii_digits.h"

namespace lms {

DigitFieldFilterAttached::DigitFieldFilterAttached(QObject* field) : QObject(field), _field(field) {
    const QMetaObject* meta = field->metaObject();
    const int textIndex = meta->indexOfProperty("text");
    if (textIndex < 0)
        return;
    const QMetaMethod notify = meta->property(textIndex).notifySignal();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("apply()"));
    if (notify.isValid() && slot.isValid())
        connect(field, notify, this, slot);
}

void DigitFieldFilterAttached::setEnabled(bool enabled) {
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    emit enabledChanged();
    apply();
}

void DigitFieldFilterAttached::apply() {
    if (!_enabled || _applying || !_field)
        return;
    const QString text = _field->property("text").toString();
    const DigitFieldEdit edit = AsciiDigitFormatter::filter(text);
    // Writing the text fires its notify signal, which calls this slot again before setProperty
    // returns; the flag makes that inner call leave at once.
    _applying = true;
    if (edit.text != text)
        _field->setProperty("text", edit.text);
    _field->setProperty("cursorPosition", edit.cursorPosition);
    _applying = false;
}

} // namespace lms
