// The catalog page with 2,000 courses against the same page with 20: time from
// the data's arrival to the first painted frame, and from a search keystroke
// to the repainted frame (the work, not the platform's frame pacing).
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "catalog/course_browse.h"
#include "providers.h"
#include "font_loader.h"
#include "shell_providers.h"

// Static QML plugins need an explicit reference to be linked in and registered; the page source in
// measureOnce imports Varnel.App and depends on it.
Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms;

namespace {

// Each figure is about 10 ms and moves by a few between runs: over 11 pairs
// the ratio of the medians swung between 0.8 and 1.2 for the same build.
constexpr int runs = 25;

// Opens when the data should arrive.
class Gate : public QObject {
    Q_OBJECT
signals:
    // The signal is not remembered. The loader in main() must already be waiting on it when
    // measureOnce emits it, or that run's data never arrives.
    void opened();
};

// Builds the same data for the same count, so runs are comparable. Each course has 4 fasls of 6
// lessons, so 2,000 courses carry 48,000 lessons.
QList<Course> makeCourses(int count) {
    QList<Course> out;
    qint64 lessonId = 1;
    for (int c = 1; c <= count; ++c) {
        Course course;
        course.id = c;
        course.title =
            QStringLiteral("دوره شماره %1 برنامه‌نویسی و طراحی").arg(c);
        course.description = QStringLiteral("<p>توضیح دوره %1 با چند جمله درباره محتوا و "
                                            "پروژه‌ها.</p>")
                                 .arg(c);
        // Prices cycle with the course number: course 29 costs 2,900,000, course 30 costs 0,
        // course 31 costs 100,000.
        course.priceToman = 100000 * (c % 30);
        course.hasPurchase = c % 4 == 0;
        course.searchIndex = QStringLiteral("course %1 python figma").arg(c);
        for (int f = 1; f <= 4; ++f) {
            Fasl fasl;
            // Unique across courses because f stays below 10: course 12, fasl 3 gives 123.
            fasl.id = c * 10 + f;
            fasl.sortOrder = f;
            fasl.title = QStringLiteral("فصل %1").arg(f);
            // lessonId is advanced here but never reset, so lesson ids stay unique over the whole
            // list.
            for (int l = 1; l <= 6; ++l, ++lessonId) {
                Lesson lesson;
                lesson.id = lessonId;
                lesson.sortOrder = l;
                lesson.title = QStringLiteral("جلسه %1 از فصل %2").arg(l).arg(f);
                lesson.description = QStringLiteral("<p>توضیح کوتاه این جلسه.</p>");
                lesson.durationSeconds = 600;
                fasl.lessons << lesson;
            }
            course.fasls << fasl;
        }
        // These totals are written by hand and must follow the loops above: 4 fasls, 4 * 6 = 24
        // lessons, 600 seconds each.
        course.faslCount = 4;
        course.lessonCount = 24;
        course.durationSeconds = 24 * 600;
        out << course;
    }
    return out;
}

// Polls without sleeping: processEvents returns at once when nothing is pending, which keeps the
// wait from adding idle time to a measured figure. The condition is tested before the clock, so
// one that already holds returns true without running any events.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Figures {
    double firstFrameMs = 0;
    double keystrokeMs = 0;
};

// What the catalog read answers in the current measurement.
struct Feed {
    Gate gate;
    QList<Course> courses;
};

