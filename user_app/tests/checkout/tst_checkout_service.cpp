/*
 * Runs purchases of a course, call bookings and contact links against the local service. A
 * function set as the fixture's URL opener plays the browser: it notes the address and, when a
 * result is set, posts it to the service's development endpoint after a delay. Before each case
 * init makes a new container and signs in a new student. Most cases then let openCourse build a
 * page model and act on its CourseCheckout. They compare the model's state with the requests the
 * service recorded and the addresses opened. The opener must be set before makeProviders, which
 * copies it into the container's settings.
 */
#include "../catalog/service_fixture.h"

#include "contact/contact_actions_model.h"
#include "course/call_booking_model.h"
#include "course/course_checkout.h"
#include "course/course_detail_model.h"
#include "text/bidi_isolate.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace lms;
using namespace lms::test;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Demo data: course 7 (450,000 Toman) and course 4 (four instalments allowed)
// belong to nobody but the accounts that buy them here; course 1 is owned by
// the demo student.
constexpr qint64 kCheap = 7;
constexpr qint64 kFourParts = 4;
constexpr qint64 kOwned = 1;

// The purchase id at the end of a gateway address ".../__dev/pay/<id>".
qint64 purchaseIdOf(const QString& address) {
    // Takes the text after the last slash, so an address ending in "/pay/42" gives 42. Text that
    // is no number gives 0.
    return address.section(u'/', -1).toLongLong();
}

} // namespace

// The members outlive a case, while its page models are locals: they are gone before the next init
// replaces the container they were built on.
class TestCheckoutService : public QObject {
    Q_OBJECT
    ServiceFixture _f;
    // Addresses in the order they were opened, including those of the contact card.
    QStringList _opened;
    // What the stand-in browser does with a gateway address: "ok", "fail" or nothing.
    QString _browserResult;
    // Milliseconds from opening the address to the posted result. At the poll interval of 60 ms,
    // 150 leaves room for about two polls before it.
    int _browserDelayMs = 150;
    // Not reset between cases, so no two of them sign in with the same number.
    int _account = 0;

    // Returns a page that is ready to buy from, or null when the course or its payment methods do
    // not arrive within waitFor's 20 seconds. Callers check the pointer before using it.
    std::unique_ptr<CourseDetailModel> openCourse(qint64 id) {
        auto page = std::make_unique<CourseDetailModel>(*_f.providers);
        page->setCourseId(id);
        // Set before start, so the shorter interval holds from the first poll and the cases stay
        // quick.
        page->checkout()->setPollInterval(60ms);
        page->start();
        // The payment methods arrive after the course.
        if (!waitFor([&] { return page->hasCourse() && page->paymentMethods().has_value(); }))
            return nullptr;
        return page;
    }

    // Counts payments begun since init cleared the log. requestCount compares the whole path, so
    // status requests for a single payment do not add to it.
    int startRequests() { return _f.requestCount(QStringLiteral("/api/payments/start")); }

private slots:
    void initTestCase() {
        QVERIFY(_f.dir.isValid());
        ServiceFixture::configureVaults(_f.dir.filePath(QStringLiteral("vault")));
        QVERIFY(_f.startService());
        // The container gets a copy of this function, but the function reads the members when it
        // is called, so a case can choose the browser's behaviour after init.
        _f.openUrl = [this](const QString& url) {
            _opened << url;
            // Copied now, so the timer posts the result that was set when the address was opened,
            // even if the member changes meanwhile.
            const QString result = _browserResult;
            // Without a result the payment stays open, as if the student had left the browser page
            // untouched.
            if (result.isEmpty())
                return;
            // The delay lets the opener return first, so the result arrives while the app is
            // polling. With the test object as context, a timer still pending is dropped when the
            // object is destroyed.
            QTimer::singleShot(_browserDelayMs, this, [this, url, result] {
                _f.service.control("POST", QStringLiteral("/__dev/pay/%1").arg(purchaseIdOf(url)),
                                   Json{{"result", result.toStdString()}});
            });
        };
    }
    // Each case buys as a new student, so nothing is owned yet.
    void init() {
        _opened.clear();
        // The default browser does nothing; a case that needs an outcome sets it before paying.
        _browserResult.clear();
        _browserDelayMs = 150;
        _f.service.clearFaults();
        _f.makeProviders();
        // The counter is padded to four digits, so the first case ends in 0001 and the number
        // keeps its length.
        _f.signIn(QStringLiteral("0912777%1").arg(++_account, 4, 10, QLatin1Char('0')));
        // Comes last, so the counts in a case leave out the sign-in.
        _f.service.clearRequests();
    }

