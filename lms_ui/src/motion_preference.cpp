/*
 * Decides once, at construction, whether motion is reduced, from an environment variable and two
 * desktop settings files. The files are searched by key as plain text, without regard to ini
 * sections. The rule is a static function over the three texts, so it can run without a desktop.
 */
#include "motion_preference.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace lms {

namespace {

QString readSmall(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads 256 KiB at most; a key beyond that counts as absent, as it does when the file cannot
    // be opened.
    return QString::fromUtf8(file.read(256 * 1024));
}

// The value of `key` in an ini text, trimmed; "" when absent.
QString iniValue(const QString& text, const QString& key) {
    const QRegularExpression line(QStringLiteral("^\\s*") + QRegularExpression::escape(key) +
                                      QStringLiteral("\\s*=\\s*(.*?)\\s*$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

bool MotionPreference::reducedFrom(const QString& envValue, const QString& gtkSettings, const QString& kdeGlobals) {
    const QString env = envValue.trimmed().toLower();
    // A variable that is not blank settles the answer: "0" returns false here, and the desktop
    // texts are not looked at.
    if (!env.isEmpty())
        return env == QLatin1String("1") || env == QLatin1String("true");
    const QString gtk = iniValue(gtkSettings, QStringLiteral("gtk-enable-animations")).toLower();
    if (gtk == QLatin1String("0") || gtk == QLatin1String("false"))
        return true;
    const QString factor = iniValue(kdeGlobals, QStringLiteral("AnimationDurationFactor"));
    bool ok = false;
    const double value = factor.toDouble(&ok);
    return ok && value == 0.0;
}

MotionPreference::MotionPreference(QObject* parent) : QObject(parent) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    _reduced = reducedFrom(qEnvironmentVariable("LMS_REDUCED_MOTION"),
                           readSmall(QDir(config).filePath(QStringLiteral("gtk-3.0/settings.ini"))),
                           readSmall(QDir(config).filePath(QStringLiteral("kdeglobals"))));
}

} // namespace lms
