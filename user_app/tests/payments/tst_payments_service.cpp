/*
 * Runs PaymentsPageModel against a service process that the fixture starts once for all tests,
 * with new providers and a new sign-in before each one. A gateway payment goes from the model to
 * the openUrl hook, which plays the browser: it notes the link and a moment later tells the
 * service that the payment went through, and the model finds that out by polling. The tests then
 * read the rows of the page, the log of requests and, for locked lessons, a second model of the
 * course.
 */
#include "../catalog/service_fixture.h"

#include "course/course_detail_model.h"
#include "payments/payments_page_model.h"

#include <QTimer>
#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Demo data for the demo student: purchase 2 (course 2) pays in three parts,
// instalment 22 due in ten days and 23 later; purchase 3 (course 3) has
// instalment 32 overdue, which locks the course's paid lessons.
constexpr qint64 kFuturePart = 22;
constexpr qint64 kLaterPart = 23;
constexpr qint64 kOverduePart = 32;
constexpr qint64 kOverdueCourse = 3;

// Searches the instalments of every card, since the id alone does not tell which purchase holds
// it.
QVariantMap rowOf(const PaymentsPageModel& page, qint64 installmentId) {
    for (const QVariant& card : page.cards())
        for (const QVariant& row : card.toMap().value("installments").toList())
            if (row.toMap().value("id").toLongLong() == installmentId)
                return row.toMap();
    // An unknown id gives an empty map, whose values read as false. A check that something is
    // false therefore needs another check that the row is there.
    return {};
}

// Free lessons are left out, so the count shows only what payment can unlock. Each matching lesson
// adds one, as the bool turns into 0 or 1.
int lockedLessons(const Course& course) {
    int n = 0;
    for (const Fasl& f : course.fasls)
        for (const Lesson& l : f.lessons)
            n += !l.isUnlocked && !l.isFree;
    return n;
}

} // namespace

