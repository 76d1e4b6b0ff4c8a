// Reading a large catalog the way the app does: the service's answer decoded into
// courses straight from its bytes (the catalog call asks for the raw body), and the
// list cache's entry text written from the courses (the file write that follows is
// timed and shown apart), against a plain QJsonDocument parse of the same bytes
// measured in the same run, interleaved.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "models/course.h"
#include "storage/cached_reads.h"
#include "storage/json_cache_store.h"

#include <QCoroTask>

using namespace lms;

namespace {

// Builds one synthetic catalog in memory, then times two ways of reading the same bytes. Each run
// first decodes the bytes into courses and turns those courses into cache entry text, then writes
// that text to a temporary store, and last parses the bytes with Qt. The timings gather in
// parallel vectors whose medians give the printed figures. The exit code is 0 only when the entry
// file exists and the ratio of medians is at most 2.5.
constexpr int courseCount = 2000;
constexpr int chaptersPerCourse = 8;
constexpr int lessonsPerChapter = 8;
// Must stay at least 1, since median() indexes into vectors holding one entry per run.
constexpr int runs = 5;

// Builds the tree from the inside out, moving each finished lessons array into its chapter and
// each chapter array into its course. The result depends only on the constants above, so every
// execution measures the same bytes.
QByteArray makeCatalog() {
    Json courses = Json::array();
    qint64 lessonId = 1;
    for (int c = 1; c <= courseCount; ++c) {
        Json fasls = Json::array();
        for (int f = 1; f <= chaptersPerCourse; ++f) {
            Json lessons = Json::array();
            // lessonId runs on across chapters and courses, so ids are unique in the whole
            // catalog: course 1 holds 1 to 64 and course 2 starts at 65.
            for (int l = 1; l <= lessonsPerChapter; ++l, ++lessonId) {
                // Flags come in several JSON forms on purpose of coverage: true, the number 1, and
                // the strings "1" and "0", so the decoder has to convert between them.
                lessons.push_back(
                    Json{{"id", lessonId},
                         {"fasl_id", c * 100 + f},
                         {"sort_order", l},
                         {"title", "جلسه " + std::to_string(l) + " از فصل " + std::to_string(f)},
                         {"description", "<p>توضیح کوتاه این جلسه برای نمایش در صفحه دوره.</p>"},
                         {"duration_seconds", 300 + (lessonId % 900)},
                         {"has_video", true},
                         {"is_completed", lessonId % 3 == 0 ? "1" : "0"},
                         {"is_unlocked", 1},
                         {"is_free", l == 1},
                         {"lock_reason", nullptr},
                         {"chunk_count", 12},
                         {"cover_url", "https://cdn.example/lessons/" + std::to_string(lessonId) + ".jpg"},
                         {"position_seconds", lessonId % 200}});
            }
            // The id leaves two digits for the chapter, so course 2, chapter 3 gets 203; it stays
            // unique while a course has fewer than 100 chapters. The lessons' fasl_id uses the
            // same formula.
            fasls.push_back(Json{{"id", c * 100 + f},
                                 {"course_id", c},
                                 {"sort_order", f},
                                 {"title", "فصل " + std::to_string(f)},
                                 {"description", "مقدمه فصل"},
                                 {"cover_url", nullptr},
                                 {"lessons", std::move(lessons)}});
        }
        // continue_lesson_id is c * 64, the last lesson of course c, which holds only while 8
        // chapters of 8 lessons give 64 per course.
        courses.push_back(Json{{"id", c},
                               {"title", "دوره آموزشی شماره " + std::to_string(c)},
                               {"description", "<p>شرح کامل دوره با چند جمله توضیح درباره سرفصلها.</p>"},
                               {"price_toman", std::to_string(1200000 + c)},
                               {"has_purchase", c % 2 == 0},
                               {"is_published", true},
                               {"allow_four_installments", "true"},
                               {"cover_url", "https://cdn.example/courses/" + std::to_string(c) + ".jpg"},
                               {"fasl_count", chaptersPerCourse},
                               {"lesson_count", chaptersPerCourse * lessonsPerChapter},
                               {"duration_seconds", 36000},
                               {"bookmarked_lesson_ids", Json::array({c, c + 1})},
                               {"bookmarked_fasl_ids", Json::array()},
                               {"fasls", std::move(fasls)},
                               {"completed_lesson_count", 21},
                               {"continue_lesson_id", c * 64},
                               {"continue_lesson_title", "جلسه ادامه"},
                               {"continue_position_seconds", 42},
                               {"search_index", "برنامه نویسی طراحی وب"}});
    }
    const std::string text = Json{{"data", std::move(courses)}}.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Takes its vector by value, so sorting leaves the caller's run order alone. Five values give
// index 2, the middle one; an even count gives the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray bytes = makeCatalog();
    QTemporaryDir dir;
    JsonCacheStore store(dir.path());

    std::vector<double> ours, baseline, decodeMs, textMs, writeMs;
    // Draws on both sides' results: with every course decoded and every parse giving an object,
    // five runs add up to 5 * (2000 + 1) = 10005.
    qsizetype checksum = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        {
            QElapsedTimer step;
            step.start();
            // What LmsRepository::catalogCached does with the answer's body.
            const QList<Course> courses = Course::listFromAnswer(bytes.constBegin(), bytes.constEnd());
            decodeMs.push_back(double(step.nsecsElapsed()) / 1e6);
            step.restart();
            // The cache entry the read stores: every course back in its JSON form.
            QByteArray entry = cached_reads::listEntryText(cached_reads::cachedAtNow(), courses);
            textMs.push_back(double(step.nsecsElapsed()) / 1e6);
            checksum += courses.size();
            // Read before the write starts, so this total covers decoding and entry text but no
            // file work.
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Written to its file before the page gets its courses; shown, not part of the ratio.
            step.restart();
            // Waits for the write to finish, so it neither escapes its own timing nor overlaps the
            // baseline parse below.
            QCoro::waitFor(store.writeText(cached_reads::kCatalogKey, std::move(entry)));
            writeMs.push_back(double(step.nsecsElapsed()) / 1e6);
        }

        // Restarted once the courses and the entry are gone, which keeps their release out of the
        // baseline.
        timer.restart();
        {
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            checksum += doc.isObject() ? 1 : 0;
        }
        baseline.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (!QFile::exists(store.pathFor(cached_reads::kCatalogKey)))
        return 1;

    // The peak covers the whole process, including building the catalog; Linux gives ru_maxrss in
    // KiB, hence the single division by 1024.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double oursMs = median(ours);
    const double baseMs = median(baseline);
    std::printf("catalog: %d courses, %d lessons, %.1f MiB of JSON (checksum %lld)\n", courseCount,
                courseCount * chaptersPerCourse * lessonsPerChapter, double(bytes.size()) / (1024.0 * 1024.0),
                static_cast<long long>(checksum));
    // Each phase has its own median, so the two need not add up to the total on the next line.
    std::printf("app read: decode from the answer's bytes %.1f ms, cache entry text %.1f ms\n",
                median(decodeMs), median(textMs));
    std::printf("app read: %.1f ms per run (median of %d); then the cache file written in %.1f ms\n", oursMs,
                runs, median(writeMs));
    std::printf("QJsonDocument::fromJson: %.1f ms per run (median of %d)\n", baseMs, runs);
    std::printf("peak memory: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    std::printf("decode: ratio=%.2f goal<=2.5\n", oursMs / baseMs);
    // Compares the unrounded ratio: 2.504 prints as 2.50 and still returns 1.
    return oursMs / baseMs <= 2.5 ? 0 : 1;
}
