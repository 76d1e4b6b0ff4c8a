/*
 * Tests course PDFs end to end against the local service: the document list, the in-memory viewer,
 * saved downloads, and the page, zoom and jump controls. Before each slot, init makes a fresh
 * signed-in container and removes the download folder; the running service and the private folders
 * are shared. Helpers build a model on that container and wait for its load, and a fault goes onto
 * the service before the request it should hit. A download is judged by the returned path, the
 * notice and the files on disk. The home and temporary folders must be redirected before anything
 * looks them up.
 */
#include "../catalog/service_fixture.h"

#include "full_pages.h"
#include "pdfs/course_pdf_section_model.h"
#include "pdfs/course_pdf_viewer_model.h"
#include "pdfs/pdf_download.h"
#include "pdfs/pdf_memory_document.h"
#include "api/error_texts.h"
#include "api/reply_failure.h"
#include "async_entry.h"
#include "peak_memory.h"
#include "text/bidi_isolate.h"
#include "text/file_names.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Demo data: the student owns course 1 (documents 11 downloadable, 12 view
// only, 13 a long handbook) and course 6 (document 61, five pages); course 5
// is not owned.
constexpr qint64 kOwned = 1;
// A course id; the five pages are those of its document 61.
constexpr qint64 kFivePages = 6;
constexpr qint64 kNotOwned = 5;

// Every file below the folders, with its size and time, hidden ones included.
QStringList snapshot(const QStringList& roots) {
    // A root that does not exist simply adds no entries.
    QStringList out;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // The time is in milliseconds, so a file rewritten with the same name and size still
            // changes the snapshot.
            out << QStringLiteral("%1 %2 %3")
                       .arg(it.filePath())
                       .arg(it.fileInfo().size())
                       .arg(it.fileInfo().lastModified().toMSecsSinceEpoch());
        }
    }
    // QDirIterator promises no order, and two snapshots are compared as lists.
    out.sort();
    return out;
}

} // namespace

class TestCoursePdfs : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    // Holds the home and temporary folders given to this process, and is deleted with the test
    // object.
    QTemporaryDir _root;

    QString home() const { return _root.filePath(QStringLiteral("home")); }
    QString downloads() const { return home() + QStringLiteral("/Downloads"); }
    QStringList watchedFolders() const {
        // tempPath follows TMPDIR, so this is the private folder once initTestCase has run. The
        // fixture's folder holds the vault and the caches, so a document written to a cache is
        // noticed too.
        return {QDir::tempPath(), home(), _f.dir.path()};
    }

    // Does not wait: with purchased false there is no load to wait for.
    std::unique_ptr<CoursePdfSectionModel> section(qint64 courseId, bool purchased) {
        auto m = std::make_unique<CoursePdfSectionModel>(*_f.providers);
        m->setCourseId(courseId);
        m->setPurchased(purchased);
        return m;
    }
    // Null means that the load did not end in time, so callers check the pointer first. A load
    // that failed also ends, and gives a model with an error text.
    std::unique_ptr<CoursePdfSectionModel> loadedSection(qint64 courseId) {
        auto m = section(courseId, true);
        if (!waitFor([&] { return !m->loading(); }))
            return nullptr;
        return m;
    }
    // Both ids must be set before start. The result of the wait is dropped because loading also
    // ends on an error; callers look at ready() or errorText().
    std::unique_ptr<CoursePdfViewerModel> viewer(qint64 courseId, qint64 pdfId) {
        auto m = std::make_unique<CoursePdfViewerModel>(*_f.providers);
        m->setCourseId(courseId);
        m->setPdfId(pdfId);
        m->start();
        waitFor([&] { return !m->loading(); });
        return m;
    }
    // Fetches the file through the test service's own call instead of the models, as an
    // independent reference to compare with.
    QByteArray serviceBytes(qint64 courseId, qint64 pdfId) {
        return _f.service.api("GET", QStringLiteral("/api/courses/%1/pdfs/%2/stream").arg(courseId).arg(pdfId))
            .body;
    }
    // Goes to `page` through the jump dialog's answer.
    static void jump(CoursePdfViewerModel& m, int page) {
        // The dialog is opened first because opening it fills the field with the current page;
        // text set earlier would be overwritten.
        m._jumpToPageDialog();
        m.setJumpFieldText(QString::number(page));
        m.answerJumpDialog(true);
    }

