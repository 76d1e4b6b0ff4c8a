#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lms {

// Whether the desktop asks applications to keep still: LMS_REDUCED_MOTION=1,
// GTK's "gtk-enable-animations" turned off, or KDE's animation speed at zero.
// Read once at start; decorative motion (the checkout buttons' turning border,
// page transitions, the loading indicators' easing) is held still or cut short
// when it is set. The watermark keeps moving: it protects, it does not decorate.
class MotionPreference : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced CONSTANT)

public:
    explicit MotionPreference(QObject* parent = nullptr);
    bool reduced() const { return _reduced; }

    // The rule over the texts read: the variable, GTK's settings.ini, KDE's kdeglobals.
    static bool reducedFrom(const QString& envValue, const QString& gtkSettings, const QString& kdeGlobals);

private:
    bool _reduced = false;
};

} // namespace lms
