#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace lms {

// The first user-perceived character (extended grapheme cluster) of a text, after
// trimming; "?" when nothing is left. A letter avatar shows it.
QString firstGrapheme(const QString& text);

// Small text helpers for views.
class LmsText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString firstGrapheme(const QString& text) const { return lms::firstGrapheme(text); }
};

} // namespace lms
