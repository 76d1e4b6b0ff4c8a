/*
 * Runs the ticket models against a local service process, from the list and the new-ticket form to
 * text replies, voice recording and playback. The service is started once for the whole class,
 * while the providers are built and signed in again before each test. Tests act through a model or
 * the repository, wait for the result, and then often look at the service's own state, request
 * counts or stored files to confirm it. Faults added to the service produce delays, errors and
 * wrong answers on demand. Recording tests also need a private sound server and are skipped where
 * it could not start.
 */
#include "../catalog/service_fixture.h"

#include "api/lms_repository.h"
#include "session_notifier.h"
#include "shell_providers.h"
#include "storage/token_store.h"
#include "support/new_ticket_model.h"
#include "support/support_page_model.h"
#include "support/ticket_lists.h"
#include "support/ticket_page_model.h"
#include "support/voice_playback.h"
#include "support/voice_recorder.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Demo ticket 1 belongs to the demo student; its message 3 is a staff voice answer.
constexpr qint64 kDemoTicket = 1;
constexpr qint64 kDemoVoiceMessage = 3;

// Looks up the status of each card by id in a list fetched separately, so the check does not
// depend on what the card itself shows. A card whose id is not in that list adds nothing.
QStringList statusesOf(const QVariantList& cards, const QList<SupportTicket>& all) {
    QStringList out;
    for (const QVariant& c : cards)
        for (const SupportTicket& t : all)
            if (t.id == c.toMap().value("id").toLongLong())
                out << t.status;
    return out;
}

// A sound server of the test's own: a null sink whose monitor is the default source, with
// a sine playing into the sink, so a recording holds real sound.
class SineServer {
public:
    // Stopping here as well covers runs that end before cleanupTestCase. A second stop() does
    // nothing, since it passes over processes that are not running.
    ~SineServer() { stop(); }
    // Returns false when a tool is missing or a step fails, which lets the caller skip the
    // recording tests instead of failing them. The steps depend on each other: environment,
    // server, default devices, then the tone.
    bool start() {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() ||
            QStandardPaths::findExecutable("gst-launch-1.0").isEmpty())
            return false;
        if (!_runtime.isValid())
            return false;
        QFile::setPermissions(_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set in this process, so that the child processes started below inherit it and the
        // recorder under test finds the same private server. It has to come before
        // _server.start().
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toLocal8Bit());
        qputenv("PULSE_RUNTIME_PATH", (_runtime.path() + "/pulse").toLocal8Bit());
        _server.setProgram("pulseaudio");
        // Staying in the foreground keeps the server a direct child that stop() can terminate.
        // With -n the default script is not read, so only the modules listed here are loaded, and
        // an idle time of -1 keeps the server up while no client is connected.
        _server.setArguments({"--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
                              "--load=module-null-sink sink_name=vsink", "--load=module-native-protocol-unix",
                              "--load=module-always-sink"});
        _server.start();
        if (!_server.waitForStarted(5000))
            return false;
        // A started process does not yet accept clients, so pactl is repeated until the server
        // answers.
        if (!waitFor([] { return QProcess::execute("pactl", {"info"}) == 0; }, 8000))
            return false;
        QProcess::execute("pactl", {"set-default-source", "vsink.monitor"});
        QProcess::execute("pactl", {"set-default-sink", "vsink"});
        // No shell is involved, so the "!" between the pipeline elements is passed as an argument
        // of its own.
        _sine.start("gst-launch-1.0", {"-q", "audiotestsrc", "freq=440", "!", "pulsesink", "device=vsink"});
        return _sine.waitForStarted(5000);
    }
    // The tone stops before the server it plays into. Each process is first asked to end and given
    // 3 seconds, then killed; the last wait collects a killed process and returns at once for one
    // that has already ended.
    void stop() {
        for (QProcess* p : {&_sine, &_server}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(1000);
            }
        }
    }

private:
    // Declared before the processes so that it is destroyed after them: the directory holds the
    // server's runtime files.
    QTemporaryDir _runtime;
    QProcess _server;
    QProcess _sine;
};

} // namespace