class TestPaymentsService : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    // Links handed to the openUrl hook since init() emptied the list.
    QStringList _opened;
    // When false, the hook notes the link but never completes the payment. init() sets it back to
    // true.
    bool _payInBrowser = true;

    std::unique_ptr<PaymentsPageModel> openPage() {
        auto page = std::make_unique<PaymentsPageModel>(*_f.providers);
        // Short polling delays, so that a finished payment is noticed within the waiting time of
        // the tests.
        page->setPollDelays(50ms, 80ms);
        // A null result means that the purchases never arrived; callers check the pointer before
        // they use it.
        if (!waitFor([&] { return page->purchases().has_value(); }))
            return nullptr;
        return page;
    }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
        // Set here, before init() makes the providers for the first test.
        _f.openUrl = [this](const QString& url) {
            _opened << url;
            if (!_payInBrowser)
                return;
            // The delay leaves time to see the page waiting for the gateway. The last part of the
            // link names the payment: a link ending in /abc is confirmed through /__dev/pay/abc.
            QTimer::singleShot(200, this, [this, url] {
                _f.service.control("POST", QStringLiteral("/__dev/pay/%1").arg(url.section(u'/', -1)),
                                   Json{{"result", "ok"}});
            });
        };
    }
    // The order counts: signing in needs the providers, and the request log is emptied last so
    // that the sign-in does not show up in the counts.
    void init() {
        _opened.clear();
        _payInBrowser = true;
        _f.service.clearFaults();
        _f.makeProviders();
        _f.signIn();
        _f.service.clearRequests();
    }
    // Runs after a failed check too, so a fault cannot leak into the next test.
    void cleanup() { _f.service.clearFaults(); }

    void newAccountHasNothing() {
        // New providers once more, to replace the demo student that init() signed in with an
        // account that has bought nothing.
        _f.makeProviders();
        _f.signIn(QStringLiteral("09125550001"));
        auto page = openPage();
        QVERIFY(page);
        QVERIFY(page->empty());
        QVERIFY(page->cards().isEmpty());
    }

    void payingTheOverduePartUnlocksTheCourse() {
        CourseDetailModel course(*_f.providers);
        course.setCourseId(kOverdueCourse);
        awaitTask(course.reloadTask());
        QVERIFY(course.hasCourse());
        QVERIFY(lockedLessons(*course.course()) > 0);

        auto page = openPage();
        QVERIFY(page);
        QVERIFY(rowOf(*page, kOverduePart).value("overdue").toBool());
        // While the gateway payment of one part runs, another part's extension works.
        page->payInstallmentGateway(kOverduePart);
        // The call above returns at once, so the part must already be marked busy here, before any
        // answer has come.
        QVERIFY(page->isBusy(kOverduePart));
        QVERIFY(waitFor([&] { return page->awaitingGateway(); }));
        awaitTask(page->extendInstallmentTask(kFuturePart));
        QVERIFY(page->pageError().isEmpty());
        QVERIFY(rowOf(*page, kFuturePart).value("extended").toBool());
        QVERIFY(!rowOf(*page, kFuturePart).value("canExtend").toBool());

        // The part stays busy until polling has seen the payment, so this waits for the whole
        // round trip. One opened link shows that the payment was started once.
        QVERIFY(waitFor([&] { return !page->isBusy(kOverduePart); }));
        QVERIFY(!page->awaitingGateway());
        QCOMPARE(_opened.size(), 1);
        QCOMPARE(rowOf(*page, kOverduePart).value("stateText").toString(), QStringLiteral("پرداخت‌شده"));

        // The course is loaded again so that the count comes from a fresh answer of the service.
        awaitTask(course.reloadTask());
        QCOMPARE(lockedLessons(*course.course()), 0);
    }

    void extendingTwiceIsRefusedAndLeavesOtherRowsUsable() {
        auto page = openPage();
        QVERIFY(page);
        // The demo data's instalment 23 has its extension left; use it, then try again.
        awaitTask(page->extendInstallmentTask(kLaterPart));
        QVERIFY(page->pageError().isEmpty());
        // Counted after the first extension. The second try must add exactly one request, which
        // shows that the refusal comes from the service and not from a check in the model.
        const int before = _f.requestCount(QStringLiteral("/api/payments/installments/%1/extend").arg(kLaterPart));
        awaitTask(page->extendInstallmentTask(kLaterPart));
        QCOMPARE(_f.requestCount(QStringLiteral("/api/payments/installments/%1/extend").arg(kLaterPart)), before + 1);
        QCOMPARE(page->pageError(), QStringLiteral("این قسط قبلاً تمدید شده است."));
        QVERIFY(page->busyInstallments().isEmpty());
    }

    void shebaDetailsWaitForReview() {
        auto page = openPage();
        QVERIFY(page);
        // Four characters as typed but two once trimmed, which is under the minimum of three. The
        // request count of zero shows that the text is refused before anything is sent.
        awaitTask(page->payInstallmentShebaTask(kLaterPart, QStringLiteral(" ab ")));
        QVERIFY(page->pageError().startsWith(QStringLiteral("اطلاعات واریز باید حداقل ۳ کاراکتر باشد")));
        QCOMPARE(_f.requestCount(QStringLiteral("/api/payments/installments/%1/sheba-info").arg(kLaterPart)), 0);

        awaitTask(page->payInstallmentShebaTask(kLaterPart, QStringLiteral("  پیگیری 5566  ")));
        QVERIFY(page->pageError().isEmpty());
        QVERIFY(rowOf(*page, kLaterPart).value("awaitingReview").toBool());
    }

    void failingRequestShowsItsSentence() {
        auto page = openPage();
        QVERIFY(page);
        // The fault answers a single request with 503 and is then used up.
        _f.service.addFault(Json{{"path", QStringLiteral("/api/payments/installments/%1/pay").arg(kLaterPart).toStdString()},
                                 {"match", "exact"},
                                 {"count", 1},
                                 {"action", "status"},
                                 {"status", 503}});
        awaitTask(page->payInstallmentGatewayTask(kLaterPart));
        QVERIFY(!page->pageError().isEmpty());
        QVERIFY(!page->awaitingGateway());
        QVERIFY(page->busyInstallments().isEmpty());
        // Without a link from the service there is nothing to open, so the browser hook must not
        // have run.
        QVERIFY(_opened.isEmpty());
    }
};

QTEST_MAIN(TestPaymentsService)
#include "tst_payments_service.moc"
