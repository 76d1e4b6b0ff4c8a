/*
 * Checks how purchase, reserve, coupon and payment-method answers in JSON become records, and
 * which Persian labels a purchase then shows. Numbers and flags are read loosely, while a text key
 * of the wrong type makes fromJson fail. Totals missing from the answer are derived from the
 * instalment list during decoding, and the labels are chosen afterwards from source, reserve
 * state, status, plan length and instalments. Most cases go through purchase, which fills in an id
 * and decodes.
 */
#include <QTest>

#include "models/commerce.h"

using namespace lms;
using namespace Qt::StringLiterals;

// Lets Json be stored in a test data column and fetched back; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(lms::Json)

namespace {

// Instalments share the id 1, which does no harm here: the totals count list entries and do not
// merge equal ids.
Json installment(qint64 amount, const char* status) {
    return Json{{"id", 1}, {"amount_toman", amount}, {"status", status}};
}

// The argument is a copy, so adding the id leaves the caller's or the table's value as it was.
PurchaseRecord purchase(Json j) {
    if (!j.contains("id"))
        j["id"] = 1;
    return PurchaseRecord::decode(j);
}

// The zero-width non-joiner is written as an escape because it cannot be seen in the source, yet
// the comparison fails without it.
const QString paidWord = u"پرداخت\u200Cشده"_s;

} // namespace

class TestCommerceModels : public QObject {
    Q_OBJECT

private slots:
    void looseNumbersAndFlags() {
        const PurchaseRecord p = purchase(Json{{"id", "۱۲"},
                                               {"amount_toman", "1,200,000"},
                                               {"has_overdue", "1"},
                                               {"plan_months", nullptr},
                                               {"course_title", nullptr}});
        QCOMPARE(p.id, qint64(12));
        QCOMPARE(p.amountToman, qint64(1200000));
        QVERIFY(p.hasOverdue);
        // A null plan length counts as missing and gives 1, not 0.
        QCOMPARE(p.planMonths, qint64(1));
        QCOMPARE(p.courseTitle, QString());
        // Neither status nor source was sent, so these are the defaults.
        QCOMPARE(p.status, u"pending"_s);
        QCOMPARE(p.source, u"gateway"_s);
    }

    void derivedTotals() {
        const PurchaseRecord p = purchase(
            Json{{"installments", Json::array({installment(400000, "paid"), installment(400000, "pending"),
                                               installment(400000, "failed")})}});
        QCOMPARE(p.paidAmountToman, qint64(400000));
        // The failed instalment is in neither sum, so paid and remaining give 800000 of the
        // 1200000 listed, but it still counts towards the total of 3.
        QCOMPARE(p.remainingAmountToman, qint64(400000));
        QCOMPARE(p.paidInstallments, qint64(1));
        QCOMPARE(p.totalInstallments, qint64(3));

        // Totals that were sent win over the list even where they disagree. Zero counts as sent:
        // paid_installments stays 0 although the list holds one paid entry.
        const PurchaseRecord given =
            purchase(Json{{"paid_amount_toman", 5},
                          {"remaining_amount_toman", "۷"},
                          {"paid_installments", 0},
                          {"total_installments", 4},
                          {"installments", Json::array({installment(400000, "paid")})}});
        QCOMPARE(given.paidAmountToman, qint64(5));
        QCOMPARE(given.remainingAmountToman, qint64(7));
        QCOMPARE(given.paidInstallments, qint64(0));
        QCOMPARE(given.totalInstallments, qint64(4));

        // An instalments value that is not a list reads as an empty one instead of failing, and
        // the total is then 1, not 0.
        const PurchaseRecord none = purchase(Json{{"plan_months", 1}, {"installments", "not a list"}});
        QCOMPARE(none.totalInstallments, qint64(1));
        QCOMPARE(none.planLabel(), u"پرداخت یکجا"_s);
    }

    void instalmentListSkipsNonObjects() {
        const PurchaseRecord p = purchase(Json{
            {"installments", Json::array({installment(10, "paid"), 5, "x", installment(20, "pending")})}});
        // The number and the text are dropped without an error and the order is kept, so the
        // pending entry moves from index 3 to index 1.
        QCOMPARE(p.installments.size(), 2);
        QCOMPARE(p.installments.at(1).amountToman, qint64(20));
    }

