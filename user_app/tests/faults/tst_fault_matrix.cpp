// What the other side can do wrong, met by the real repository, session and
// pages against the local course service: every failure shows one Persian
// sentence or recovers, the event loop keeps running, and nothing the student
// typed is lost.
#include "../catalog/qml_pages.h"
#include "../catalog/service_fixture.h"

#include "api/error_texts.h"
#include "api/lms_repository.h"
#include "course/course_checkout.h"
#include "course/course_detail_model.h"
#include "payments/payments_page_model.h"
#include "session_notifier.h"
#include "storage/token_store.h"

#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The error texts are UTF-8 byte strings, while the items and models hand out QString; comparisons
// are made on the latter.
QString t(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A pause of the event loop this long is a frozen window (generous for sanitizer builds).
constexpr qint64 kFrozenMs = 2000;
// The client's receive deadline here; the slow service answers well after it.
constexpr auto kReceiveDeadline = 800ms;
// At 2500 ms this lies beyond the 800 ms deadline and also beyond kFrozenMs, so code that sat
// through one slow answer on the event loop's thread would be reported as a freeze.
constexpr int kSlowAnswerMs = 2500;

constexpr qint64 kDemoTicket = 1;
constexpr qint64 kLaterInstalment = 23; // the demo student's unpaid instalment
constexpr qint64 kUnownedCourse = 7;

// The longest pause between turns of the event loop since the last reset.
class LoopWatch {
public:
    // Measures freezes by lateness: a 10 ms timer notes the time between its own ticks, and a
    // blocked loop delays the next tick. With ticks at 10 and 2500 ms the gap is 2490. The clock
    // starts before the timer because each tick reads it. The lambda holds this, so the object has
    // to stay where it was built.
    LoopWatch() {
        _clock.start();
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.elapsed();
            _worst = std::max(_worst, now - _last);
            _last = now;
        });
        _timer.start();
    }
    // Moves the last tick to now, so time spent before the reset is not charged to the stretch
    // being measured.
    void reset() {
        _last = _clock.elapsed();
        _worst = 0;
    }
    // A gap enters this figure with the tick that ends it, not while the loop is still blocked.
    qint64 worstGapMs() const { return _worst; }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _worst = 0;
};

// The texts a student sees: shown items with a non-empty text.
void collectTexts(QQuickItem* item, QStringList& out) {
    // Both tests end the walk for the whole subtree: children of a hidden or fully transparent
    // item are not drawn either, whatever their own properties say.
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    const QVariant text = item->property("text");
    // Items without a text property give an invalid QVariant, whose type is not QString, so any
    // kind of item can be asked. Trimming only decides whether there is text; the text is stored
    // as it is.
    if (text.typeId() == QMetaType::QString && !text.toString().trimmed().isEmpty())
        out << text.toString();
    for (QQuickItem* child : item->childItems())
        collectTexts(child, out);
}

// Texts come parent first, then children in order, and duplicates are kept. The checks for exactly
// one sentence rely on that: a sentence drawn twice appears twice.
QStringList shownTexts(QQuickItem* root) {
    QStringList out;
    collectTexts(root, out);
    return out;
}

// Words of a failure's own English description reaching the screen.
bool showsEnglishFailure(const QStringList& texts) {
    // The pattern is unanchored and ignores case, so it also matches inside a longer text:
    // "Connection reset by peer" is caught by "connection". Persian sentences contain none of
    // these words.
    static const QRegularExpression english(
        QStringLiteral("(connection|server|timed out|failed|error|answer|unauthenticated|status)"),
        QRegularExpression::CaseInsensitiveOption);
    return std::any_of(texts.begin(), texts.end(), [](const QString& s) { return english.match(s).hasMatch(); });
}

// Builds a fault for one exact path. The given fault is merged last, so its keys win over the
// defaults; {"status", 503} on /api/stats becomes path, match "exact" and status 503. The method
// is written only when one is given.
Json onPath(const QString& path, const Json& fault, const char* method = nullptr) {
    Json f = {{"path", path.toStdString()}, {"match", "exact"}};
    if (method)
        f["method"] = method;
    f.update(fault);
    return f;
}

} // namespace

