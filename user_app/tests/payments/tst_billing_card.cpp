/*
 * Checks the view map that billingCardView builds from a PurchaseRecord: the lines of the whole
 * purchase first, then the rows of its instalments. No service takes part; small builder functions
 * make the records with fixed amounts, so each expected text can be put together from the same
 * formatting helpers. The slots ending in _data fill a table, and Qt Test runs the slot of the
 * same name once for each row of it. The last two arguments of billingCardView switch the gateway
 * and the sheba method on, in that order.
 */
#include "payments/billing_card.h"
#include "text/bidi_isolate.h"
#include "text/toman_format.h"

#include <QtTest>

using namespace lms;

namespace {

// The sequence is the last digit of the id, so 31 becomes part 1 and both 32 and 22 become part 2.
// The overdue flag is set apart from the fixed due date, so a row can be overdue whatever day the
// test runs on.
PurchaseInstallment installment(qint64 id, const QString& status, bool overdue, bool canPay, bool canExtend) {
    PurchaseInstallment i;
    i.id = id;
    i.sequence = id % 10;
    i.amountToman = 800000;
    i.status = status;
    i.dueAt = QStringLiteral("2026-12-01T08:00:00Z");
    i.isOverdue = overdue;
    i.canPay = canPay;
    i.canExtend = canExtend;
    return i;
}

// The total of 2400000 is fixed here and purchaseLines compares against that same number, so the
// two must change together. Paid amounts, dates and instalments keep their defaults until a test
// sets them.
PurchaseRecord purchase(const QString& status, const QString& source, qint64 months) {
    PurchaseRecord p;
    p.id = 7;
    p.courseTitle = QStringLiteral("طراحی رابط کاربری");
    p.status = status;
    p.source = source;
    p.amountToman = 2400000;
    p.planMonths = months;
    return p;
}

} // namespace

// Lets a whole record travel through a QVariant, which addColumn and QFETCH need. The macro has to
// stand outside every namespace, hence the full type name.
Q_DECLARE_METATYPE(lms::PurchaseRecord)

class TestBillingCard : public QObject {
    Q_OBJECT

private slots:
    void purchaseLines_data() {
        QTest::addColumn<PurchaseRecord>("record");
        // The tone is held as a plain int because the card map is read back with toInt().
        QTest::addColumn<int>("statusTone");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("hasPaidLine");
        QTest::addColumn<bool>("overdueWarning");
        QTest::addColumn<bool>("noInstallmentSystem");

        PurchaseRecord paid = purchase("paid", "gateway", 1);
        paid.paidAt = QStringLiteral("2026-11-01T10:00:00Z");
        paid.refId = QStringLiteral("50431277");
        QTest::newRow("paid at once") << paid << int(BillingTone::Paid) << "درگاه" << false << false << false;

        // Paid and remaining add up to the fixture total: 1200000 + 1200000 = 2400000. The overdue
        // flag is set on the record as well as on its second part.
        PurchaseRecord partial = purchase("partial", "gateway", 2);
        partial.hasOverdue = true;
        partial.paidAmountToman = 1200000;
        partial.remainingAmountToman = 1200000;
        partial.paidInstallments = 1;
        partial.totalInstallments = 2;
        partial.installments = {installment(31, "paid", false, false, false),
                                installment(32, "pending", true, true, true)};
        QTest::newRow("partial with an overdue part") << partial << int(BillingTone::Pending) << "درگاه" << true << true
                                                      << false;

        PurchaseRecord failed = purchase("failed", "coupon", 1);
        QTest::newRow("failed") << failed << int(BillingTone::Failed) << "کد تخفیف" << false << false << false;

        // A reserve that awaits review keeps the pending tone; only the source label tells it
        // apart from the other pending purchases.
        PurchaseRecord sheba = purchase("pending", "sheba_reserve", 1);
        sheba.reserveStatus = QStringLiteral("awaiting_review");
        QTest::newRow("sheba awaiting review") << sheba << int(BillingTone::Pending) << "شبا" << false << false << false;

        // Three plan months with an empty instalment list is what raises noInstallmentSystem. The
        // one-month rows have no instalments either and expect false. The paid line is expected
        // here although no paid amount was set.
        PurchaseRecord noSystem = purchase("paid", "gift", 3);
        QTest::newRow("plan without instalments") << noSystem << int(BillingTone::Paid) << "هدیه" << true << false
                                                  << true;
    }
    void purchaseLines() {
        QFETCH(PurchaseRecord, record);
        QFETCH(int, statusTone);
        QFETCH(QString, source);
        QFETCH(bool, hasPaidLine);
        QFETCH(bool, overdueWarning);
        QFETCH(bool, noInstallmentSystem);
        const QVariantMap card = billingCardView(record, true, true);
        QCOMPARE(card.value("statusTone").toInt(), statusTone);
        // The expected label comes from the record itself, so this proves that the card passes it
        // on and does not fix its wording. The same goes for planLabel below.
        QCOMPARE(card.value("statusLabel").toString(), record.statusLabel());
        // The positions matter: total, then plan, then source. A new item put before one of them
        // would shift the indexes below.
        const QStringList totals = card.value("totalsLine").toString().split(QStringLiteral(" · "));
        QCOMPARE(totals.first(), QStringLiteral("مبلغ کل: ") + TomanFormat::labeled(2400000));
        QCOMPARE(totals.at(1), record.planLabel());
        QCOMPARE(totals.at(2), source);
        // Only presence is checked here; paidLineAndDates compares the full text.
        QCOMPARE(!card.value("paidLine").toString().isEmpty(), hasPaidLine);
        QCOMPARE(card.value("overdueWarning").toBool(), overdueWarning);
        QCOMPARE(card.value("noInstallmentSystem").toBool(), noInstallmentSystem);
    }

