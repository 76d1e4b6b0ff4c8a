/*
 * Returns the compiled-in build constants as Qt types, trimming whitespace from the client secret
 * and the PEM, and splitting the pin list.
 */
#include "config/build_settings.h"

#include <lms/build_config.h>

namespace lms {

QString BuildSettings::baseUrl() { return QString::fromUtf8(build::kBaseUrl); }

QString BuildSettings::clientSecret() { return QString::fromUtf8(build::kClientSecret).trimmed(); }

QStringList BuildSettings::certPins() {
    QStringList pins;
    for (const QString& pin : QString::fromUtf8(build::kCertPins).split(u';', Qt::SkipEmptyParts)) {
        const QString p = pin.trimmed().toLower();
        // A blank entry such as " " survives SkipEmptyParts, so it is dropped after trimming: "AB;
        // ;cd" yields "ab" and "cd".
        if (!p.isEmpty())
            pins << p;
    }
    return pins;
}

QString BuildSettings::makersUrl() { return QString::fromUtf8(build::kMakersUrl); }

QByteArray BuildSettings::devTrustAnchorPem() { return QByteArray(build::kDevTrustAnchorPem).trimmed(); }

int BuildSettings::devIdleSeconds() { return build::kDevIdleSeconds; }

QString BuildSettings::version() { return QString::fromUtf8(build::kVersion); }

} // namespace lms