    void couponValidThenInvalidKeepsTheQuote() {
        auto page = openCourse(kCheap);
        QVERIFY(page);
        CourseCheckout* c = page->checkout();
        c->setCouponText(QStringLiteral("  varnel20 "));
        awaitTask(c->previewCouponTask());
        QVERIFY(c->quoteValid());
        // 20 percent of 450,000 is 90,000, which leaves 360,000.
        QCOMPARE(c->payable(), qint64(360000));
        QVERIFY(c->originalPriceLabel().contains(QStringLiteral("450,000")));
        QVERIFY(c->discountLabel().contains(QStringLiteral("90,000")));
        QVERIFY(page->pageError().isEmpty());
        // Sent trimmed.
        const Json sent = _f.service.requests(QStringLiteral("/api/coupons/preview")).back();
        // The service keeps the body as text, so it is parsed first. The code goes out in lower
        // case as typed, without its outer blanks.
        QCOMPARE(Json::parse(sent["body"].get<std::string>())["code"], "varnel20");

        // A failing request keeps the quote; an expired code replaces it and says why.
        _f.service.addFault(Json{{"path", "/api/coupons/preview"}, {"match", "exact"}, {"count", 1},
                                 {"action", "status"}, {"status", 503}});
        // The fault is used up by this one request. The error text stands beside a quote that is
        // still valid.
        awaitTask(c->previewCouponTask());
        QVERIFY(c->quoteValid());
        QVERIFY(!page->pageError().isEmpty());
        c->setCouponText(QStringLiteral("EXPIRED"));
        awaitTask(c->previewCouponTask());
        // A refused code is an answer, unlike the 503, so the discount is dropped and the full
        // 450,000 is due again.
        QVERIFY(!c->quoteValid());
        QCOMPARE(page->pageError(), QStringLiteral("این کد تخفیف منقضی شده است."));
        QCOMPARE(c->payable(), qint64(450000));
        // A code for another course is refused the same way.
        c->setCouponText(QStringLiteral("DATA30"));
        awaitTask(c->previewCouponTask());
        QVERIFY(!c->quoteValid());
        QCOMPARE(page->pageError(), QStringLiteral("این کد تخفیف برای این دوره نیست."));
    }