class TestFaultMatrix : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    QQmlEngine* _engine = nullptr;
    // Built with the test object, after QTEST_MAIN has made the application its timer depends on.
    // It ticks through all cases, so each measured stretch begins with a reset.
    LoopWatch _loop;

    std::unique_ptr<QQuickItem> create(const QByteArray& body) {
        return createPage(*_engine,
                          {"catalog", "library", "course", "stats", "meetings", "notes", "bookmarks", "payments",
                           "support"},
                          body);
    }

    // The expression runs in the page's own context with the page as scope object, so "model"
    // means the page's property. A failing or undefined expression gives an invalid QVariant,
    // which reads as false, 0 or an empty string.
    static QVariant evaluate(QQuickItem* page, const QString& expression) {
        QQmlExpression e(qmlContext(page), page, expression);
        return e.evaluate();
    }

    // Waits with the loop watched; false when the loop froze or the time ran out.
    bool settle(const std::function<bool()>& done, int timeoutMs = 30000) {
        _loop.reset();
        const bool ok = waitFor(done, timeoutMs);
        // A freeze outweighs success: even when done() came true in time, a gap of 2000 ms or more
        // makes the result false. The warning tells this apart from a plain timeout.
        if (_loop.worstGapMs() >= kFrozenMs) {
            qWarning() << "the event loop stood still for" << _loop.worstGapMs() << "ms";
            return false;
        }
        return ok;
    }

    void fault(const Json& f) { _f.service.addFault(f); }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
        // Kept on the fixture and set before init() makes the first container, so the short
        // deadline is in place for every case.
        _f.adjustConfig = [](Providers::Config& config) { config.client.receiveTimeout = kReceiveDeadline; };
    }
    // A fresh signed-in container and an engine of its own for every case.
    void init() {
        // Faults go first, so that signing in meets a healthy service.
        _f.service.clearFaults();
        _f.makeProviders();
        _f.signIn();
        _engine = new QQmlEngine(this);
        _engine->addImportPath(QStringLiteral("qrc:/"));
        _f.providers->attachTo(*_engine);
        // Cleared last, so the requests made by signing in do not count in a case's own figures.
        _f.service.clearRequests();
    }
    // Runs after a failed case too, so a fault left unused there cannot hit the next one.
    void cleanup() {
        _f.service.clearFaults();
        // The engine goes before the container it took its services from.
        delete std::exchange(_engine, nullptr);
    }

    // A read that fails in every way the service or the network can fail.
    void readFailures_data() {
        // The fault travels as JSON text because a data column needs a type known to the
        // meta-object system; the test parses it back.
        QTest::addColumn<QByteArray>("faultJson");
        QTest::addColumn<QString>("sentence"); // empty: the page recovers by itself
        using namespace error_texts;
        const QString stats = QStringLiteral("/api/stats");
        const auto row = [&](const char* name, const Json& f, const QString& sentence) {
            QTest::newRow(name) << QByteArray::fromStdString(onPath(stats, f).dump()) << sentence;
        };
        // This row and the next fix the number of tries for a read: three resets use them all up
        // and show the sentence, while two leave a third try that succeeds.
        row("reset before the request is read, every try", {{"action", "reset"}, {"count", 3}}, t(kNetwork));
        row("reset before the request is read, twice", {{"action", "reset"}, {"count", 2}}, {});
        // Here the service had already read the request. Repeating a read changes nothing, so it
        // is tried again, unlike the POSTs further down.
        row("reset after the request is read, once", {{"action", "reset_after"}, {"count", 1}}, {});
        row("reset after the request is read, every try", {{"action", "reset_after"}, {"count", 3}}, t(kNetwork));
        row("cut off mid-answer, every try", {{"action", "truncate"}, {"bytes", 20}, {"count", 3}}, t(kNetwork));
        // A Persian message from the service is shown word for word; the rows after it fall back
        // to the client's own sentence when the message is missing or in English.
        row("429 with a message", {{"status", 429}, {"body", {{"message", "لطفاً چند لحظه صبر کنید."}}}},
            t("لطفاً چند لحظه صبر کنید."));
        row("429 without a message", {{"status", 429}, {"body", Json::object()}}, t(kTooManyRequests));
        row("429 with a stock English message", {{"status", 429}, {"body", {{"message", "Too Many Attempts."}}}},
            t(kTooManyRequests));
        row("503 with a message", {{"status", 503}, {"body", {{"message", "سامانه در حال نگهداری است."}}}},
            t("سامانه در حال نگهداری است."));
        row("503 without a message", {{"status", 503}, {"body", Json::object()}}, t(kUnavailable));
        // The body holds no JSON to take a message from, yet the status still decides the
        // sentence: kUnavailable, not kMalformedAnswer.
        row("503 as an HTML page", {{"status", 503}, {"raw_body", "<html><body>Service Unavailable</body></html>"}},
            t(kUnavailable));
        // Three tries of 800 ms each take about 2.4 s before the sentence appears, well inside the
        // 30 s that settle() allows.
        row("slow: answers after the deadline, every try",
            {{"action", "delay"}, {"delay_ms", kSlowAnswerMs}, {"count", 3}}, t(kTimeout));
        row("slow once, then in time", {{"action", "delay"}, {"delay_ms", kSlowAnswerMs}, {"count", 1}}, {});
        row("malformed JSON", {{"status", 200}, {"raw_body", "{\"data\": {\"watch"}, {"content_type", "application/json"}},
            t(kMalformedAnswer));
        // This one parses, so it gets past the JSON parser and has to be caught when the fields
        // are read.
        row("JSON of another shape", {{"status", 200}, {"body", Json::array({1, 2})}}, t(kMalformedAnswer));
    }
    void readFailures() {
        QFETCH(QByteArray, faultJson);
        QFETCH(QString, sentence);
        fault(Json::parse(faultJson.toStdString()));
        auto page = create("StudentStatsPage {}");
        QVERIFY(page);
        // Captures the page variable by reference, so the same condition follows the second page
        // once the variable is reassigned below.
        const auto settled = [&] { return !evaluate(page.get(), "model.state.loading").toBool(); };
        QVERIFY(settle(settled));
        // Rows without a sentence have to recover within this one visit: a value, no error left
        // behind, and no second page needed.
        if (sentence.isEmpty()) {
            QVERIFY(evaluate(page.get(), "model.state.hasValue").toBool());
            QVERIFY(!evaluate(page.get(), "model.state.hasError").toBool());
            return;
        }
        // The page holds the one sentence and nothing else.
        QCOMPARE(shownTexts(page.get()), QStringList{sentence});

        // The next visit, with the service well again, shows the figures.
        _f.service.clearFaults();
        // The new page is built before the assignment destroys the old one; the figures must come
        // from its own read, with no error carried over.
        page = create("StudentStatsPage {}");
        QVERIFY(settle(settled));
        QVERIFY(evaluate(page.get(), "model.state.hasValue").toBool());
        QVERIFY(!shownTexts(page.get()).contains(sentence));
    }

    // Every page that reads from the service, with the network gone and back.
    void everyPageOffline_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("ready"); // true once the page shows its data
        // Two kinds of model are covered: those with a state object, and lists with a loading flag
        // and an error text. Both expressions demand data without an error, so a page that merely
        // stopped loading does not pass.
        const QString entry = QStringLiteral("model.state.hasValue && !model.state.hasError");
        const QString list = QStringLiteral("!model.loading && model.errorText === ''");
        QTest::newRow("catalog") << QByteArray("CatalogPage {}") << list;
        QTest::newRow("my courses") << QByteArray("MyCoursesPage {}") << list;
        QTest::newRow("course") << QByteArray("CourseDetailPage { courseId: 1 }") << QStringLiteral("model.hasCourse");
        QTest::newRow("statistics") << QByteArray("StudentStatsPage {}") << entry;
        QTest::newRow("meetings") << QByteArray("MeetingsPage {}") << entry;
        QTest::newRow("notes") << QByteArray("NotesPage {}") << entry;
        QTest::newRow("bookmarks") << QByteArray("BookmarksPage {}") << entry;
        QTest::newRow("payments") << QByteArray("PaymentsPage {}") << list;
        QTest::newRow("support") << QByteArray("SupportPage {}") << list;
        QTest::newRow("ticket") << QByteArray("TicketDetailPage { ticketId: 1 }") << QStringLiteral("model.hasTicket");
    }
    void everyPageOffline() {
        QFETCH(QByteArray, page);
        QFETCH(QString, ready);
        const QString offline = t(error_texts::kNetwork);
        _f.goOffline();
        auto item = create(page);
        QVERIFY(item);
        // Waits for the first appearance only; the exact count is checked after the pause, when
        // repeated failures have had time to add a second one.
        QVERIFY2(settle([&] { return shownTexts(item.get()).count(offline) >= 1; }),
                 qPrintable(shownTexts(item.get()).join(u" | ")));
        // Late answers (a second read, a retry) add no second sentence.
        QTest::qWait(1200);
        // Read once, so the count, the English check and the failure message all speak of the same
        // moment.
        const QStringList texts = shownTexts(item.get());
        QCOMPARE(texts.count(offline), 1);
        QVERIFY2(!showsEnglishFailure(texts), qPrintable(texts.join(u" | ")));

        // Ends the offline spell. The page is then built anew, so this covers a fresh visit and
        // not a page that recovers while open.
        _f.service.clearFaults();
        item = create(page);
        QVERIFY2(settle([&] { return evaluate(item.get(), ready).toBool(); }),
                 qPrintable(shownTexts(item.get()).join(u" | ")));
        QVERIFY(!shownTexts(item.get()).contains(offline));
    }

    // Requests that all meet an expired token share one refresh and are all replayed.
    void unauthorizedTogetherShareOneRefresh() {
        // Spent on a single request, but the token it expires is the one all six calls share.
        fault(Json{{"path", "/api/"}, {"match", "prefix"}, {"count", 1}, {"action", "expire_token"}});
        LmsRepository* repository = _f.providers->repositoryProvider();
        // All six calls are started before the first is awaited, so their requests are under way
        // together. Awaited one at a time, they could not compete for the refresh.
        auto stats = repository->studentStats();
        auto meetings = repository->studentMeetings();
        auto bookmarks = repository->bookmarks();
        auto payments = repository->myPurchases();
        auto tickets = repository->studentTickets();
        auto notes = repository->lessonNotes();
        _loop.reset();
        awaitTask(std::move(stats));
        awaitTask(std::move(meetings));
        awaitTask(std::move(bookmarks));
        awaitTask(std::move(payments));
        awaitTask(std::move(tickets));
        awaitTask(std::move(notes));
        QVERIFY(_loop.worstGapMs() < kFrozenMs);
        QCOMPARE(_f.requestCount(QStringLiteral("/api/auth/refresh")), 1);
        int unauthorized = 0;
        // How many of the six meet a 401 depends on timing, since a later one may already carry
        // the new token. The check therefore asks for at least one, which proves that the refresh
        // was needed at all.
        for (const Json& r : _f.service.requests(QStringLiteral("/api/")))
            unauthorized += r["status"] == 401;
        QVERIFY(unauthorized >= 1);
    }

    // The refresh itself fails: what the student sees depends on where the session was.
    void refreshFails_data() {
        QTest::addColumn<bool>("locked");          // dropped by the idle lock before
        QTest::addColumn<QByteArray>("refreshFault");
        QTest::addColumn<bool>("signedOut");       // the sign-in page follows
        const auto f = [](const Json& j) {
            return QByteArray::fromStdString(onPath(QStringLiteral("/api/auth/refresh"), j).dump());
        };
        const QByteArray refused = f({{"status", 401}, {"body", {{"message", "Invalid refresh token."}}}});
        const QByteArray dropped = f({{"action", "reset"}});
        QTest::newRow("token expired, refresh refused") << false << refused << false;
        QTest::newRow("token expired, refresh dropped") << false << dropped << false;
        // The only row that ends the session: it was locked and the service refused the refresh
        // token. A dropped connection says nothing about that token, so the next row keeps the
        // session for another attempt.
        QTest::newRow("idle-locked, refresh refused") << true << refused << true;
        QTest::newRow("idle-locked, refresh dropped") << true << dropped << false;
    }
    void refreshFails() {
        QFETCH(bool, locked);
        QFETCH(QByteArray, refreshFault);
        QFETCH(bool, signedOut);
        SessionNotifier* session = _f.providers->sessionProvider();
        TokenStore* tokens = _f.providers->tokenStoreProvider();
        if (locked)
            awaitTask(session->lockHotSession());
        else
            fault(Json{{"path", "/api/stats"}, {"match", "exact"}, {"action", "expire_token"}});
        // Armed after signing in and locking, so the first refresh it can meet is the one provoked
        // below.
        fault(Json::parse(refreshFault.toStdString()));

        if (locked) {
            // The next input unlocks: refused ends the session, a dropped one leaves it locked.
            try {
                // The unlock may throw or return; the rows do not fix which. The state left behind
                // is what counts, so the exception is swallowed.
                awaitTask(session->unlockHotSession());
            } catch (const std::exception&) {
            }
            QCOMPARE(session->signedIn(), !signedOut);
            // The stored tokens must agree with the session: after a dropped refresh a silent
            // unlock is still possible, after a refusal it is not.
            QCOMPARE(awaitTask(tokens->canSilentUnlock()), !signedOut);
            return;
        }
        auto page = create("StudentStatsPage {}");
        QVERIFY(settle([&] { return !evaluate(page.get(), "model.state.loading").toBool(); }));
        // Both unlocked rows end here with the same sentence: even a refresh lost to the network
        // is shown as an expired session, not as kNetwork.
        QCOMPARE(shownTexts(page.get()), QStringList{t(error_texts::kSessionExpired)});
        // The client never signs out by itself: the tokens stay until the session holder decides.
        QVERIFY(session->signedIn());
        QVERIFY(awaitTask(tokens->readRefreshToken()).has_value());
    }

    // A reply, a new ticket and transfer details survive a dropped send; a POST
    // that may have been carried out is not sent a second time.
    void ticketReplyKeepsItsText_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("stored"); // replies the service holds after the failed send
        QTest::newRow("dropped before the service read it") << QStringLiteral("reset") << 0;
        QTest::newRow("dropped after the service stored it") << QStringLiteral("reset_after") << 1;
    }
    void ticketReplyKeepsItsText() {
        QFETCH(QString, action);
        QFETCH(int, stored);
        auto page = create(QByteArray("TicketDetailPage { ticketId: ") + QByteArray::number(kDemoTicket) + " }");
        QVERIFY(page);
        QVERIFY(settle([&] { return evaluate(page.get(), "model.hasTicket").toBool(); }));
        // Counted before anything is sent, as the base for the final sum.
        const int before = evaluate(page.get(), "model.messages.length").toInt();
        QQuickItem* field = findNamed(page.get(), QStringLiteral("replyField"));
        QQuickItem* send = findNamed(page.get(), QStringLiteral("sendReply"));
        QVERIFY(field && send);
        const QString typed = QStringLiteral("سلام، ویدیوی جلسه‌ی دوم هنوز باز نمی‌شود.");
        field->setProperty("text", typed);
        const QString path = QStringLiteral("/api/tickets/%1/messages").arg(kDemoTicket);
        // Limited to POST and to this one path, so the reads that load the ticket are not
        // affected.
        fault(onPath(path, {{"action", action.toStdString()}}, "POST"));
        _f.service.clearRequests();

        // Emits the button's signal through the meta-object, so no window, focus or mouse position
        // is needed.
        QMetaObject::invokeMethod(send, "clicked");
        QVERIFY(settle([&] { return !evaluate(page.get(), "model.errorText").toString().isEmpty(); }));
        QCOMPARE(evaluate(page.get(), "model.errorText").toString(), t(error_texts::kNetwork));
        QCOMPARE(field->property("text").toString(), typed);
        // One request exactly. A read would have been tried again after the same reset, but here
        // the service may already have stored the reply, and a repeat would store it twice.
        QCOMPARE(_f.requestCount(path), 1);

        // Sent again by the student: the field empties once the service took it.
        QMetaObject::invokeMethod(send, "clicked");
        QVERIFY(settle([&] { return field->property("text").toString().isEmpty(); }));
        QVERIFY(evaluate(page.get(), "model.errorText").toString().isEmpty());
        // With 2 messages before, "reset" ends at 2 + 1 + 0 = 3, and "reset_after" at 2 + 1 + 1 =
        // 4, because the first send was stored although its answer was lost. The list is waited
        // for separately, as it may be refreshed after the field empties.
        QVERIFY(settle([&] { return evaluate(page.get(), "model.messages.length").toInt() == before + 1 + stored; }));
    }

    void newTicketKeepsItsText() {
        auto page = create("NewTicketPage {}");
        QVERIFY(page);
        QQuickItem* subject = findNamed(page.get(), QStringLiteral("ticketSubject"));
        QQuickItem* message = findNamed(page.get(), QStringLiteral("ticketMessage"));
        QQuickItem* send = findNamed(page.get(), QStringLiteral("sendTicket"));
        // A renamed item makes the lookup return null, so this has to stand before the pointers
        // are used.
        QVERIFY(subject && message && send);
        const QString typedSubject = QStringLiteral("مشکل در پرداخت قسط");
        const QString typedMessage = QStringLiteral("قسط دوم را پرداخت کردم اما هنوز پرداخت‌نشده است.");
        subject->setProperty("text", typedSubject);
        message->setProperty("text", typedMessage);
        fault(onPath(QStringLiteral("/api/tickets"), {{"action", "reset"}}, "POST"));

        QMetaObject::invokeMethod(send, "clicked");
        QVERIFY(settle([&] { return !evaluate(page.get(), "model.errorText").toString().isEmpty(); }));
        QCOMPARE(evaluate(page.get(), "model.errorText").toString(), t(error_texts::kNetwork));
        QCOMPARE(subject->property("text").toString(), typedSubject);
        QCOMPARE(message->property("text").toString(), typedMessage);
    }

    void instalmentTransferDetailsAreKept() {
        // Uses the model without a QML page. It lives on the stack and is gone before the
        // container it was given is replaced in the next init().
        PaymentsPageModel page(*_f.providers);
        QVERIFY(settle([&] { return page.purchases().has_value(); }));
        const QString typed = QStringLiteral("پیگیری ۵۵۶۶، ساعت ۱۰:۳۰");
        // For instalment 23 this gives /api/payments/installments/23/sheba-info. The fault matches
        // exactly, so a different path would let the send succeed.
        const QString path = QStringLiteral("/api/payments/installments/%1/sheba-info").arg(kLaterInstalment);
        fault(onPath(path, {{"action", "reset"}}, "POST"));
        // awaitTask does not go through settle(), so the loop watch is reset and read by hand
        // around it.
        _loop.reset();
        awaitTask(page.payInstallmentShebaTask(kLaterInstalment, typed));
        QVERIFY(_loop.worstGapMs() < kFrozenMs);
        QCOMPARE(page.pageError(), t(error_texts::kNetwork));
        // Opening the transfer dialog again brings back what was typed.
        QCOMPARE(page.draftDetails(kLaterInstalment), typed);

        // The second send takes its text from the draft, as a reopened dialog would. Only a
        // successful send clears the draft.
        awaitTask(page.payInstallmentShebaTask(kLaterInstalment, page.draftDetails(kLaterInstalment)));
        QVERIFY(page.pageError().isEmpty());
        QVERIFY(page.draftDetails(kLaterInstalment).isEmpty());
    }

    void checkoutTransferDetailsAreKept() {
        CourseDetailModel page(*_f.providers);
        // The course has to be set before start(), which begins loading.
        page.setCourseId(kUnownedCourse);
        page.start();
        // Course and payment methods are two separate conditions; the checkout is used only once
        // both are there.
        QVERIFY(settle([&] { return page.hasCourse() && page.paymentMethods().has_value(); }));
        CourseCheckout* checkout = page.checkout();
        checkout->choosePlan(3);
        checkout->shebaButton();
        // The reservation is made asynchronously. Its id is dereferenced for the path below, so
        // the wait covers the id as well as the busy flag.
        QVERIFY(settle([&] { return !checkout->busy() && checkout->reservationId().has_value(); }));
        const QString typed = QStringLiteral("واریز از کارت ۶۰۳۷ در ساعت ۹");
        checkout->setTransferDetails(typed);
        const QString path = QStringLiteral("/api/payments/%1/sheba-info").arg(*checkout->reservationId());
        fault(onPath(path, {{"action", "reset"}}, "POST"));
        _loop.reset();
        awaitTask(checkout->sendTransferDetailsTask());
        QVERIFY(_loop.worstGapMs() < kFrozenMs);
        QCOMPARE(checkout->shebaError(), t(error_texts::kNetwork));
        QCOMPARE(checkout->transferDetails(), typed);
        // A failed send stays on the same step, so the student can send again without a new
        // reservation.
        QCOMPARE(checkout->shebaStep(), CourseCheckout::ShebaSendDetails);

        // The details are not set again: the retry sends what the checkout kept, and only then
        // does the step move on.
        awaitTask(checkout->sendTransferDetailsTask());
        QVERIFY(checkout->shebaError().isEmpty());
        QCOMPARE(checkout->shebaStep(), CourseCheckout::ShebaAwaitingReview);
    }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_fault_matrix.moc"
