#pragma once

#include "media/audio_mime.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The voice-message clock for QML.
class VoiceFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString fmtMs(qint64 milliseconds) const { return AudioMime::fmtMs(milliseconds); }
};

} // namespace lms
