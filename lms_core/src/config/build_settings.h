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
    static QString version();
};

} // namespace lms
