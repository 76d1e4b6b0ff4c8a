#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The digits-only filter bound to a text field: after every change of the text
// the whole text is replaced by its digits (Persian and Arabic-Indic ones turned
// into ASCII) and the caret goes to the end.
class DigitFieldFilterAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit DigitFieldFilterAttached(QObject* field);

    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);

signals:
    void enabledChanged();

private slots:
    void apply();

private:
    QPointer<QObject> _field;
    bool _enabled = false;
    bool _applying = false;
};

// QML: `AsciiDigitFormatter.enabled: true` on a TextField.
class DigitFieldFilter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AsciiDigitFormatter)
    QML_UNCREATABLE("AsciiDigitFormatter is an attached property of text fields")
    QML_ATTACHED(DigitFieldFilterAttached)

public:
    static DigitFieldFilterAttached* qmlAttachedProperties(QObject* object) {
        return new DigitFieldFilterAttached(object);
    }
};

} // namespace lms