    // Text is never converted from another type. The rows named ignored show that even such keys
    // are type-checked, both on the purchase and inside an instalment.
    void wrongTextTypesFail_data() {
        QTest::addColumn<Json>("record");
        QTest::newRow("course title number") << Json{{"course_title", 5}};
        QTest::newRow("status bool") << Json{{"status", true}};
        QTest::newRow("ignored text key") << Json{{"denied_reason", 5}};
        QTest::newRow("bad instalment text") << Json{{"installments", Json::array({Json{{"due_at", 1}}})}};
        QTest::newRow("ignored instalment text")
            << Json{{"installments", Json::array({Json{{"course_title", 1}}})}};
    }
    void wrongTextTypesFail() {
        QFETCH(Json, record);
        QString error;
        QVERIFY(!PurchaseRecord::fromJson(record, &error));
        QVERIFY(!error.isEmpty());
    }

    void labels_data() {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("status");
        // One paid and one pending entry, which is where the "1 of 2" in the partial plan row
        // comes from.
        const Json two = Json::array({installment(1, "paid"), installment(1, "pending")});
        QTest::newRow("one payment, pending")
            << Json{{"plan_months", 1}} << u"پرداخت یکجا"_s << u"در انتظار"_s;
        // A single instalment is not a plan: both labels stay those of a one-off payment.
        QTest::newRow("one instalment only")
            << Json{{"plan_months", 1}, {"installments", Json::array({installment(1, "paid")})}}
            << u"پرداخت یکجا"_s << u"در انتظار"_s;
        // Two listed instalments make a plan even though plan_months says 1, and the plan label
        // takes its 2 from the list.
        QTest::newRow("two instalments, plan 1")
            << Json{{"plan_months", 1}, {"installments", two}, {"status", "pending"}} << u"2 قسط ماهانه"_s
            << u"در انتظار پرداخت قسط"_s;
        // The two labels count different things here: the plan label shows the 3 of plan_months,
        // the status shows the 2 listed instalments.
        QTest::newRow("partial plan")
            << Json{{"plan_months", 3}, {"status", "partial"}, {"installments", two}} << u"3 قسط ماهانه"_s
            << (u"اقساطی · 1 از 2 "_s + paidWord);
        QTest::newRow("partial, no plan") << Json{{"status", "partial"}} << u"پرداخت یکجا"_s << u"اقساطی"_s;
        QTest::newRow("paid plan") << Json{{"plan_months", 2}, {"status", "paid"}} << u"2 قسط ماهانه"_s
                                   << u"تسویه کامل اقساط"_s;
        QTest::newRow("paid at once") << Json{{"status", "paid"}} << u"پرداخت یکجا"_s << paidWord;
        // A settled plan is worded as such whatever the source; in the next row, without a plan,
        // the sheba wording is used.
        QTest::newRow("paid sheba plan")
            << Json{{"source", "sheba_reserve"}, {"plan_months", 3}, {"status", "paid"}} << u"3 قسط ماهانه"_s
            << u"تسویه کامل اقساط"_s;
        QTest::newRow("paid sheba") << Json{{"source", "sheba_reserve"},
                                            {"plan_months", 1},
                                            {"status", "paid"}}
                                    << u"پرداخت یکجا"_s << u"شبا تأیید شد"_s;
        // The reserve state is looked at before the general status, so an accepted reserve hides
        // the pending one.
        QTest::newRow("sheba accepted, still pending")
            << Json{{"source", "sheba_reserve"}, {"reserve_status", "accepted"}, {"status", "pending"}}
            << u"پرداخت یکجا"_s << u"شبا تأیید شد"_s;
        QTest::newRow("sheba awaiting transfer")
            << Json{{"source", "sheba_reserve"}, {"reserve_status", "awaiting_transfer"}} << u"پرداخت یکجا"_s
            << u"منتظر واریز شبا"_s;
        QTest::newRow("sheba awaiting review")
            << Json{{"source", "sheba_reserve"}, {"reserve_status", "awaiting_review"}} << u"پرداخت یکجا"_s
            << u"منتظر تأیید شبا"_s;
        QTest::newRow("sheba denied") << Json{{"source", "sheba_reserve"}, {"reserve_status", "denied"}}
                                      << u"پرداخت یکجا"_s << u"شبا رد شد"_s;
        // A reserve state that is not known falls through to the general status, here failed.
        QTest::newRow("sheba unknown state, failed") << Json{{"source", "sheba_reserve"},
                                                             {"reserve_status", "other"},
                                                             {"status", "failed"},
                                                             {"plan_months", 2}}
                                                     << u"2 قسط ماهانه"_s << u"ناموفق"_s;
        QTest::newRow("plan revoked")
            << Json{{"plan_months", 2}, {"status", "revoked"}} << u"2 قسط ماهانه"_s << u"باطل\u200Cشده"_s;
        QTest::newRow("plan failed") << Json{{"plan_months", 2}, {"status", "failed"}} << u"2 قسط ماهانه"_s
                                     << u"ناموفق"_s;
        QTest::newRow("revoked") << Json{{"status", "revoked"}} << u"پرداخت یکجا"_s << u"باطل\u200Cشده"_s;
        // The status label accepts total_installments alone as a sign of a plan, while the plan
        // label does not, so the two differ here. The unknown status "x" is worded like a pending
        // one.
        QTest::newRow("total instalments alone make a plan")
            << Json{{"total_installments", 2}, {"status", "x"}} << u"پرداخت یکجا"_s
            << u"در انتظار پرداخت قسط"_s;
    }
    void labels() {
        QFETCH(Json, record);
        QFETCH(QString, plan);
        QFETCH(QString, status);
        const PurchaseRecord p = purchase(record);
        QCOMPARE(p.planLabel(), plan);
        QCOMPARE(p.statusLabel(), status);
    }

