/*
 * Decodes the payment records of the service and words the state of a purchase for display. The
 * fromJson methods run the matching decode through guarded, so both forms read a record by the
 * same rules. PurchaseRecord::decode also decodes its nested instalments and derives missing
 * totals from them. The label methods then work on those stored fields, so they rely on decode
 * having filled in the totals.
 */
#include "models/commerce.h"

namespace lms {

namespace {

qint64 intOf(const Json& j, std::string_view key, qint64 defaultValue = 0) {
    return jsonInt(json::member(j, key), defaultValue);
}

bool flagOf(const Json& j, std::string_view key) {
    return jsonBool(json::member(j, key));
}

// Keys that are not kept still have to have the right type.
void checkTexts(const Json& j, std::initializer_list<std::string_view> keys) {
    // The returned texts are dropped on purpose; the calls are made only for their type check.
    for (const std::string_view key : keys)
        json::optionalText(j, key);
}

// T has to be named by the caller, since it appears only in the return type and can't be deduced
// from the callable.
template <typename T, typename F> std::optional<T> guarded(F&& decode, QString* error) {
    return decodeOrNothing(std::forward<F>(decode), error);
}

} // namespace

// Sets both flags explicitly, because a default-constructed object has the gateway off as well.
// The account fields stay empty.
PublicPaymentMethods PublicPaymentMethods::assumed() {
    PublicPaymentMethods m;
    m.zarinpalEnabled = true;
    m.shebaEnabled = false;
    return m;
}

PublicPaymentMethods PublicPaymentMethods::decode(const Json& j) {
    json::requireObject(j, "payment methods");
    PublicPaymentMethods m;
    m.zarinpalEnabled = flagOf(j, "zarinpal_enabled");
    m.shebaEnabled = flagOf(j, "sheba_enabled");
    m.sheba = json::optionalText(j, "sheba");
    m.shebaName = json::optionalText(j, "sheba_name");
    return m;
}

std::optional<PublicPaymentMethods> PublicPaymentMethods::fromJson(const Json& json, QString* error) {
    return guarded<PublicPaymentMethods>([&] { return decode(json); }, error);
}

CouponQuote CouponQuote::decode(const Json& j) {
    json::requireObject(j, "coupon preview");
    CouponQuote q;
    q.valid = flagOf(j, "valid");
    q.message = json::text(j, "message");
    // The three amounts are taken as sent. Nothing here checks that payable equals original minus
    // discount.
    q.originalAmountToman = intOf(j, "original_amount_toman");
    q.discountToman = intOf(j, "discount_toman");
    q.payableToman = intOf(j, "payable_toman");
    checkTexts(j, {"code", "title"});
    return q;
}

std::optional<CouponQuote> CouponQuote::fromJson(const Json& json, QString* error) {
    return guarded<CouponQuote>([&] { return decode(json); }, error);
}

PurchaseStart PurchaseStart::decode(const Json& j) {
    json::requireObject(j, "payment start");
    PurchaseStart s;
    s.purchaseId = intOf(j, "purchase_id");
    s.paymentUrl = json::text(j, "payment_url");
    // The flags are read independently of paymentUrl, so a caller has to look at them as well as
    // at the address.
    s.alreadyPaid = flagOf(j, "already_paid");
    s.skippedPayment = flagOf(j, "skipped_payment");
    return s;
}

std::optional<PurchaseStart> PurchaseStart::fromJson(const Json& json, QString* error) {
    return guarded<PurchaseStart>([&] { return decode(json); }, error);
}

ShebaReserveResult ShebaReserveResult::decode(const Json& j) {
    json::requireObject(j, "Sheba reservation");
    ShebaReserveResult r;
    r.purchaseId = intOf(j, "purchase_id");
    r.alreadyPaid = flagOf(j, "already_paid");
    r.amountToman = intOf(j, "amount_toman");
    // The default is one of the reserve states that PurchaseRecord::statusLabel recognises.
    r.reserveStatus = json::text(j, "reserve_status", QStringLiteral("awaiting_transfer"));
    r.sheba = json::optionalText(j, "sheba");
    r.shebaName = json::optionalText(j, "sheba_name");
    r.message = json::text(j, "message");
    return r;
}

std::optional<ShebaReserveResult> ShebaReserveResult::fromJson(const Json& json, QString* error) {
    return guarded<ShebaReserveResult>([&] { return decode(json); }, error);
}

PurchaseInstallment PurchaseInstallment::decode(const Json& j) {
    json::requireObject(j, "instalment");
    PurchaseInstallment i;
    i.id = intOf(j, "id");
    i.sequence = intOf(j, "sequence");
    i.amountToman = intOf(j, "amount_toman");
    // An instalment without a status is pending, so PurchaseRecord::decode counts its amount as
    // still to be paid.
    i.status = json::text(j, "status", QStringLiteral("pending"));
    i.dueAt = json::optionalText(j, "due_at");
    i.paidAt = json::optionalText(j, "paid_at");
    i.extendedAt = json::optionalText(j, "extended_at");
    i.refId = json::optionalText(j, "ref_id");
    i.authority = json::optionalText(j, "authority");
    // Overdue, payable and extendable are the service's decisions. They are not worked out from
    // dueAt or the local clock.
    i.isOverdue = flagOf(j, "is_overdue");
    i.canPay = flagOf(j, "can_pay");
    i.canExtend = flagOf(j, "can_extend");
    checkTexts(j, {"student_name", "student_phone", "course_title", "purchase_status"});
    return i;
}

std::optional<PurchaseInstallment> PurchaseInstallment::fromJson(const Json& json, QString* error) {
    return guarded<PurchaseInstallment>([&] { return decode(json); }, error);
}

PurchaseRecord PurchaseRecord::decode(const Json& j) {
    json::requireObject(j, "purchase");
    PurchaseRecord p;
    // Instalments first: the totals below fall back on them.
    if (const Json* list = json::member(j, "installments"); list && list->is_array()) {
        for (const Json& element : *list) {
            // Elements that are not objects are skipped, but an object that fails to decode throws
            // and ends the decoding of the whole purchase.
            if (element.is_object())
                p.installments.append(PurchaseInstallment::decode(element));
        }
    }
    // Fallback totals. An instalment whose status is neither "paid" nor "pending" adds to none of
    // them, though it still counts towards the list size used for totalInstallments.
    qint64 paidSum = 0;
    qint64 pendingSum = 0;
    qint64 paidCount = 0;
    for (const PurchaseInstallment& i : std::as_const(p.installments)) {
        if (i.status == u"paid") {
            paidSum += i.amountToman;
            ++paidCount;
        } else if (i.status == u"pending") {
            pendingSum += i.amountToman;
        }
    }
    // whenNone is used when the key has no value. A value that was sent goes to jsonInt with
    // defaultValue instead, so a sent paid amount of 0 is not replaced by the instalment sum.
    const auto intOr = [&j](std::string_view key, qint64 whenNone, qint64 defaultValue = 0) {
        const Json* v = json::member(j, key);
        return json::isNone(v) ? whenNone : jsonInt(v, defaultValue);
    };

    p.id = intOf(j, "id");
    p.courseTitle = json::text(j, "course_title");
    p.status = json::text(j, "status", QStringLiteral("pending"));
    p.source = json::text(j, "source", QStringLiteral("gateway"));
    p.reserveStatus = json::optionalText(j, "reserve_status");
    p.amountToman = intOf(j, "amount_toman");
    // With one paid and two pending instalments of 300 and no totals sent, this gives 300 paid,
    // 600 remaining and 1 of 3 instalments paid.
    p.paidAmountToman = intOr("paid_amount_toman", paidSum);
    p.remainingAmountToman = intOr("remaining_amount_toman", pendingSum);
    p.paidInstallments = intOr("paid_installments", paidCount);
    // A purchase without a list counts as one payment, so it doesn't look like a plan.
    p.totalInstallments =
        intOr("total_installments", p.installments.isEmpty() ? 1 : p.installments.size(), 1);
    p.couponCode = json::optionalText(j, "coupon_code");
    p.refId = json::optionalText(j, "ref_id");
    p.authority = json::optionalText(j, "authority");
    p.paidAt = json::optionalText(j, "paid_at");
    p.createdAt = json::optionalText(j, "created_at");
    p.planMonths = intOf(j, "plan_months", 1);
    p.hasOverdue = flagOf(j, "has_overdue");
    checkTexts(j, {"user_name", "user_phone", "payment_method", "user_payment_info", "admin_payment_info",
                   "denied_reason", "note"});
    return p;
}

std::optional<PurchaseRecord> PurchaseRecord::fromJson(const Json& json, QString* error) {
    return guarded<PurchaseRecord>([&] { return decode(json); }, error);
}

bool PurchaseRecord::isShebaReserve() const {
    return source == u"sheba_reserve";
}

bool PurchaseRecord::isInstallmentPlan() const {
    // One sign is enough, since a record may carry the month count or the total without the list
    // itself.
    return planMonths > 1 || totalInstallments > 1 || installments.size() > 1;
}

QString PurchaseRecord::planLabel() const {
    if (planMonths <= 1 && installments.size() <= 1)
        return QStringLiteral("پرداخت یکجا");
    // planMonths wins when it is at least 2: 4 months with 3 listed instalments gives 4. Otherwise
    // the check above has already ensured at least two listed instalments, so the number shown is
    // never below 2.
    const qint64 parts = planMonths >= 2 ? planMonths : installments.size();
    return QString::number(parts) + QStringLiteral(" قسط ماهانه");
}

QString PurchaseRecord::statusLabel() const {
    const bool plan = isInstallmentPlan();
    if (status == u"partial") {
        if (!plan)
            return QStringLiteral("اقساطی");
        return QStringLiteral("اقساطی · ") + QString::number(paidInstallments) + QStringLiteral(" از ") +
               QString::number(totalInstallments) + QStringLiteral(" پرداخت\u200Cشده");
    }
    if (status == u"paid") {
        // For a paid purchase the plan wording takes precedence over the Sheba wording.
        if (plan)
            return QStringLiteral("تسویه کامل اقساط");
        return isShebaReserve() ? QStringLiteral("شبا تأیید شد") : QStringLiteral("پرداخت\u200Cشده");
    }
    // A Sheba purchase that is also a plan is described by its reserve state, because this test
    // precedes the plan branch. An absent or unknown reserve state matches nothing here and falls
    // through to the general labels at the end.
    if (isShebaReserve()) {
        const QString reserve = reserveStatus.value_or(QString());
        if (reserve == u"awaiting_transfer")
            return QStringLiteral("منتظر واریز شبا");
        if (reserve == u"awaiting_review")
            return QStringLiteral("منتظر تأیید شبا");
        if (reserve == u"accepted")
            return QStringLiteral("شبا تأیید شد");
        if (reserve == u"denied")
            return QStringLiteral("شبا رد شد");
    } else if (plan) {
        if (status == u"failed")
            return QStringLiteral("ناموفق");
        if (status == u"revoked")
            return QStringLiteral("باطل\u200Cشده");
        // The plan branch returns in every case, so the labels below serve only Sheba purchases
        // without a known reserve state and single payments.
        return QStringLiteral("در انتظار پرداخت قسط");
    }
    if (status == u"failed")
        return QStringLiteral("ناموفق");
    if (status == u"revoked")
        return QStringLiteral("باطل\u200Cشده");
    return QStringLiteral("در انتظار");
}

} // namespace lms