    void gatewayPaidOffersTheCallBooking() {
        auto page = openCourse(kFourParts);
        QVERIFY(page);
        CourseCheckout* c = page->checkout();
        QCOMPARE(c->planOptions().size(), 4);
        // Four is the highest number of instalments this course allows.
        c->choosePlan(4);
        QCOMPARE(c->planMonths(), 4);
        _browserResult = QStringLiteral("ok");
        // 250 ms at an interval of 60 ms leaves room for about four; the last check of this case
        // asks for at least two.
        _browserDelayMs = 250; // a few polls first
        // Connected before paying, so the signal cannot be missed.
        QSignalSpy question(c, &CourseCheckout::callBookingQuestion);
        // Pressed twice: one payment.
        c->payWithGateway();
        // The first call marks the checkout busy before it returns, so this one does nothing; the
        // single start request and single opened address below show it.
        c->payWithGateway();
        QVERIFY(c->busy());
        QVERIFY(waitFor([&] { return question.count() == 1; }));
        // The signal carries the course id, not the purchase id.
        QCOMPARE(question.first().first().toLongLong(), kFourParts);
        QCOMPARE(startRequests(), 1);
        QCOMPARE(_opened.size(), 1);
        QVERIFY(_opened.first().startsWith(QStringLiteral("https://")));
        QVERIFY(page->purchased());
        QCOMPARE(page->statusMessage(), QStringLiteral("پرداخت‌شده"));
        QCOMPARE(page->statusTone(), CourseDetailModel::StatusPaid);
        QVERIFY(!c->hasPendingPayment());
        // The signal may come before the payment task has ended, so the end of busy is waited for.
        QVERIFY(waitFor([&] { return !c->busy(); }));
        const Json sent = _f.service.requests(QStringLiteral("/api/payments/start")).back();
        const Json body = Json::parse(sent["body"].get<std::string>());
        QCOMPARE(body["plan_months"], 4);
        // Without a coupon the key is left out of the request, not sent empty.
        QVERIFY(!body.contains("coupon_code"));
        // Four instalments: the first paid now, the purchase partly paid.
        QVERIFY(_f.requestCount(QStringLiteral("/api/payments/%1").arg(purchaseIdOf(_opened.first()))) >= 2);
    }

    void gatewayCancelledFails() {
        auto page = openCourse(kCheap);
        QVERIFY(page);
        _browserResult = QStringLiteral("fail");
        // awaitTask runs the event loop, in which the browser's timer posts the failure and a poll
        // picks it up.
        awaitTask(page->checkout()->gatewayPaymentTask());
        QCOMPARE(page->statusMessage(), QStringLiteral("پرداخت ناموفق"));
        QCOMPARE(page->statusTone(), CourseDetailModel::StatusFailed);
        QVERIFY(!page->purchased());
        QVERIFY(!page->checkout()->busy());
        // Still held for the foreground check, which then lets it go.
        QVERIFY(page->checkout()->hasPendingPayment());
        // False means the payment did not end as paid. The check still gives up the pending id, so
        // the failed purchase is not held any longer.
        const bool settled = awaitTask(page->checkout()->foregroundCheckTask());
        QVERIFY(!settled);
        QVERIFY(!page->checkout()->hasPendingPayment());
    }

    void pollingStopsWhenThePageCloses() {
        auto page = openCourse(kCheap);
        QVERIFY(page);
        // No browser result is set, so the payment stays open and the polling has no reason to
        // end.
        page->checkout()->payWithGateway();
        QVERIFY(waitFor([&] { return _opened.size() == 1; }));
        const QString statusPath = QStringLiteral("/api/payments/%1").arg(purchaseIdOf(_opened.first()));
        // At least one poll must have been seen, or a count that stands still later would prove
        // nothing.
        QVERIFY(waitFor([&] { return _f.requestCount(statusPath) >= 1; }));
        // Destroys the page model while its payment is still being polled.
        page.reset();
        QTest::qWait(200); // a poll already on the wire may still land
        const int after = _f.requestCount(statusPath);
        // 500 ms is about eight intervals of 60 ms, so polling that outlived the page would raise
        // the count.
        QTest::qWait(500);
        QCOMPARE(_f.requestCount(statusPath), after);
    }

    void foregroundCheckSettlesAPaymentFinishedLater() {
        auto page = openCourse(kCheap);
        QVERIFY(page);
        CourseCheckout* c = page->checkout();
        // With no result from the browser, two attempts make the polling give up soon.
        c->setPollAttempts(2);
        QSignalSpy question(c, &CourseCheckout::callBookingQuestion);
        awaitTask(c->gatewayPaymentTask());
        // The polling gave up: waiting for payment, still pending.
        QCOMPARE(page->statusMessage(), QStringLiteral("در انتظار پرداخت"));
        // Giving up keeps the purchase id, which the later check needs to ask about this payment.
        QVERIFY(c->hasPendingPayment());
        QVERIFY(!page->purchased());
        // The student pays in the browser while the app is in the background.
        _f.service.control("POST", QStringLiteral("/__dev/pay/%1").arg(*c->pendingPayment()),
                           Json{{"result", "ok"}});
        // A single check on return to the app does what a successful poll does: the course is
        // owned, the status says paid and the booking question is asked once.
        awaitTask(page->foregroundTask());
        QVERIFY(page->purchased());
        QCOMPARE(page->statusMessage(), QStringLiteral("پرداخت‌شده"));
        QCOMPARE(question.count(), 1);
    }

