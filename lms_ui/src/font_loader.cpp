#include "font_loader.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTimer>

namespace lms {

namespace {

// Weights no page draws at start; they are registered once the event loop runs.
bool isLateWeight(const QString& fileName) {
    static const QStringList late{QStringLiteral("Thin"), QStringLiteral("ExtraLight"),
                                  QStringLiteral("Light"), QStringLiteral("Black")};
    const QString weight = fileName.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0);
    return late.contains(weight);
}

} // namespace

int installAppFonts() {
    int loaded = 0;
    const QDir dir(QStringLiteral(":/fonts"));
    QStringList later;
    for (const QString& name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        if (isLateWeight(name) && QCoreApplication::instance()) {
            later.append(dir.filePath(name));
            ++loaded;
        } else if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0) {
            ++loaded;
        }
    }
    if (!later.isEmpty()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [later] {
            for (const QString& path : later)
                QFontDatabase::addApplicationFont(path);
        });
    }
    if (loaded > 0) {
        QFont font(QStringLiteral("Vazirmatn"));
        font.setPixelSize(14);
        QGuiApplication::setFont(font);
    }
    return loaded;
}

} // namespace lms