class TestTicketsService : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    SineServer _sound;
    // Set once in initTestCase; the tests that record read it to decide whether to skip.
    bool _soundUp = false;

    // Reads the ticket from the service itself, past the client's models, so a test can tell what
    // was really stored. An unknown id gives a JSON null.
    Json ticketState(qint64 id) {
        const Json state = _f.service.control("GET", QStringLiteral("/__dev/state"));
        for (const Json& t : state["tickets"])
            if (t.value("id", qint64(0)) == id)
                return t;
        return nullptr;
    }

    // Waits until the page has either a ticket or a load error, and returns null only when neither
    // comes in time. A returned page can therefore hold an error; hasTicket() tells the two apart.
    std::unique_ptr<TicketPageModel> openTicket(qint64 id) {
        auto page = std::make_unique<TicketPageModel>(*_f.providers, id);
        if (!waitFor([&] { return page->hasTicket() || !page->loadError().isEmpty(); }))
            return nullptr;
        return page;
    }

    // Creates a ticket through the form model as a student would, and returns the id carried by
    // the created signal. The wait also ends on an error text, so a refusal returns 0 without
    // using up the timeout.
    qint64 newTicket(const QString& subject = QStringLiteral("سؤال درباره‌ی جلسه‌ی دوم")) {
        NewTicketModel form(*_f.providers);
        QSignalSpy created(&form, &NewTicketModel::created);
        form.send(subject, QStringLiteral("سلام، ویدیو باز نمی‌شود."), 0);
        if (!waitFor([&] { return !created.isEmpty() || !form.errorText().isEmpty(); }) || created.isEmpty())
            return 0;
        return created.first().first().toLongLong();
    }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        // Qt Multimedia picks its backend when it is first used, so this must be set before a
        // recorder or player exists.
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
        // The test posts staff answers itself.
        _f.service.control("POST", QStringLiteral("/__dev/config"), Json{{"ticket_auto_reply_ms", 0}});
        // The result is kept rather than verified: without a sound server the other ticket tests
        // still run.
        _soundUp = _sound.start();
    }
    // Runs before each test. Tickets made by earlier tests can still be on the service, which is
    // why the tests compare with counts taken beforehand or create a ticket of their own.
    void init() {
        _f.service.clearFaults();
        _f.makeProviders();
        _f.signIn();
        // Signed in as after a sign-in, token held, so the unread poll is not held by the idle lock.
        SessionState state = _f.providers->sessionProvider()->state();
        // The state is a local copy, so the token takes effect only through replaceState below.
        state.token = awaitTask(_f.providers->tokenStoreProvider()->readToken());
        _f.providers->sessionProvider()->replaceState(state);
        // Short intervals keep the polling tests quick. The waits of 500 ms used below span more
        // than three list polls of 150 ms.
        _f.providers->studentTicketsProvider()->setInterval(150ms);
        _f.providers->studentUnreadTicketsProvider()->setInterval(100ms);
    }
    // Runs after a failed test too, so a fault that was never used up does not reach the next one.
    void cleanup() { _f.service.clearFaults(); }
    void cleanupTestCase() { _sound.stop(); }

    // "active" asks for every ticket and keeps open and answered ones; the others ask the service.
    void listFilters() {
        const qint64 closedId = newTicket();
        QVERIFY(closedId > 0);
        // Ensures that the "closed" filter has at least one ticket to show. The full list is
        // fetched afterwards so that it already holds the new status.
        awaitTask(_f.providers->repositoryProvider()->studentUpdateTicketStatus(closedId, "closed"));
        const QList<SupportTicket> all = awaitTask(_f.providers->repositoryProvider()->studentTickets());

        SupportPageModel page(*_f.providers);
        QCOMPARE(page.filter(), QStringLiteral("active"));
        QVERIFY(waitFor([&] { return !page.tickets().isEmpty(); }));
        for (const QString& s : statusesOf(page.tickets(), all))
            QVERIFY2(s == "open" || s == "answered", qPrintable(s));
        QVERIFY(_f.requestCount("/api/tickets") > 0);

        page.setFilter("closed");
        QVERIFY(waitFor([&] { return !page.loading() && !page.tickets().isEmpty(); }));
        for (const QString& s : statusesOf(page.tickets(), all))
            QCOMPARE(s, QStringLiteral("closed"));

        page.setFilter("all");
        QVERIFY(waitFor([&] { return page.tickets().size() == all.size(); }));

        // The stream polls while watched and stops when the page goes.
        _f.service.clearRequests();
        // A single request could be one already on its way; a second shows that the polling goes
        // on.
        QVERIFY(waitFor([&] { return _f.requestCount("/api/tickets") >= 2; }));
    }

    void listStopsWithThePage() {
        {
            SupportPageModel page(*_f.providers);
            QVERIFY(waitFor([&] { return !page.loading(); }));
        }
        // Gives a request sent just before the page went time to arrive, so that it is not counted
        // after the reset below.
        QTest::qWait(100);
        _f.service.clearRequests();
        QTest::qWait(500);
        QCOMPARE(_f.requestCount("/api/tickets"), 0);
    }

    void listFailureEndsTheStream() {
        // The fault serves one request only, so a retry would succeed and be counted. Zero
        // requests in the following 500 ms therefore mean that the failed stream has ended.
        _f.service.addFault(Json{{"path", "/api/tickets"}, {"match", "exact"}, {"count", 1}, {"action", "status"},
                                 {"status", 500}});
        SupportPageModel page(*_f.providers);
        QVERIFY(waitFor([&] { return !page.errorText().isEmpty(); }));
        QVERIFY(page.tickets().isEmpty());
        _f.service.clearRequests();
        QTest::qWait(500);
        QCOMPARE(_f.requestCount("/api/tickets"), 0);
        // Another filter and back makes it anew.
        page.setFilter("all");
        page.setFilter("active");
        QVERIFY(waitFor([&] { return page.errorText().isEmpty() && !page.loading(); }));
    }

    void createCutsTheSubject() {
        // Each of the 300 letters is one UTF-16 unit but two bytes in UTF-8. The expected 180 thus
        // counts characters; the stored text takes 360 bytes.
        const QString subject = QString(300, u'س');
        const qint64 id = newTicket(subject);
        QVERIFY(id > 0);
        QCOMPARE(QString::fromStdString(ticketState(id)["subject"].get<std::string>()).size(), 180);
    }

    void createShowsTheServiceMessage() {
        NewTicketModel form(*_f.providers);
        form.send("", "", 0);
        // Checked before any waiting: send() must mark the form busy by the time it returns.
        QVERIFY(form.busy());
        QVERIFY(waitFor([&] { return !form.busy(); }));
        QVERIFY(!form.errorText().isEmpty());
    }

    void textReplies() {
        const qint64 id = newTicket();
        auto page = openTicket(id);
        QVERIFY(page && page->hasTicket());
        const int before = page->messages().size();

        // Spaces or markup alone send nothing.
        for (const QString& blank : {QStringLiteral("   "), QStringLiteral("<b></b>")}) {
            _f.service.clearRequests();
            QVERIFY(!awaitTask(page->sendTextTask(blank)));
            QCOMPARE(_f.requestCount(QStringLiteral("/api/tickets/%1/messages").arg(id)), 0);
        }

        QSignalSpy sent(page.get(), &TicketPageModel::replySent);
        // The outer spaces and the tags go, while the text inside the tags and the space between
        // the words stay, which gives "پاسخ من".
        QVERIFY(awaitTask(page->sendTextTask(QStringLiteral("  پاسخ <i>من</i>  "))));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(page->messages().size(), before + 1);
        QCOMPARE(page->messages().last().toMap().value("body").toString(), QStringLiteral("پاسخ من"));
    }

    void closeAndReopen() {
        const qint64 id = newTicket();
        auto page = openTicket(id);
        QVERIFY(page);
        QVERIFY(page->canReply());
        awaitTask(page->setStatusTask("closed"));
        QVERIFY(!page->canReply());
        QCOMPARE(page->statusLabel(), QStringLiteral("بسته\u200Cشده"));
        // The service refuses replies to a closed ticket; the field keeps its text (no replySent).
        QSignalSpy sent(page.get(), &TicketPageModel::replySent);
        // The page does send or attempt the reply here, and the test relies on the false result,
        // the error text and the silent spy together.
        QVERIFY(!awaitTask(page->sendTextTask("سلام دوباره")));
        QVERIFY(!page->errorText().isEmpty());
        QCOMPARE(sent.size(), 0);
        awaitTask(page->setStatusTask("open"));
        QVERIFY(page->canReply());
        QVERIFY(awaitTask(page->sendTextTask("دوباره سلام")));
        // The spy has been watching since before the refused reply, so a total of 1 belongs to the
        // reply sent after reopening.
        QCOMPARE(sent.size(), 1);
    }

    void staffAnswerReloadsSilently() {
        const qint64 id = newTicket();
        auto page = openTicket(id);
        QVERIFY(page);
        UnreadTicketsPoller* unread = _f.providers->studentUnreadTicketsProvider();
        // The poller has no count until its first answer; waiting for it makes countBefore a real
        // baseline.
        QVERIFY(waitFor([&] { return unread->hasValue(); }));
        const int countBefore = unread->count();
        const int messagesBefore = page->messages().size();

        _f.service.control("POST", QStringLiteral("/__dev/tickets/%1/answer").arg(id),
                           Json{{"body", "پاسخ پشتیبانی"}});
        // The test does not ask the page to reload; the new message has to appear through the
        // page's own updating.
        QVERIFY(waitFor([&] { return page->messages().size() == messagesBefore + 1; }));
        QVERIFY(page->silentLoads() >= 1);
        QVERIFY(page->messages().last().toMap().value("staff").toBool());
        QCOMPARE(page->messages().last().toMap().value("sender").toString(), QStringLiteral("پشتیبانی"));
        // Reading it made it read again on the service.
        QVERIFY(waitFor([&] { return unread->count() == countBefore; }));
        // The default of true makes a missing field fail the check instead of passing as read.
        QVERIFY(!ticketState(id).value("is_unread", true));
    }

    void resultsAfterClosingAreDropped() {
        const qint64 id = newTicket();
        auto page = openTicket(id);
        QVERIFY(page);
        _f.service.addFault(Json{{"path", QStringLiteral("/api/tickets/%1/status").arg(id).toStdString()},
                                 {"match", "exact"}, {"count", 1}, {"action", "delay"}, {"delay_ms", 300}});
        // Starts the change without waiting for it, so the page is destroyed while the answer is
        // held back for 300 ms. The 600 ms wait lets that answer arrive with the event loop
        // running. The service must have kept the change although nobody was left to receive the
        // result.
        page->setStatus("archived");
        page.reset();
        QTest::qWait(600); // the answer arrives for a page that is gone
        QCOMPARE(QString::fromStdString(ticketState(id)["status"].get<std::string>()), QStringLiteral("archived"));
    }

    void voiceReplyOfRealSound() {
        if (!_soundUp)
            QSKIP("no sound server (pulseaudio, gst-launch-1.0) on this machine");
        const qint64 id = newTicket();
        auto page = openTicket(id);
        QVERIFY(page);

        // Held by pointer because the test destroys it before the end to see its file disappear.
        auto recorder = std::make_unique<VoiceRecorder>(*_f.providers);
        QSignalSpy recorded(recorder.get(), &VoiceRecorder::recorded);
        QSignalSpy refused(recorder.get(), &VoiceRecorder::microphoneUnavailable);
        recorder->toggle();
        // Waiting for either outcome ends the wait early when the microphone is refused. A refusal
        // at this point fails the test, while one during the recording below skips it.
        QVERIFY(waitFor([&] { return recorder->recording() || !refused.isEmpty(); }, 10000));
        QVERIFY2(refused.isEmpty(), "the recorder did not start");
        // A loaded machine may take seconds before sound flows; stop only once two seconds are in.
        QVERIFY2(waitFor([&] { return recorder->capturedMs() >= 2000 || !refused.isEmpty(); }, 20000),
                 qPrintable(QString::number(recorder->capturedMs())));
        // Another suite on the same machine can take the sound server down under us.
        if (!refused.isEmpty())
            QSKIP("the sound server went away while recording");
        // The same call that started the recording now stops it. The file is finished later, so
        // busy() holds until recorded delivers the path and the length.
        recorder->toggle();
        QVERIFY(recorder->busy());
        QVERIFY(waitFor([&] { return !recorded.isEmpty(); }, 10000));
        const QString file = recorded.first().at(0).toString();
        const qint64 lengthMs = recorded.first().at(1).toLongLong();
        QVERIFY(lengthMs >= 2000 && lengthMs < 10000);
        QFile f(file);
        QVERIFY(f.exists());
        // Masks out the group and other read bits and expects none of them: only the owner may
        // read the recording.
        QCOMPARE(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        QVERIFY2(f.size() > 4000, qPrintable(QString::number(f.size())));
        const qint64 size = f.size();

        const int before = page->messages().size();
        // The caption is spaces only and has to be stored as an empty body. The default "x" in the
        // body check below makes a missing field fail.
        QVERIFY(awaitTask(page->sendVoiceTask(file, lengthMs, "   ")));
        QCOMPARE(page->messages().size(), before + 1);
        const QVariantMap last = page->messages().last().toMap();
        QVERIFY(last.value("voice").toBool());
        QCOMPARE(last.value("voiceMs").toLongLong(), lengthMs);
        const Json stored = ticketState(id)["messages"].back();
        QCOMPARE(stored.value("voice_bytes", qint64(0)), size);
        QCOMPARE(stored.value("body", std::string("x")), std::string());
        // The service names the upload relative to its data directory. Comparing the full contents
        // shows that the recording arrived unaltered, which the size alone would not.
        QFile upload(QDir(_f.service.dataDir()).filePath(QString::fromStdString(stored["upload"].get<std::string>())));
        QVERIFY(upload.open(QIODevice::ReadOnly));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(upload.readAll(), f.readAll());

        // The recording goes with the recorder.
        f.close();
        recorder.reset();
        QVERIFY(!QFile::exists(file));
    }

    // Leaving the page while it records takes the recorder down at once.
    void recorderGoesWhileRecording() {
        if (!_soundUp)
            QSKIP("no sound server (pulseaudio, gst-launch-1.0) on this machine");
        auto recorder = std::make_unique<VoiceRecorder>(*_f.providers);
        QSignalSpy refused(recorder.get(), &VoiceRecorder::microphoneUnavailable);
        recorder->toggle();
        QVERIFY(waitFor([&] { return recorder->recording() || !refused.isEmpty(); }, 10000));
        if (!refused.isEmpty())
            QSKIP("the sound server refused the recording");
        // Destroyed without a stopping toggle(). The wait afterwards runs the event loop, so that
        // late events from the recording would turn up within this test.
        recorder.reset();
        QTest::qWait(200);
    }

    void voicePlaysAndFailsOnHtml() {
        VoicePlayback bar(*_f.providers);
        bar.setPath(LmsRepository::ticketVoiceStreamPath(kDemoTicket, kDemoVoiceMessage));
        QSignalSpy settled(&bar, &VoicePlayback::settled);
        bar.toggle();
        QVERIFY(waitFor([&] { return !settled.isEmpty(); }, 15000));
        const QString temp = bar.tempFile();
        // Whether the sound can be played depends on the machine, so either result is accepted
        // here and the temporary file is checked only after a success.
        if (settled.first().first().toBool()) {
            QVERIFY(temp.endsWith(".m4a"));
            QCOMPARE(QFile(temp).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                     QFileDevice::Permissions());
        }

        VoicePlayback html(*_f.providers);
        html.setPath(LmsRepository::ticketVoiceStreamPath(kDemoTicket, kDemoVoiceMessage));
        // An HTML page with status 200 looks like a success by its status, so the player has to
        // notice that the content is not sound. The fault is added after the first player has
        // settled, which leaves its single use to this one.
        _f.service.addFault(Json{{"path", html.path().toStdString()}, {"match", "exact"}, {"count", 1},
                                 {"action", "status"}, {"status", 200},
                                 {"body", "<!DOCTYPE html><html><body>login</body></html>"}});
        QSignalSpy failed(&html, &VoicePlayback::settled);
        html.toggle();
        QVERIFY(waitFor([&] { return !failed.isEmpty(); }));
        QCOMPARE(failed.first().first().toBool(), false);
        QCOMPARE(html.errorText(), QStringLiteral("پخش ممکن نشد"));
        QVERIFY(!html.loaded());
    }
};

QTEST_MAIN(TestTicketsService)
#include "tst_tickets_service.moc"