    void freeWithCouponSkipsTheGateway() {
        // 100 % off is not in the demo data; course 8 is free.
        auto page = openCourse(8);
        QVERIFY(page);
        QCOMPARE(page->priceLabel(), QStringLiteral("رایگان با کد تخفیف"));
        // The same call as for a priced course, but here the purchase completes without an opened
        // address.
        awaitTask(page->checkout()->gatewayPaymentTask());
        QVERIFY(_opened.isEmpty());
        QVERIFY(page->purchased());
    }

    // Takes a bank transfer through its steps in order: reserve, send the details, wait for
    // approval. A step taken too early or with too little text is refused with a message.
    void shebaReserveSendApprove() {
        auto page = openCourse(kCheap);
        QVERIFY(page);
        CourseCheckout* c = page->checkout();
        // Details before a reservation: refused here, nothing sent.
        c->setTransferDetails(QStringLiteral("12345678"));
        awaitTask(c->sendTransferDetailsTask());
        QCOMPARE(c->shebaError(), QStringLiteral("ابتدا رزرو شبا را انجام دهید."));

        // Three parts of 450,000 give the 150,000 that the amount line has to show.
        c->choosePlan(3);
        c->setTransferDetails(QString());
        // The panel is open when the call returns, while the reservation still runs; hence the
        // wait for busy to end.
        c->shebaButton();
        QVERIFY(c->shebaPanelOpen());
        QVERIFY(waitFor([&] { return !c->busy(); }));
        QVERIFY(c->shebaError().isEmpty());
        QCOMPARE(c->shebaStep(), CourseCheckout::ShebaSendDetails);
        QCOMPARE(c->shebaNumber(), QStringLiteral("IR820540102680020817909002"));
        QCOMPARE(c->shebaName(), QStringLiteral("آموزشگاه ورنل"));
        QVERIFY(c->shebaAmountLine().contains(QStringLiteral("150,000")));
        // The button again: the panel, no second reservation.
        c->shebaButton();
        QCOMPARE(_f.requestCount(QStringLiteral("/api/payments/reserve-sheba")), 1);

        // Six characters as typed but two once trimmed, which is under the minimum of three.
        c->setTransferDetails(QStringLiteral("  ab  "));
        awaitTask(c->sendTransferDetailsTask());
        QVERIFY(c->shebaError().startsWith(QStringLiteral("اطلاعات واریز باید حداقل ۳ کاراکتر باشد")));
        // The reservation above succeeded, so the id has a value here and can be dereferenced.
        const QString infoPath = QStringLiteral("/api/payments/%1/sheba-info").arg(*c->reservationId());
        // The text was refused in the app, so no request carried it.
        QCOMPARE(_f.requestCount(infoPath), 0);

        c->setTransferDetails(QStringLiteral("  پیگیری 99887766  "));
        awaitTask(c->sendTransferDetailsTask());
        QVERIFY(c->shebaError().isEmpty());
        QCOMPARE(c->shebaStep(), CourseCheckout::ShebaAwaitingReview);
        QCOMPARE(page->statusMessage(), QStringLiteral("اطلاعات واریز ثبت شد. منتظر تأیید مدیر باشید."));
        const Json sent = _f.service.requests(infoPath).back();
        // The outer blanks are gone; the one between the word and the number stays.
        QCOMPARE(Json::parse(sent["body"].get<std::string>())["payment_info"], "پیگیری 99887766");

        // Sending the details does not grant the course: a reload before the approval still finds
        // it not purchased.
        awaitTask(page->reloadTask());
        QVERIFY(!page->purchased());
        _f.service.control("POST", QStringLiteral("/__dev/sheba/%1").arg(*c->reservationId()),
                           Json{{"decision", "approve"}});
        // The decision was made on the service, and this reload brings it to the page.
        awaitTask(page->reloadTask());
        QVERIFY(page->purchased());
    }

