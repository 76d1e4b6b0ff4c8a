// Resident memory while the viewer's page column scrolls through a 300-page
// document, against the same process holding only the document's bytes (the
// baseline, measured first in the same run). Pages are drawn as they come
// into view, so the growth stays near a few rendered pages, not 300.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "font_loader.h"
#include "pdf_writer.h"
#include "pdfs/pdf_memory_document.h"
#include "providers.h"

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms;

namespace {

constexpr int kPages = 300;
constexpr double kMiB = 1024.0 * 1024.0;

double residentMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096.0 / kMiB;
}

// Lets the page items render (their timers) and the frame that shows them go by.
void settle(QQuickWindow& window, int& frames, int ms = 60) {
    QElapsedTimer t;
    t.start();
    int before = frames;
    window.update();
    qint64 lastFrameAt = 0;
    while (t.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (frames != before) {
            before = frames;
            lastFrameAt = t.elapsed();
        }
        // At least one frame, then quiet for a while (no page still rendering).
        if (lastFrameAt > 0 && t.elapsed() >= ms && t.elapsed() - lastFrameAt >= 15)
            break;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    installAppFonts();
    Providers providers;
    QQmlEngine engine;
    providers.attachTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/"));

    QQuickWindow window;
    window.resize(1280, 800);
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Varnel.App\nimport \"qrc:/Varnel/App/pdfs\"\nPdfPageColumn {}",
                      QUrl(QStringLiteral("qrc:/bench.qml")));
    window.show();
    settle(window, frames, 200);
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        std::fprintf(stderr, "frames after show %d\n", frames);

    // Baseline: the window up, the QML types ready, and the bytes held.
    QByteArray bytes = lms::dev::writeDemoPdf(QStringLiteral("Varnel memory benchmark"), kPages);
    const double baseline = residentMiB();

    auto document = std::make_unique<PdfMemoryDocument>(QStringLiteral("bench"), bytes);
    bytes = QByteArray(); // the document holds the one copy now
    if (!document->isReady() || document->pageCount() != kPages) {
        std::fprintf(stderr, "the benchmark document did not open\n");
        return 1;
    }
    std::unique_ptr<QObject> object(component.create());
    auto* column = qobject_cast<QQuickItem*>(object.get());
    if (!column) {
        std::fprintf(stderr, "page column did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    column->setParentItem(window.contentItem());
    column->setSize(QSizeF(1280, 800));
    column->setProperty("document", QVariant::fromValue(document.get()));
    settle(window, frames, 300);
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        std::fprintf(stderr, "column up: frames %d height %.0f contentHeight %.0f\n", frames,
                     column->height(), column->property("contentHeight").toReal());

    double peak = residentMiB();
    QElapsedTimer timer;
    timer.start();
    int steps = 0;
    // Down the whole document, half a view at a time, each step drawn.
    const auto scrollThrough = [&](int lastPage) {
        // The column keeps the pages in view where they are when sizes change,
        // so its start moves (originY); the first page is there.
        QMetaObject::invokeMethod(column, "goToPage", Q_ARG(QVariant, 1));
        settle(window, frames);
        while (true) {
            const qreal y = column->property("contentY").toReal();
            const qreal end = column->property("originY").toReal() + column->property("contentHeight").toReal() -
                              column->height();
            const int top = column->property("topPage").toInt();
            if (y >= end - 1 || top >= lastPage) {
                if (qEnvironmentVariableIsSet("BENCH_TRACE"))
                    std::fprintf(stderr, "pass ends: y %.0f end %.0f top %d\n", y, end, top);
                break;
            }
            column->setProperty("contentY", std::min(end, y + column->height() / 2));
            settle(window, frames, 10);
            peak = std::max(peak, residentMiB());
            ++steps;
            if (qEnvironmentVariableIsSet("BENCH_TRACE") && steps % 50 == 0)
                std::fprintf(stderr, "step %d page %d y %.0f rss %.1f t %lld ms\n", steps, top, y, residentMiB(),
                             timer.elapsed());
        }
    };
    scrollThrough(kPages);
    const double afterWhole = residentMiB();
    const double wholeSeconds = timer.elapsed() / 1000.0;

    // Zoomed in (three times the fitted width) through the first 40 pages.
    column->setProperty("zoom", 3.0);
    settle(window, frames, 300);
    const int fittedSteps = steps;
    scrollThrough(40);
    const int zoomedSteps = steps - fittedSteps;

    const double goal = 3 * baseline + 100;
    std::printf("document: %d pages, %.2f MiB of bytes\n", kPages, document->byteSize() / kMiB);
    std::printf("baseline (bytes held alone):      %.1f MiB resident\n", baseline);
    std::printf("peak while scrolling (fit, x3):   %.1f MiB resident (%d + %d steps, whole document in %.1f s)\n",
                peak, fittedSteps, zoomedSteps, wholeSeconds);
    std::printf("after the fitted pass:            %.1f MiB resident\n", afterWhole);
    std::printf("growth over the baseline:         %.1f MiB\n", peak - baseline);
    std::printf("ratio peak / baseline:            %.2f\n", peak / baseline);
    std::printf("goal peak <= 3 x baseline + 100 MiB (%.1f MiB): %s\n", goal, peak <= goal ? "met" : "MISSED");
    // The last line in the form every benchmark ends with: the same goal as a ratio.
    std::printf("pdf_memory: ratio=%.2f goal<=%.2f\n", peak / baseline, goal / baseline);
    object.reset();
    return peak <= goal ? 0 : 1;
}