private slots:
    void initTestCase() {
        QVERIFY(_root.isValid());
        // The per-user folders of this process live under a private root, so
        // that what the viewer and the downloads leave behind can be seen.
        for (const char* sub : {"home", "tmp", "home/.config", "home/.local/share", "home/.cache"})
            QVERIFY(QDir().mkpath(_root.filePath(QString::fromLatin1(sub))));
        // These are set before the vault and the containers are made, so that nothing has looked
        // up the real folders yet.
        qputenv("HOME", home().toUtf8());
        qputenv("TMPDIR", _root.filePath(QStringLiteral("tmp")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (home() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home() + QStringLiteral("/.cache")).toUtf8());
        // init deletes this folder with its contents, so the run must stop here if the redirection
        // did not work. When initTestCase fails, Qt Test runs none of the test slots.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), downloads());

        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
    }
    void init() {
        // A fault left over from an earlier slot would otherwise hit the sign-in below.
        _f.service.clearFaults();
        _f.makeProviders();
        _f.signIn();
        // Comes after the sign-in, so that request counts in a slot start from zero.
        _f.service.clearRequests();
        // Each slot starts without the folder; those that need a file there create it themselves.
        QDir(downloads()).removeRecursively();
    }
    void cleanup() { _f.service.clearFaults(); }

    // ---- file names, folders and links ----

    void savePath_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("downloadsFolder");
        QTest::addColumn<QString>("documentsFolder");
        QTest::addColumn<QString>("path");
        // The folders need not exist, as only the text of the path is built.
        const QString dl = QStringLiteral("/home/sara/Downloads");
        const QString docs = QStringLiteral("/home/sara/Documents");
        // The space and the zero-width non-joiner each become "_".
        QTest::newRow("persian title") << u"جزوه فصل‌ها"_s << dl << docs << dl + u"/جزوه_فصل_ها.pdf"_s;
        QTest::newRow("persian digits and dash") << u"جلسه-۱۲"_s << dl << docs << dl + u"/جلسه-۱۲.pdf"_s;
        // The leading run "../../." collapses into one "_", so a title cannot lead out of the
        // folder.
        QTest::newRow("slashes and dots stay inside")
            << u"../../.ssh/id v2.0"_s << dl << docs << dl + u"/_ssh_id_v2_0.pdf"_s;
        QTest::newRow("backslashes") << u"..\\..\\boot.ini"_s << dl << docs << dl + u"/_boot_ini.pdf"_s;
        // With no title left to use, the stem falls back to "PDF".
        QTest::newRow("empty title") << QString() << dl << docs << dl + u"/PDF.pdf"_s;
        QTest::newRow("no downloads folder") << u"notes"_s << QString() << docs << docs + u"/notes.pdf"_s;
        // Direction controls could show the name in another order than it is written; U+061C is in the
        // Arabic block the rule keeps, the others would each become a "_".
        QTest::newRow("direction controls dropped")
            << u"\u202Eجزوه\u061C\u200F\u2067فصل\u2069 \u200Eیک\u202C"_s << dl << docs << dl + u"/جزوهفصل_یک.pdf"_s;
        // These controls are removed rather than replaced, so no "_" appears between the letters.
        QTest::newRow("the other embeddings and isolates")
            << u"\u202Aa\u202Bb\u202Dc\u2068d"_s << dl << docs << dl + u"/abcd.pdf"_s;
        // Once the controls are removed nothing is left, and the empty-title rule applies.
        QTest::newRow("only direction controls") << u"\u202E\u2066\u061C"_s << dl << docs << dl + u"/PDF.pdf"_s;
        // 300 Persian letters are 600 bytes: the stem is cut, ".pdf" stays, 240 bytes in all.
        QTest::newRow("too long for a file name")
            << QString(300, u'ف') << dl << docs << dl + u'/' + QString(118, u'ف') + u".pdf"_s;
        // The two emoji end up as a single "_": 117 letters of 2 bytes, the "_" and ".pdf" make
        // 234 + 1 + 4 = 239 bytes, one under the limit.
        QTest::newRow("long with a four-byte letter at the cut")
            << QString(117, u'ف') + u"😀😀"_s << dl << docs << dl + u'/' + QString(117, u'ف') + u"_.pdf"_s;
    }
    void savePath() {
        QFETCH(QString, title);
        QFETCH(QString, downloadsFolder);
        QFETCH(QString, documentsFolder);
        QFETCH(QString, path);
        CoursePdfDoc doc;
        doc.title = title;
        const QString folder = pdfDownloadFolder(downloadsFolder, documentsFolder);
        const QString saved = QDir(folder).filePath(pdfDownloadName(doc.title));
        QCOMPARE(saved, path);
        // Fails if a separator got through into the name, since the file would then lie in another
        // folder.
        QCOMPARE(QFileInfo(saved).absolutePath(), folder);
        // Measured in UTF-8 bytes, because common file systems limit a name by bytes; a Persian
        // letter takes two.
        QVERIFY(QFileInfo(saved).fileName().toUtf8().size() <= kMostFileNameBytes);
    }

    void links_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("url");
        const QString base = QStringLiteral("https://api.example.com");
        QTest::newRow("relative") << u"/media/pdf/abc"_s << base + u"/media/pdf/abc"_s;
        // The missing slash is added, so both relative forms give the same address.
        QTest::newRow("relative without slash") << u"media/pdf/abc"_s << base + u"/media/pdf/abc"_s;
        QTest::newRow("absolute https") << u"https://cdn.example.com/f.pdf?t=1"_s
                                        << u"https://cdn.example.com/f.pdf?t=1"_s;
        // An empty result stands for a refused link.
        QTest::newRow("cleartext refused") << u"http://cdn.example.com/f.pdf"_s << QString();
        // Only https is taken as an absolute address here; this text becomes a path on the service
        // and cannot name a local file.
        QTest::newRow("other scheme stays on the service") << u"file:///etc/passwd"_s
                                                           << base + u"/file:///etc/passwd"_s;
    }
    void links() {
        QFETCH(QString, link);
        QFETCH(QString, url);
        // The base is passed with a slash at its end while the expected addresses have exactly one
        // there, so the join must not double it.
        QCOMPARE(resolvePdfLink(link, QStringLiteral("https://api.example.com/")), url);
    }

    // ---- the section ----

    void sectionSilentUntilPurchased() {
        auto notOwned = section(kNotOwned, false);
        auto owned = section(kOwned, false);
        // A fixed wait, because the check is that no request comes; a wrong load gets 300 ms to
        // reach the service.
        QTest::qWait(300);
        QVERIFY(!notOwned->shown());
        QVERIFY(!owned->shown());
        QVERIFY(notOwned->documents().isEmpty());
        QCOMPARE(_f.service.requests(QStringLiteral("/api/courses/")).size(), size_t(0));

        // Bought while the page is open: the list loads then.
        owned->setPurchased(true);
        // The section appears at once, before its list has arrived.
        QVERIFY(owned->shown());
        QVERIFY(waitFor([&] { return !owned->loading(); }));
        QCOMPARE(_f.requestCount(QStringLiteral("/api/courses/1/pdfs")), 1);
        const QList<CoursePdfDoc> docs = owned->documentList();
        QCOMPARE(docs.size(), 3);
        QCOMPARE(docs.at(0).id, 11);
        QVERIFY(!docs.at(0).isProtected);
        QCOMPARE(docs.at(1).id, 12);
        QVERIFY(docs.at(1).isProtected);
        // The map for QML carries the same flag under the name viewOnly.
        QCOMPARE(owned->documents().at(1).toMap().value(QStringLiteral("viewOnly")).toBool(), true);
        QVERIFY(owned->errorText().isEmpty());
    }

    void sectionError() {
        _f.service.addFault(Json{{"path", "/api/courses/1/pdfs"},
                                 {"match", "exact"},
                                 {"status", 500},
                                 {"body", {{"message", "سرویس فایل‌ها در دسترس نیست."}}}});
        auto m = loadedSection(kOwned);
        QVERIFY(m);
        // The service's own message wins over the general sentence for status 500.
        QCOMPARE(m->errorText(), u"سرویس فایل‌ها در دسترس نیست."_s);
        QVERIFY(m->documents().isEmpty());
    }

    void viewerPushedOverThePage() {
        auto m = loadedSection(kOwned);
        QVERIFY(m);
        QSignalSpy pushed(_f.providers->fullPagesProvider(), &FullPages::pushRequested);
        m->openViewer(12);
        // The push happens inside openViewer, so no wait is needed.
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.at(0).at(0).toString(), u"pdfs/CoursePdfViewerPage"_s);
        const QVariantMap props = pushed.at(0).at(1).toMap();
        QCOMPARE(props.value(QStringLiteral("pdfId")).toLongLong(), 12);
        // openViewer gets only the id; the flag comes from the loaded list, where document 12 is
        // protected.
        QCOMPARE(props.value(QStringLiteral("viewOnly")).toBool(), true);
    }

    // ---- viewing ----

    void viewOnlyDocumentNeverTouchesDisk() {
        // Taken before the viewer exists, so files written while loading, drawing or closing would
        // show up.
        const QStringList before = snapshot(watchedFolders());
        auto m = viewer(kOwned, 12);
        QVERIFY(m->ready());
        QCOMPARE(m->pageCount(), 6);
        QCOMPARE(m->currentPage(), 1);
        QCOMPARE(m->documentName(), u"course_1_pdf_12"_s);
        // The whole file is held in memory, byte for byte as long as what the service sends.
        QCOMPARE(m->document()->byteSize(), serviceBytes(kOwned, 12).size());
        // Drawn, too.
        for (int page : {0, 5}) {
            // render counts pages from 0, so 0 and 5 are the ends of six pages, while currentPage
            // counts from 1.
            const QImage image = m->document()->render(page, QSize(300, 424));
            QVERIFY(!image.isNull());
            // A point near the top differs from one near the middle, so the page was drawn and is
            // not one flat colour.
            QVERIFY(image.pixelColor(150, 20) != image.pixelColor(150, 200));
        }
        // The viewer is closed before the second snapshot, because closing could write something
        // as well.
        m.reset();
        QTest::qWait(100);
        QCOMPARE(snapshot(watchedFolders()), before);
        // A view-only document has no download link to offer.
        auto s = loadedSection(kOwned);
        QVERIFY(s);
        // The refusal comes before the network: the path is empty and no download token was
        // requested.
        QCOMPARE(awaitTask(s->downloadTask(12)), QString());
        QCOMPARE(_f.requestCount(QStringLiteral("/api/courses/1/pdfs/12/download-token")), 0);
        QCOMPARE(snapshot(watchedFolders()), before);
    }

    void refusedBodies_data() {
        QTest::addColumn<QString>("rawBody");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("error");
        QTest::newRow("html page") << u"<!DOCTYPE html><html><body>login</body></html>"_s << u"text/html"_s
                                   << u"voice endpoint returned non-audio body"_s;
        QTest::newRow("json object") << u"  {\"message\": \"not a file\"}"_s << u"application/json"_s
                                     << u"voice endpoint returned non-audio body"_s;
        QTest::newRow("empty answer") << QString() << u"application/pdf"_s << u"empty voice payload"_s;
    }
    void refusedBodies() {
        QFETCH(QString, rawBody);
        QFETCH(QString, contentType);
        QFETCH(QString, error);
        // The answer has status 200 each time, so the refusal must come from the content and not
        // from the status code.
        _f.service.addFault(Json{{"path", "/api/courses/1/pdfs/11/stream"},
                                 {"match", "exact"},
                                 {"status", 200},
                                 {"raw_body", rawBody.toStdString()},
                                 {"content_type", contentType.toStdString()}});
        auto m = viewer(kOwned, 11);
        QVERIFY(!m->loading());
        QVERIFY(!m->ready());
        QCOMPARE(m->errorText(), error);
        QCOMPARE(m->pageCount(), 0);
        // With no pages there is no "n / count" to show, only a dash.
        QCOMPARE(m->pageIndicator(), u"—"_s);
        // Nothing to page through: keys pass on.
        QVERIFY(!m->handleKey(Qt::Key_PageDown, Qt::NoModifier));
    }

    void serviceRefusalShowsItsMessage() {
        // Course 5 is not owned: the service says why.
        auto m = viewer(kNotOwned, 51);
        // The viewer itself does not check ownership; it passes on the sentence from the service's
        // refusal.
        QCOMPARE(m->errorText(), u"برای دیدن این فایل باید دوره را بخرید."_s);
    }

    // ---- downloading ----

    void downloadSavesTheServicesBytes() {
        auto m = loadedSection(kOwned);
        QVERIFY(m);
        // A file of that name already there is replaced.
        QVERIFY(QDir().mkpath(downloads()));
        // The name is built from the demo title of document 11, with "_" for the gaps between
        // words.
        const QString expected = downloads() + u"/جزوه_مبانی_برنامه_نویسی_پایتون.pdf"_s;
        {
            // The block closes the file before the download replaces it.
            QFile old(expected);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old bytes");
        }
        QSignalSpy notices(m.get(), &CoursePdfSectionModel::notice);
        QSignalSpy busy(m.get(), &CoursePdfSectionModel::downloadChanged);
        const QString path = awaitTask(m->downloadTask(11));
        QCOMPARE(path, expected);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        // Guards the comparison below: two equal error bodies would match each other but not begin
        // like a PDF.
        QVERIFY(bytes.startsWith("%PDF-"));
        QCOMPARE(bytes, serviceBytes(kOwned, 11));
        QCOMPARE(notices.size(), 1);
        // The path is isolated so that it keeps its left-to-right order inside the Persian
        // sentence.
        QCOMPARE(notices.at(0).at(0).toString(), u"دانلود شد: "_s + ltrIsolate(path));
        QCOMPARE(busy.size(), 2); // busy, then free
        // 0 means that no download is running.
        QCOMPARE(m->downloadingId(), 0);
        // Only the file itself is left in the folder.
        QCOMPARE(QDir(downloads()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // The link itself carried no session: the fetch had no signature.
        for (const Json& r : _f.service.requests(QStringLiteral("/media/pdf/")))
            QCOMPARE(r["status"].get<int>(), 200);
    }

    void droppedDownloadLeavesNoFile_data() {
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("new file") << false;
        QTest::newRow("earlier copy kept") << true;
    }
    void droppedDownloadLeavesNoFile() {
        QFETCH(bool, fileBefore);
        auto m = loadedSection(kOwned);
        QVERIFY(m);
        QVERIFY(QDir().mkpath(downloads()));
        const QString target = downloads() + u"/جزوه_مبانی_برنامه_نویسی_پایتون.pdf"_s;
        if (fileBefore) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier copy");
        }
        // The body breaks off after 700 bytes, so the transfer has begun and there is partial data
        // to get rid of.
        _f.service.addFault(Json{{"path", "/media/pdf/"}, {"action", "truncate"}, {"bytes", 700}});
        QSignalSpy notices(m.get(), &CoursePdfSectionModel::notice);
        // A failed download yields an empty path and a notice; it does not throw.
        QCOMPARE(awaitTask(m->downloadTask(11)), QString());
        QCOMPARE(notices.size(), 1);
        // Only success is ruled out here; the sentences for each failure are checked further down.
        QVERIFY(!notices.at(0).at(0).toString().startsWith(u"دانلود شد"_s));
        const QStringList left = QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
        if (fileBefore) {
            // Hidden files are listed too, so a partial file under a temporary name would be
            // found. The earlier copy must keep its content, which means that new data may not go
            // straight into the target.
            QCOMPARE(left, QStringList{QFileInfo(target).fileName()});
            QFile old(target);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("earlier copy"));
        } else {
            QVERIFY2(left.isEmpty(), qPrintable(left.join(u',')));
        }
    }

    // A title that is too long, or full of direction controls, is saved under
    // its cleaned, shortened name, never reported as an empty file; the card
    // shows the cleaned title too.
    void longAndDirectionalTitlesAreSaved() {
        const QString title = u"\u202E"_s + QString(300, u'ف') + u"\u200F"_s;
        // The exact match replaces only the list; the token and file requests for document 11
        // still get their usual answers.
        _f.service.addFault(Json{{"path", "/api/courses/1/pdfs"}, {"match", "exact"}, {"status", 200},
                                 {"body", {{"data", Json::array({{{"id", 11}, {"title", title.toStdString()},
                                                                  {"is_protected", false}}})}}}});
        auto m = loadedSection(kOwned);
        QVERIFY(m);
        // The card keeps all 300 letters; only the file name is shortened.
        QCOMPARE(m->documents().value(0).toMap().value(u"title"_s).toString(), QString(300, u'ف'));
        QSignalSpy notices(m.get(), &CoursePdfSectionModel::notice);
        const QString path = awaitTask(m->downloadTask(11));
        // 118 letters of 2 bytes and ".pdf" make 236 + 4 = 240 bytes.
        QCOMPARE(path, downloads() + u'/' + QString(118, u'ف') + u".pdf"_s);
        QCOMPARE(notices.at(0).at(0).toString(), u"دانلود شد: "_s + ltrIsolate(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), serviceBytes(kOwned, 11));
    }

    // Each failure of the file's own fetch says what happened, in the notice;
    // a huge error body is abandoned after 64 KiB (the peak memory grows by
    // less than 64 MiB; read whole and parsed it was over 4 GB).
    void downloadFailuresSayWhatHappened_data() {
        QTest::addColumn<Json>("fault");
        QTest::addColumn<QString>("sentence");
        // The HTML body has no message to show, so the sentence has to come from the status code.
        const auto status = [](int code) {
            return Json{{"path", "/media/pdf/"}, {"status", code}, {"raw_body", "<html>busy</html>"}};
        };
        // 512LL << 20 is 536870912 bytes, eight times the growth allowed below, so a body read
        // whole into memory cannot pass.
        QTest::newRow("500 with 512 MiB of zeros")
            << Json{{"path", "/media/pdf/"}, {"status", 500}, {"generated_body", "zeros"}, {"size", 512LL << 20}}
            << QString::fromUtf8(error_texts::kStatus500);
        QTest::newRow("503 without a message") << status(503) << QString::fromUtf8(error_texts::kUnavailable);
        QTest::newRow("429 without a message") << status(429) << QString::fromUtf8(error_texts::kTooManyRequests);
        // The fault covers five requests, so a repeated attempt would be dropped as well.
        QTest::newRow("dropped connection")
            << Json{{"path", "/media/pdf/"}, {"action", "reset"}, {"count", 5}}
            << QString::fromUtf8(error_texts::kNetwork);
    }
    void downloadFailuresSayWhatHappened() {
        QFETCH(Json, fault);
        QFETCH(QString, sentence);
        auto m = loadedSection(kOwned);
        QVERIFY(m);
        _f.service.addFault(fault);
        QSignalSpy notices(m.get(), &CoursePdfSectionModel::notice);
        // The peak is a high-water mark that does not fall again, so only its growth across the
        // download says something. It is read just before the task starts, leaving out the memory
        // used by loading the list.
        const qint64 before = peakResidentBytes();
        QCOMPARE(awaitTask(m->downloadTask(11)), QString());
        const qint64 growth = peakResidentBytes() - before;
        qInfo("peak memory growth: %lld MiB", growth / kMiB);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), sentence);
        QVERIFY2(growth < 64 * kMiB, qPrintable(QStringLiteral("%1 MiB").arg(growth / kMiB)));
        // Whether the folder was created before the failure is left open; it only must not contain
        // a file.
        QVERIFY(!QDir(downloads()).exists() || QDir(downloads()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A file server whose key is not pinned (the service's host on another
    // port, say) is refused before the request goes out, and says so.
    void unpinnedFileServerSaysSo() {
        // A real link from the service is used, so that nothing but the pin can be the reason for
        // the refusal.
        const Json link = _f.service.api("POST", u"/api/courses/1/pdfs/11/download-token"_s, Json::object()).json();
        const QString url = resolvePdfLink(QString::fromStdString(link["data"]["url"].get<std::string>()),
                                           _f.service.baseUrl());
        QVERIFY(!url.isEmpty());
        const QString path = _root.filePath(u"pinned.pdf"_s);
        try {
            // The service's certificate authority is passed as trusted, so the certificate chain
            // itself is accepted and only the made-up pin fails.
            awaitTask(fetchToFile(url, path, _f.providers->config().client.extraCaCertificates,
                                  ApiPins(u"127.0.0.1"_s, {QString(64, u'a')})));
            QFAIL("an unpinned key was accepted");
        } catch (...) {
            QCOMPARE(failureMessage(std::current_exception()), QString::fromUtf8(error_texts::kCertificateRejected));
        }
        QVERIFY(!QFile::exists(path));
        // The connection was given up before a request was sent, so the link did not reach the
        // service's log.
        QCOMPARE(_f.service.requests(u"/media/pdf/"_s).size(), size_t(0));
    }

    void expiredLinkShowsTheServiceMessage() {
        auto m = loadedSection(kOwned);
        QVERIFY(m);
        // The token request still succeeds; only the fetch of the file fails, as with a link that
        // expired in between.
        _f.service.addFault(Json{{"path", "/media/pdf/"},
                                 {"status", 404},
                                 {"body", {{"message", "لینک دانلود منقضی شده است."}}}});
        QSignalSpy notices(m.get(), &CoursePdfSectionModel::notice);
        QCOMPARE(awaitTask(m->downloadTask(11)), QString());
        QCOMPARE(notices.at(0).at(0).toString(), u"لینک دانلود منقضی شده است."_s);
        QVERIFY(!QDir(downloads()).exists() || QDir(downloads()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // ---- the keyboard and the page step, on a five-page document ----

    void pageSteps() {
        auto m = viewer(kFivePages, 61);
        QVERIFY(m->ready());
        QCOMPARE(m->pageCount(), 5);
        QSignalSpy goes(m.get(), &CoursePdfViewerModel::goToPageRequested);

        // _goPage takes a step, not a page number. A step before the first page changes nothing
        // and sends no signal.
        m->_goPage(-1); // on the first page
        QCOMPARE(m->currentPage(), 1);
        QCOMPARE(goes.size(), 0);
        for (int expected = 2; expected <= 5; ++expected) {
            m->_goPage(1);
            QCOMPARE(m->currentPage(), expected);
            // The signal carries the target page, counted from 1 like currentPage.
            QCOMPARE(goes.last().at(0).toInt(), expected);
        }
        m->_goPage(1); // on the last page
        QCOMPARE(m->currentPage(), 5);
        // Four signals for pages 2 to 5; the two steps beyond the ends added none.
        QCOMPARE(goes.size(), 4);
        QCOMPARE(m->pageIndicator(), ltrIsolate(u"5 / 5"));

        // The view's own page counts: scrolled to page 2 by hand, the next step is 3.
        m->viewPageChanged(2);
        QCOMPARE(m->currentPage(), 2);
        m->_goPage(1);
        QCOMPARE(m->currentPage(), 3);
    }

    void keys_data() {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("zoomStep"); // +1 in, -1 out
        QTest::addColumn<bool>("dialog");
        const int none = Qt::NoModifier;
        QTest::newRow("down") << 2 << int(Qt::Key_Down) << none << true << 3 << 0 << false;
        // Forward is to the left, as in a right-to-left book; the right arrow goes back.
        QTest::newRow("left is forward") << 2 << int(Qt::Key_Left) << none << true << 3 << 0 << false;
        QTest::newRow("page down") << 2 << int(Qt::Key_PageDown) << none << true << 3 << 0 << false;
        QTest::newRow("space") << 2 << int(Qt::Key_Space) << none << true << 3 << 0 << false;
        // At either end the key still counts as handled although the page stays, so it is not
        // passed on to something else.
        QTest::newRow("page down on the last") << 5 << int(Qt::Key_PageDown) << none << true << 5 << 0 << false;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << none << true << 2 << 0 << false;
        QTest::newRow("right is back") << 3 << int(Qt::Key_Right) << none << true << 2 << 0 << false;
        QTest::newRow("page up") << 3 << int(Qt::Key_PageUp) << none << true << 2 << 0 << false;
        QTest::newRow("page up on the first") << 1 << int(Qt::Key_PageUp) << none << true << 1 << 0 << false;
        QTest::newRow("equals") << 2 << int(Qt::Key_Equal) << none << true << 2 << 1 << false;
        // Shift and the keypad flag must not stop the key from being recognised.
        QTest::newRow("plus") << 2 << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << true << 2 << 1 << false;
        QTest::newRow("keypad plus") << 2 << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << true << 2 << 1
                                     << false;
        QTest::newRow("minus") << 2 << int(Qt::Key_Minus) << none << true << 2 << -1 << false;
        QTest::newRow("keypad minus") << 2 << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << true << 2 << -1
                                      << false;
        QTest::newRow("control G") << 2 << int(Qt::Key_G) << int(Qt::ControlModifier) << true << 2 << 0 << true;
        // Control or Meta with G opens the dialog, while G alone is passed on.
        QTest::newRow("command G") << 2 << int(Qt::Key_G) << int(Qt::MetaModifier) << true << 2 << 0 << true;
        QTest::newRow("G alone") << 2 << int(Qt::Key_G) << none << false << 2 << 0 << false;
        QTest::newRow("other key") << 2 << int(Qt::Key_A) << none << false << 2 << 0 << false;
        // Not handled, so whoever sent the key can still act on it.
        QTest::newRow("home passes on") << 3 << int(Qt::Key_Home) << none << false << 3 << 0 << false;
    }
    void keys() {
        QFETCH(int, startPage);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, handled);
        QFETCH(int, page);
        QFETCH(int, zoomStep);
        QFETCH(bool, dialog);
        auto m = viewer(kFivePages, 61);
        QVERIFY(m->ready());
        jump(*m, startPage);
        QCOMPARE(m->currentPage(), startPage);
        // From the middle level, so that both ways can move.
        m->zoomOut();
        const qreal zoomBefore = m->zoom();
        // Made after jump, which opens the dialog itself; an earlier spy would count one request
        // too many.
        QSignalSpy dialogs(m.get(), &CoursePdfViewerModel::jumpDialogRequested);

        QCOMPARE(m->handleKey(key, modifiers), handled);
        QCOMPARE(m->currentPage(), page);
        QCOMPARE(dialogs.size(), dialog ? 1 : 0);
        // Only the direction is compared, so the zoom levels can change without touching this
        // test.
        if (zoomStep > 0)
            QVERIFY(m->zoom() > zoomBefore);
        else if (zoomStep < 0)
            QVERIFY(m->zoom() < zoomBefore);
        else
            QCOMPARE(m->zoom(), zoomBefore);
        if (dialog)
            QCOMPARE(m->jumpFieldText(), QString::number(startPage));
    }

    void zoomStopsAtTheEnds() {
        auto m = viewer(kFivePages, 61);
        const QList<qreal>& levels = CoursePdfViewerModel::zoomLevels();
        // Two more calls than there are levels reach the end from wherever the zoom starts, and
        // the rest show that going on changes nothing.
        for (int i = 0; i < levels.size() + 2; ++i)
            m->zoomIn();
        QCOMPARE(m->zoom(), levels.last());
        QVERIFY(!m->canZoomIn());
        for (int i = 0; i < levels.size() + 2; ++i)
            m->zoomOut();
        QCOMPARE(m->zoom(), levels.first());
        QVERIFY(!m->canZoomOut());
    }

    void jumpDialog_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("page");
        QTest::newRow("a page") << u"4"_s << true << 4;
        QTest::newRow("blanks around") << u" 3 "_s << true << 3;
        // Numbers outside the document are moved to the nearest page, 0 to 1 and 99 to 5, instead
        // of being refused.
        QTest::newRow("zero goes to the first") << u"0"_s << true << 1;
        QTest::newRow("past the end goes to the last") << u"99"_s << true << 5;
        // Too large for a 32-bit int, yet it must count as past the end and not as unreadable
        // text.
        QTest::newRow("huge number") << u"123456789012345"_s << true << 5;
        // Digits typed in Persian are not read as a number here, so the page stays 2 even though
        // the label itself uses them.
        QTest::newRow("persian digits") << u"۳"_s << true << 2;
        QTest::newRow("letters") << u"abc"_s << true << 2;
        // The whole text has to be a number; the leading 3 is not used on its own.
        QTest::newRow("number and letters") << u"3a"_s << true << 2;
        QTest::newRow("empty") << QString() << true << 2;
        QTest::newRow("cancelled") << u"4"_s << false << 2;
    }
    void jumpDialog() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, page);
        auto m = viewer(kFivePages, 61);
        // Starting on page 2 tells "unchanged" apart from a move to the first or last page.
        jump(*m, 2);
        // Both spies follow the jump above, whose own dialog would otherwise be counted.
        QSignalSpy dialogs(m.get(), &CoursePdfViewerModel::jumpDialogRequested);
        QSignalSpy focus(m.get(), &CoursePdfViewerModel::focusRequested);
        m->_jumpToPageDialog();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(m->jumpFieldText(), u"2"_s);
        // The upper bound is the page count, isolated so that its digits do not disturb the
        // right-to-left sentence.
        QCOMPARE(m->jumpFieldLabel(), u"شماره صفحه (۱ تا "_s + ltrIsolate(u"5") + u")"_s);
        m->setJumpFieldText(text);
        m->answerJumpDialog(accepted);
        QCOMPARE(m->currentPage(), page);
        // Focus is asked for once whether the answer was taken, unreadable or cancelled, so that
        // the keys work again after the dialog.
        QCOMPARE(focus.size(), 1);
    }
};

QTEST_MAIN(TestCoursePdfs)
#include "tst_course_pdfs.moc"