    void callBookingOnAnOwnedCourse() {
        // The demo student's own course: a new container signed in as them.
        _f.makeProviders();
        // The default number is the demo student, who owns course 1. No page has been built on the
        // container from init, so replacing it is harmless.
        _f.signIn();
        CallBookingCardModel owned(*_f.providers);
        // Both spies are connected before the first task, so they catch every notice and picker
        // signal of this case.
        QSignalSpy notices(&owned, &CallBookingCardModel::notice);
        QSignalSpy picker(&owned, &CallBookingCardModel::pickerReady);
        owned.setCourseId(kOwned);
        awaitTask(owned.loadTask());
        QVERIFY(owned.errorText().isEmpty());
        QVERIFY(!owned.booked());
        awaitTask(owned.openPickerTask());
        QCOMPARE(picker.count(), 1);
        const QVariantList days = picker.first().first().toList();
        QCOMPARE(days.size(), 3);
        // Days are maps with a "slots" list, and a slot's "text" is the value bookTask takes back.
        const QString slot = days.first().toMap().value("slots").toList().first().toMap().value("text").toString();
        awaitTask(owned.bookTask(slot));
        QCOMPARE(notices.last().first().toString(), QStringLiteral("زمان تماس ثبت شد."));
        QVERIFY(owned.booked());
        QVERIFY(!owned.bookedTime().isEmpty());
        // Sent exactly as the service offered it.
        Json booked;
        // Keeps the body of the last POST. The second attempt comes after this loop, so this is
        // the booking that was accepted.
        for (const Json& r : _f.service.requests(QStringLiteral("/api/courses/1/call-bookings")))
            if (r["method"] == "POST")
                booked = Json::parse(r["body"].get<std::string>());
        QCOMPARE(QString::fromStdString(booked["starts_at"].get<std::string>()), slot);
        // A second booking is refused by the service; the card keeps the booking.
        awaitTask(owned.bookTask(days.first().toMap().value("slots").toList().at(1).toMap().value("text").toString()));
        // Any notice but the success text will do; the exact wording of the refusal is left open.
        QVERIFY(notices.last().first().toString() != QStringLiteral("زمان تماس ثبت شد."));
        QVERIFY(owned.booked());
    }

    void contactCardOpensCheckedAddresses() {
        ContactActionsModel contact(*_f.providers);
        // The model loads by itself once built, so the test just waits for it.
        QVERIFY(waitFor([&] { return contact.loaded(); }));
        QVERIFY(contact.hasTelegram());
        // The handle is isolated left to right, so the @ sign stays in front of it within the
        // Persian label.
        QCOMPARE(contact.telegramLabel(), QStringLiteral("تلگرام (") + ltrIsolate(u"@varnel_support") + u')');
        // These go through the same opener as payments. init left the browser result empty, so
        // they are noted and nothing is posted to the service.
        contact.open(ContactActionsModel::Telegram);
        contact.open(ContactActionsModel::Whatsapp);
        contact.open(ContactActionsModel::Phone);
        // Comparing the whole list checks the order too, and that nothing else was opened.
        QCOMPARE(_opened, (QStringList{QStringLiteral("https://t.me/varnel_support"),
                                       QStringLiteral("https://wa.me/989120000001"),
                                       QStringLiteral("tel:021-91000000")}));
    }
};

// Defines main. The moc output is included after it because a class with Q_OBJECT in a .cpp file
// needs its generated code in the same unit.
QTEST_MAIN(TestCheckoutService)
#include "tst_checkout_service.moc"