// Runs one page through its whole life: created without data, given data, searched, destroyed. The
// list is put in the feed before the gate opens, since the loader reads it only then. The two
// timings share the frame counter, each against its own snapshot.
Figures measureOnce(QQmlEngine& engine, Providers& providers, Feed& feed, const QList<Course>& courses) {
    ShellProviders& shell = *providers.shellStateProvider();
    CourseListEntry& provider = *providers.catalogProvider();
    feed.courses = courses;
    provider.reset();
    Gate& gate = feed.gate;

    QQuickWindow window;
    window.resize(1280, 800);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Varnel.App\nimport \"qrc:/Varnel/App/catalog\"\nCatalogPage {}",
                      QUrl(QStringLiteral("qrc:/bench.qml")));
    // The page stays owned here: setParentItem below sets only the visual parent, so the window
    // does not delete it.
    std::unique_ptr<QObject> object(component.create());
    auto* page = qobject_cast<QQuickItem*>(object.get());
    if (!page) {
        std::fprintf(stderr, "catalog page did not load: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(984, 700));
    window.show();

    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    // Two frames go by first, so that showing the window and painting the page without data stay
    // out of the timing. They also give the loader event loop turns in which to reach the gate.
    waitUntil([&] { return frames >= 2; });

    Figures f;
    QElapsedTimer timer;
    // Data arrives: until the frame that shows the cards.
    int before = frames;
    timer.start();
    emit gate.opened();
    // Needs both a frame after the snapshot and a value in the provider; either alone does not end
    // the wait.
    waitUntil([&] { return frames > before && provider.hasValue(); });
    f.firstFrameMs = timer.nsecsElapsed() / 1e6;

    // Let the page settle (its search texts are prepared meanwhile), then one keystroke in the search field.
    QElapsedTimer settle;
    // Events are pumped rather than slept through, because timers and queued work on this thread
    // would otherwise stand still.
    settle.start();
    while (settle.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A fresh snapshot, since frames may have been painted while settling: with 57 counted so far,
    // the wait below ends at 58.
    before = frames;
    timer.restart();
    shell.setQuery(QStringLiteral("۱۲"));
    waitUntil([&] { return frames > before; });
    f.keystrokeMs = timer.nsecsElapsed() / 1e6;

    // The page goes before the query is cleared, so the clearing costs it no re-filter, and the
    // next run starts with an empty query.
    object.reset();
    shell.setQuery(QString());
    return f;
}

// Takes a copy, so the caller's order is kept. The list must not be empty; for an even size this
// is the upper middle, index 25 of 50.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    // The platform holds each requested frame back by a 5 ms timer when no
    // display refresh paces it; that wait has no work in it, yet it would
    // count as the keystroke's share of the frame. Here frames start at once.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    installAppFonts();
    Feed feed;
    Providers::Config config;
    config.catalogLoader = [&feed]() -> QCoro::Task<CachedListResult> {
        co_await qCoro(&feed.gate, &Gate::opened);
        co_return CachedListResult{feed.courses, false};
    };
    Providers providers(config);
    QQmlEngine engine;
    providers.attachTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/"));

    const QList<Course> small = makeCourses(20);
    const QList<Course> large = makeCourses(2000);
    measureOnce(engine, providers, feed, small); // warm-up: QML types, fonts, glyph caches

    std::vector<double> smallFirst, largeFirst, smallKey, largeKey;
    for (int i = 0; i < runs; ++i) {
        // Every other round the large list goes first.
        Figures s, l;
        if (i % 2 == 0) {
            s = measureOnce(engine, providers, feed, small);
            l = measureOnce(engine, providers, feed, large);
        } else {
            l = measureOnce(engine, providers, feed, large);
            s = measureOnce(engine, providers, feed, small);
        }
        smallFirst.push_back(s.firstFrameMs);
        largeFirst.push_back(l.firstFrameMs);
        smallKey.push_back(s.keystrokeMs);
        largeKey.push_back(l.keystrokeMs);
    }
    // The re-filter alone: 2,000 prepared search texts scanned for one query.
    BrowseIndex index(large);
    index.prepare(large.size());
    std::vector<double> filterMs;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        index.apply(CourseBrowseFilter::all, QStringLiteral("جلسه ۱۲"));
        filterMs.push_back(t.nsecsElapsed() / 1e6);
    }
    const double s = median(smallFirst), l = median(largeFirst);
    const double ks = median(smallKey), kl = median(largeKey);
    std::printf("first frame after data, 20 courses:    %.2f ms (median of %d, interleaved)\n", s, runs);
    std::printf("first frame after data, 2000 courses:  %.2f ms (median of %d)\n", l, runs);
    std::printf("keystroke to repaint, 20 courses:      %.2f ms\n", ks);
    // A keystroke's re-filter must leave room in the frame it lands in (60 Hz).
    constexpr double frameMs = 1000.0 / 60.0;
    const double keyFrames = kl / frameMs;
    std::printf("keystroke to repaint, 2000 courses:    %.2f ms (%.2f of a %.1f ms frame, goal < 0.5)\n", kl,
                keyFrames, frameMs);
    std::printf("re-filter of 2000 courses alone:       %.2f ms\n", median(filterMs));
    std::printf("catalog_ui: ratio=%.2f goal<=1.2\n", l / s);
    return l / s <= 1.2 && keyFrames < 0.5 ? 0 : 1;
}

#include "main.moc"