    void otherAnswers() {
        // A missing reserve state starts at awaiting_transfer, and the fractional amount 5.5 is
        // cut to 5.
        const ShebaReserveResult r =
            ShebaReserveResult::decode(Json{{"purchase_id", "9"}, {"amount_toman", 5.5}});
        QCOMPARE(r.reserveStatus, u"awaiting_transfer"_s);
        QCOMPARE(r.purchaseId, qint64(9));
        QCOMPARE(r.amountToman, qint64(5));
        QVERIFY(!r.sheba);
        // Unlike purchase_id above, sheba is text, so a number makes the whole answer fail.
        QVERIFY(!ShebaReserveResult::fromJson(Json{{"sheba", 12}}));

        const PurchaseStart s = PurchaseStart::decode(Json{{"purchase_id", 3}, {"already_paid", "true"}});
        QCOMPARE(s.paymentUrl, QString());
        QVERIFY(s.alreadyPaid);
        QVERIFY(!s.skippedPayment);

        const CouponQuote q =
            CouponQuote::decode(Json{{"valid", 1}, {"payable_toman", "۹۰۰۰۰"}, {"message", nullptr}});
        QVERIFY(q.valid);
        QCOMPARE(q.payableToman, qint64(90000));
        QCOMPARE(q.message, QString());
        QVERIFY(!CouponQuote::fromJson(Json{{"code", 5}}));

        // A flag missing from the answer reads as off, whereas assumed() has zarinpalEnabled on,
        // so an empty answer and the assumed methods are not interchangeable.
        const PublicPaymentMethods m =
            PublicPaymentMethods::decode(Json{{"sheba_enabled", "1"}, {"sheba_name", "x"}});
        QVERIFY(!m.zarinpalEnabled);
        QVERIFY(m.shebaEnabled);
        QVERIFY(PublicPaymentMethods::assumed().zarinpalEnabled);
        QVERIFY(!PublicPaymentMethods::assumed().shebaEnabled);

        const PurchaseInstallment i =
            PurchaseInstallment::decode(Json{{"can_pay", "true"}, {"due_at", "2024-01-01"}});
        QCOMPARE(i.status, u"pending"_s);
        QVERIFY(i.canPay);
        // The due date stays the text that was sent; it is not parsed.
        QCOMPARE(i.dueAt, std::optional<QString>(u"2024-01-01"_s));
    }
};

QTEST_GUILESS_MAIN(TestCommerceModels)
#include "tst_commerce_models.moc"
