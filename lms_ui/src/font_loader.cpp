#include "font_loader.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace lms {

int installAppFonts() {
    int loaded = 0;
    const QDir dir(QStringLiteral(":/fonts"));
    for (const QString& name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0)
            ++loaded;
    }
    if (loaded > 0) {
        QFont font(QStringLiteral("Vazirmatn"));
        font.setPixelSize(14);
        QGuiApplication::setFont(font);
    }
    return loaded;
}

} // namespace lms