    // One of three parts is paid: 800000 + 1600000 = 2400000. Every optional field that adds text
    // is filled, so the longest form of the lines is seen.
    void paidLineAndDates() {
        PurchaseRecord p = purchase("partial", "gateway", 3);
        p.couponCode = QStringLiteral("VARNEL20");
        p.paidAmountToman = 800000;
        p.remainingAmountToman = 1600000;
        p.paidInstallments = 1;
        p.totalInstallments = 3;
        p.createdAt = QStringLiteral("2026-11-20T10:00:00Z");
        p.paidAt = QStringLiteral("2026-11-20T10:05:00Z");
        p.authority = QStringLiteral("A0001");
        const QVariantMap card = billingCardView(p, true, false);
        // The coupon code comes last in the line and is wrapped in a left-to-right isolate, so
        // that Latin text keeps its order inside the Persian sentence.
        QVERIFY(card.value("totalsLine").toString().endsWith(QStringLiteral("کد: ") + ltrIsolate(u"VARNEL20")));
        QCOMPARE(card.value("paidLine").toString(),
                 QStringLiteral("پرداخت‌شده: ") + TomanFormat::labeled(800000) + QStringLiteral(" · باقی‌مانده: ") +
                     TomanFormat::labeled(1600000) + QStringLiteral(" · 1 از 3 قسط"));
        // One line for each of createdAt, paidAt and authority, in that order. For the two dates
        // only the label is compared, which leaves their format open.
        const QStringList dates = card.value("dateLines").toString().split(u'\n');
        QCOMPARE(dates.size(), 3);
        QVERIFY(dates.at(0).startsWith(QStringLiteral("تاریخ خرید: ")));
        QVERIFY(dates.at(1).startsWith(QStringLiteral("آخرین پرداخت: ")));
        QCOMPARE(dates.at(2), QStringLiteral("Authority: A0001"));
    }

    void installmentRows_data() {
        // The first six columns are input: the state of the instalment and the two method
        // switches. The last four are what the row must show.
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<bool>("canPay");
        QTest::addColumn<bool>("canExtend");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<bool>("sheba");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("payableNow");
        QTest::addColumn<bool>("noMethod");
        QTest::newRow("due later, both methods") << "pending" << false << true << true << true << true << "در انتظار"
                                                 << int(BillingTone::Neutral) << true << false;
        // Payable, but already past its date: the note about paying from now on is for parts not
        // yet due, so payableNow is false.
        QTest::newRow("overdue") << "pending" << true << true << true << true << false << "سررسید گذشته"
                                 << int(BillingTone::Failed) << false << false;
        // A failed status wins over the overdue flag in the text, while the tone would be the same
        // for both.
        QTest::newRow("failed and overdue") << "failed" << true << false << false << true << true << "ناموفق"
                                            << int(BillingTone::Failed) << false << false;
        QTest::newRow("paid") << "paid" << false << false << false << true << true << "پرداخت‌شده"
                              << int(BillingTone::Paid) << false << false;
        // noMethod needs a payable part with both methods off. The rows that cannot be paid expect
        // false, and the due line still says the part is payable.
        QTest::newRow("no method on") << "pending" << false << true << false << false << false << "در انتظار"
                                      << int(BillingTone::Neutral) << true << true;
    }
    void installmentRows() {
        QFETCH(QString, status);
        QFETCH(bool, overdue);
        QFETCH(bool, canPay);
        QFETCH(bool, canExtend);
        QFETCH(bool, gateway);
        QFETCH(bool, sheba);
        QFETCH(QString, state);
        QFETCH(int, tone);
        QFETCH(bool, payableNow);
        QFETCH(bool, noMethod);
        PurchaseRecord p = purchase("partial", "gateway", 2);
        // The record gets exactly one instalment, so first() below is that row. Calling first() on
        // an empty list is not allowed.
        p.installments = {installment(22, status, overdue, canPay, canExtend)};
        const QVariantMap row = billingCardView(p, gateway, sheba).value("installments").toList().first().toMap();
        QCOMPARE(row.value("stateText").toString(), state);
        QCOMPARE(row.value("stateTone").toInt(), tone);
        QCOMPARE(row.value("dueLine").toString().endsWith(QStringLiteral(" · قابل پرداخت از حالا")), payableNow);
        QCOMPARE(row.value("noMethod").toBool(), noMethod);
        // Each pay label needs both a payable part and its own method. In the overdue row the
        // gateway label is filled and the sheba label is empty.
        QCOMPARE(!row.value("gatewayLabel").toString().isEmpty(), canPay && gateway);
        QCOMPARE(!row.value("shebaLabel").toString().isEmpty(), canPay && sheba);
        QCOMPARE(row.value("canExtend").toBool(), canExtend);
    }
};

// The .moc include that follows is needed because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_MAIN(TestBillingCard)
#include "tst_billing_card.moc"
