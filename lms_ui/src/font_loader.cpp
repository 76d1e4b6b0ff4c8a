#include "font_loader.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTextLayout>
#include <QTimer>

#include <memory>
#include <utility>

namespace lms {

namespace {

// Weights no page draws at start; they are registered after the first frame.
bool isLateWeight(const QString& fileName) {
    static const QStringList late{QStringLiteral("Thin"), QStringLiteral("ExtraLight"),
                                  QStringLiteral("Light"), QStringLiteral("Black")};
    const QString weight = fileName.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0);
    return late.contains(weight);
}

struct FacePreparation {
    QList<FontFace> faces;
    std::function<bool()> wanted;
    qsizetype next = 0;
};

void prepareNextFace(const std::shared_ptr<FacePreparation>& preparation) {
    if (preparation->next >= preparation->faces.size() || !preparation->wanted())
        return;
    const FontFace face = preparation->faces.at(preparation->next++);
    // The application font carries the family and the hinting every page's text inherits.
    QFont font = QGuiApplication::font();
    font.setPixelSize(face.pixelSize);
    font.setWeight(QFont::Weight(face.weight));
    // Persian words with joined forms, and digits: both scripts' engines and shapers.
    static const QString sample =
        QStringLiteral("دوره‌های آموزشی برنامه‌نویسی پیشرفته، پشتیبانی و پرداخت 0123456789");
    QTextLayout layout(sample, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QTimer::singleShot(0, QCoreApplication::instance(), [preparation] { prepareNextFace(preparation); });
}

} // namespace

int installAppFonts(QQmlApplicationEngine* firstWindowFrom) {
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
        // Each registration parses a file and resets the font caches; done
        // before the first frame, it would delay the window by several files.
        QCoreApplication* app = QCoreApplication::instance();
        auto pending = std::make_shared<QStringList>(later);
        auto registerLater = [pending] {
            for (const QString& path : std::exchange(*pending, {}))
                QFontDatabase::addApplicationFont(path);
        };
        auto afterFirstFrameOf = [app, registerLater](QQuickWindow* window) {
            QObject::connect(window, &QQuickWindow::frameSwapped, app, registerLater, Qt::SingleShotConnection);
            // A window that never draws does not hold them back for long.
            QTimer::singleShot(2000, app, registerLater);
        };
        if (firstWindowFrom) {
            QObject::connect(
                firstWindowFrom, &QQmlApplicationEngine::objectCreated, app,
                [registerLater, afterFirstFrameOf](QObject* object) {
                    if (auto* window = qobject_cast<QQuickWindow*>(object))
                        afterFirstFrameOf(window);
                    else
                        registerLater();
                },
                Qt::SingleShotConnection);
        } else {
            QTimer::singleShot(0, app, [registerLater, afterFirstFrameOf] {
                for (QWindow* window : QGuiApplication::topLevelWindows()) {
                    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
                        afterFirstFrameOf(quick);
                        return;
                    }
                }
                registerLater();
            });
        }
    }
    if (loaded > 0) {
        QFont font(QStringLiteral("Vazirmatn"));
        font.setPixelSize(14);
        // Hinting runs the auto-hinter on every glyph of every size a page uses
        // (about a millisecond per size at start); unhinted glyphs, as macOS
        // draws them, differ from hinted ones by a fraction of a pixel.
        font.setHintingPreference(QFont::PreferNoHinting);
        QGuiApplication::setFont(font);
    }
    return loaded;
}

void prepareFontFaces(QList<FontFace> faces, std::function<bool()> wanted) {
    if (!QCoreApplication::instance() || faces.isEmpty())
        return;
    auto preparation = std::make_shared<FacePreparation>(FacePreparation{std::move(faces), std::move(wanted)});
    QTimer::singleShot(0, QCoreApplication::instance(), [preparation] { prepareNextFace(preparation); });
}

} // namespace lms
