#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lms {

// Typed access to the build-time settings compiled into the binary.
struct BuildSettings {
    static QString baseUrl();
    static QString clientSecret();
    static QStringList certPins();
    static QString makersUrl();
    static QByteArray devTrustAnchorPem();
    // Development builds only: a shorter idle lock for trying it by hand (0: none).
    static int devIdleSeconds();
    static QString version();
};

} // namespace lms
