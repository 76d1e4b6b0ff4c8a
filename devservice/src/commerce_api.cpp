// Payment methods, coupons, purchases with instalments, Sheba reservations and a
// stand-in for the online gateway (a page on /__dev/pay/ that settles the payment).
#include "service.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace lms::dev {

namespace {

// The outcome of pricing a course with a coupon. The amount to pay is original minus discount. A
// discount is set only together with valid, so the subtraction also holds for a refused coupon,
// where message tells the reason.
struct Quote {
    bool valid = false;
    QString message;
    qint64 original = 0;
    qint64 discount = 0;
    std::string title;
};

// Worked out from due_at at the time of the request and not stored, so nothing has to update it as
// time passes. An instalment that is not pending, or whose date is missing or unreadable, is not
// overdue.
bool isOverdue(const Json& inst) {
    if (inst.value("status", std::string()) != "pending")
        return false;
    const QDateTime due =
        QDateTime::fromString(QString::fromStdString(inst.value("due_at", std::string())), Qt::ISODate);
    return due.isValid() && due < QDateTime::currentDateTimeUtc();
}

std::string trackingCode() {
    return std::to_string(QRandomGenerator::global()->bounded(10000000, 99999999));
}

// Copies a value only when it is a string. A missing or null field is therefore left out of the
// reply instead of being sent as null.
void putIfText(Json& out, const Json& from, const char* key) {
    const auto it = from.find(key);
    if (it != from.end() && it->is_string())
        out[key] = *it;
}

} // namespace

// The first coupon whose code matches, ignoring case, decides the result; a later one with the
// same code is not looked at. The checks run in order: right course, not expired, then the amount.
static Quote quoteFor(Store& store, const Json& course, const QString& code) {
    Quote q;
    q.original = course.value("price_toman", qint64(0));
    for (const Json& c : store.data()["coupons"]) {
        if (QString::fromStdString(c.value("code", std::string())).compare(code, Qt::CaseInsensitive) != 0)
            continue;
        // Set before the checks, so a preview can show the title of a coupon that is then refused.
        q.title = c.value("title", std::string());
        // A coupon without course_id applies to every course; one that has it must name this
        // course.
        if (c.contains("course_id") && c.value("course_id", qint64(0)) != course.value("id", qint64(0))) {
            q.message = QStringLiteral("این کد تخفیف برای این دوره نیست.");
            return q;
        }
        if (c.value("expired", false)) {
            q.message = QStringLiteral("این کد تخفیف منقضی شده است.");
            return q;
        }
        const qint64 percent = c.value("percent", qint64(0));
        // A positive percent takes precedence over a fixed amount. Multiplying first matters in
        // whole numbers: 1250000 * 15 / 100 is 187500, while 15 / 100 on its own would be 0.
        // Fractions are dropped, so 10 percent of 999 is 99.
        q.discount = percent > 0 ? q.original * percent / 100 : c.value("amount_toman", qint64(0));
        // Keeps the price from going below zero: a fixed 300000 on a course of 200000 becomes a
        // discount of 200000, leaving 0 to pay.
        q.discount = std::min(q.discount, q.original);
        q.valid = true;
        q.message = QStringLiteral("کد تخفیف اعمال شد.");
        return q;
    }
    q.message = QStringLiteral("کد تخفیف معتبر نیست.");
    return q;
}

void Service::registerCommerce() {
    // The helper lambdas are locals of registerCommerce, but the route handlers run after it has
    // returned. The handlers therefore capture them by value with [=] or by name; a reference
    // capture would dangle.
    auto installmentJson = [this](const Json& purchase, const Json& inst) {
        Json j;
        j["id"] = inst.value("id", qint64(0));
        j["purchase_id"] = purchase.value("id", qint64(0));
        j["sequence"] = inst.value("sequence", qint64(1));
        j["amount_toman"] = inst.value("amount_toman", qint64(0));
        j["status"] = inst.value("status", std::string("pending"));
        putIfText(j, inst, "due_at");
        putIfText(j, inst, "paid_at");
        putIfText(j, inst, "extended_at");
        putIfText(j, inst, "ref_id");
        putIfText(j, inst, "authority");
        // The flags follow from status and extended_at instead of being stored. A pending
        // instalment can be paid, and can be extended as long as it has no extended_at, which
        // allows one extension.
        const bool pending = j["status"] == "pending";
        j["is_overdue"] = isOverdue(inst);
        j["can_pay"] = pending;
        j["can_extend"] = pending && !inst.contains("extended_at");
        j["was_extended"] = inst.contains("extended_at");
        // The title comes from the current course record and is empty when the course no longer
        // exists.
        const Json* course = _store.course(purchase.value("course_id", qint64(0)));
        j["course_title"] = course ? course->value("title", std::string()) : std::string();
        j["plan_months"] = purchase.value("plan_months", qint64(1));
        return j;
    };
    auto purchaseJson = [this, installmentJson](const Json& p) {
        Json installments = Json::array();
        qint64 paid = 0, remaining = 0, paidCount = 0;
        bool overdue = false;
        // Adds up paid and pending parts separately; an instalment with another status counts in
        // neither sum. With parts of 333333, 333333 and 333334 and the first one paid, the result
        // is 333333 paid and 666667 remaining.
        for (const Json& inst : p.value("installments", Json::array())) {
            installments.push_back(installmentJson(p, inst));
            const std::string status = inst.value("status", std::string());
            if (status == "paid") {
                paid += inst.value("amount_toman", qint64(0));
                ++paidCount;
            } else if (status == "pending") {
                remaining += inst.value("amount_toman", qint64(0));
            }
            overdue |= isOverdue(inst);
        }
        const std::string status = p.value("status", std::string("pending"));
        const qint64 amount = p.value("amount_toman", qint64(0));
        // A purchase paid in one go has no instalments to add up, so its own status decides. A
        // failed one shows 0 both as paid and as remaining.
        if (installments.empty()) {
            paid = status == "paid" ? amount : 0;
            remaining = status == "pending" ? amount : 0;
        }
        const Json* course = _store.course(p.value("course_id", qint64(0)));
        Json j;
        j["id"] = p.value("id", qint64(0));
        j["user_id"] = p.value("user_id", qint64(0));
        j["course_id"] = p.value("course_id", qint64(0));
        j["course_title"] = course ? course->value("title", std::string()) : std::string();
        j["status"] = status;
        j["source"] = p.value("source", std::string("gateway"));
        putIfText(j, p, "reserve_status");
        j["amount_toman"] = amount;
        j["original_amount_toman"] = p.value("original_amount_toman", amount);
        j["discount_toman"] = p.value("discount_toman", qint64(0));
        j["paid_amount_toman"] = paid;
        j["remaining_amount_toman"] = remaining;
        j["paid_installments"] = paidCount;
        // A single payment has an empty array but is reported as one instalment.
        j["total_installments"] = installments.empty() ? qint64(1) : qint64(installments.size());
        putIfText(j, p, "coupon_code");
        putIfText(j, p, "ref_id");
        putIfText(j, p, "authority");
        putIfText(j, p, "paid_at");
        putIfText(j, p, "created_at");
        j["plan_months"] = p.value("plan_months", qint64(1));
        j["has_overdue"] = overdue;
        // Derived from the source alone. Everything except sheba_reserve, including coupon and
        // gift purchases, is reported as the online method.
        j["payment_method"] = j["source"] == "sheba_reserve" ? "sheba" : "zarinpal";
        putIfText(j, p, "user_payment_info");
        j["installments"] = installments;
        return j;
    };
    // Searches only the purchases of the given user, so an id belonging to someone else ends as
    // "not found". Both results point into the store and must not be kept once purchases or their
    // instalments are added or removed. purchaseOut is written only when the instalment is found.
    auto findInstallment = [this](qint64 userId, qint64 instId, Json** purchaseOut) -> Json* {
        for (Json& p : _store.data()["purchases"]) {
            if (p.value("user_id", qint64(0)) != userId)
                continue;
            for (Json& inst : p["installments"])
                if (inst.value("id", qint64(0)) == instId) {
                    *purchaseOut = &p;
                    return &inst;
                }
        }
        return nullptr;
    };
    // Builds a new purchase with its instalment schedule; the first part is due now.
    auto newPurchase = [this](qint64 userId, const Json& course, qint64 months, const QString& coupon,
                              const Quote& quote, const char* source) {
        // The purchase is only built here; the caller finishes its fields and then appends and
        // saves it. The ids are drawn now, so an id is used up even if the caller drops the
        // instalments.
        const qint64 total = quote.original - quote.discount;
        Json p;
        p["id"] = _store.nextId("purchase");
        p["user_id"] = userId;
        p["course_id"] = course.value("id", qint64(0));
        p["status"] = "pending";
        p["source"] = source;
        p["amount_toman"] = total;
        p["original_amount_toman"] = quote.original;
        p["discount_toman"] = quote.discount;
        p["plan_months"] = months;
        // The coupon is recorded only when it was applied, in capitals whatever the student typed.
        if (quote.valid)
            p["coupon_code"] = coupon.toUpper().toStdString();
        p["created_at"] = isoNow().toStdString();
        Json installments = Json::array();
        // A one-month plan keeps an empty instalment array. Other code tests for that emptiness to
        // recognise a single payment, so a lone instalment should not be added here.
        if (months > 1) {
            // Whole-number division can leave a rest, which goes into the last part so that the
            // parts add up to the total. For 1000000 over 3 months, part is 333333 and the last
            // one is 1000000 - 666666 = 333334.
            const qint64 part = total / months;
            // Due dates are steps of 30 days, not calendar months: for four parts they fall 0, 30,
            // 60 and 90 days from now.
            for (qint64 i = 1; i <= months; ++i)
                installments.push_back(
                    Json{{"id", _store.nextId("installment")},
                         {"sequence", i},
                         {"amount_toman", i == months ? total - part * (months - 1) : part},
                         {"status", "pending"},
                         {"due_at", isoFromNow((i - 1) * 30 * 86400).toStdString()}});
        }
        p["installments"] = installments;
        return p;
    };
    // The chosen plan (1..4 months; four only where the course allows it) and the price after the coupon.
    auto planAndQuote = [this](const Json& body, const Json& course, const QString& coupon, qint64* months,
                               Quote* quote) -> std::optional<HttpResponse> {
        *months = std::clamp<qint64>(integer(body, "plan_months").value_or(1), 1, 4);
        if (*months == 4 && !course.value("allow_four_installments", false))
            return validation("plan_months", QStringLiteral("این دوره پرداخت چهار قسطی ندارد."));
        // No coupon is not an error. The quote carries the full price with valid false, which
        // later keeps coupon_code out of the purchase.
        if (coupon.isEmpty()) {
            *quote = Quote{false, {}, course.value("price_toman", qint64(0)), 0, {}};
            return std::nullopt;
        }
        *quote = quoteFor(_store, course, coupon);
        // A coupon that does not apply stops the request, so the student is not charged the full
        // price unasked.
        if (!quote->valid)
            return validation("coupon_code", quote->message);
        return std::nullopt;
    };

    route("GET", "/api/payment-methods", Access::Session,
          [this](Call&) { return data(_store.data().value("payment_methods", Json::object())); });

    route("POST", "/api/coupons/preview", Access::Session, [this](Call& c) {
        const auto courseId = integer(c.body, "course_id");
        const QString code = text(c.body, "code");
        if (!courseId)
            return validation("course_id", "validation.required");
        if (code.isEmpty())
            return validation("code", "validation.required");
        const Json* course = _store.course(*courseId);
        if (!course)
            return error(404, QStringLiteral("دوره پیدا نشد."));
        // A refused coupon is still a normal reply, with valid false and the reason in message.
        // The payment routes answer the same coupon with a validation error.
        const Quote q = quoteFor(_store, *course, code);
        Json j;
        j["valid"] = q.valid;
        j["message"] = q.message.toStdString();
        j["code"] = code.toUpper().toStdString();
        j["title"] = q.title;
        j["original_amount_toman"] = q.original;
        j["discount_toman"] = q.valid ? q.discount : 0;
        j["payable_toman"] = q.original - (q.valid ? q.discount : 0);
        return ok(j);
    });

    route("POST", "/api/payments/start", Access::Session, [=, this](Call& c) {
        const auto courseId = integer(c.body, "course_id");
        if (!courseId)
            return validation("course_id", "validation.required");
        const Json* course = _store.course(*courseId);
        if (!course)
            return error(404, QStringLiteral("دوره پیدا نشد."));
        // Comes before the gateway check, so someone who already has the course gets this answer
        // even while online payment is switched off. The empty payment_url goes with already_paid.
        if (const Json* owned = activePurchase(c.userId, *courseId))
            return ok(Json{{"purchase_id", owned->value("id", qint64(0))},
                           {"payment_url", ""},
                           {"already_paid", true},
                           {"skipped_payment", false}});
        if (!_store.data()["payment_methods"].value("zarinpal_enabled", false))
            return error(422, QStringLiteral("پرداخت آنلاین فعلاً فعال نیست."));
        qint64 months = 1;
        Quote quote;
        const QString coupon = text(c.body, "coupon_code");
        if (auto bad = planAndQuote(c.body, *course, coupon, &months, &quote))
            return *bad;
        Json p = newPurchase(c.userId, *course, months, coupon, quote, "gateway");
        const qint64 total = p["amount_toman"].get<qint64>();
        // Nothing is left to pay when the coupon covers the price or the course costs nothing. The
        // purchase is then stored as paid without a visit to the gateway, and the instalments just
        // built are discarded because they would show as pending.
        if (total <= 0) {
            p["status"] = "paid";
            p["source"] = quote.valid ? "coupon" : "gift";
            p["paid_at"] = isoNow().toStdString();
            p["installments"] = Json::array();
            p["plan_months"] = 1;
            _store.data()["purchases"].push_back(p);
            _store.save();
            return ok(Json{{"purchase_id", p["id"]},
                           {"payment_url", ""},
                           {"already_paid", false},
                           {"skipped_payment", true},
                           {"amount_toman", 0},
                           {"discount_toman", quote.discount},
                           {"plan_months", 1}});
        }
        // With a plan, the student pays only the first part now: 333333 of 1000000 over three
        // months. The total stays in the stored purchase.
        const qint64 firstAmount =
            p["installments"].empty() ? total : p["installments"][0]["amount_toman"].get<qint64>();
        // Has to be set before push_back, which stores a copy of p.
        p["authority"] = "A" + randomHex(16).toStdString();
        _store.data()["purchases"].push_back(p);
        _store.save();
        Json j;
        j["purchase_id"] = p["id"];
        // The page takes the purchase id from this address and hands it to settle.
        j["payment_url"] = url(QStringLiteral("/__dev/pay/%1").arg(p["id"].get<qint64>())).toStdString();
        j["already_paid"] = false;
        j["skipped_payment"] = false;
        j["amount_toman"] = firstAmount;
        j["discount_toman"] = quote.discount;
        j["plan_months"] = months;
        if (!p["installments"].empty())
            j["installment_id"] = p["installments"][0]["id"];
        return ok(j);
    });

    route("POST", "/api/payments/reserve-sheba", Access::Session, [=, this](Call& c) {
        const auto courseId = integer(c.body, "course_id");
        if (!courseId)
            return validation("course_id", "validation.required");
        const Json* course = _store.course(*courseId);
        if (!course)
            return error(404, QStringLiteral("دوره پیدا نشد."));
        // The reply further down reads the account details from this object, so it is fetched once
        // as a reference.
        const Json& methods = _store.data()["payment_methods"];
        // As with online payment, an existing purchase is reported before the check whether this
        // method is enabled.
        if (const Json* owned = activePurchase(c.userId, *courseId))
            return ok(Json{{"purchase_id", owned->value("id", qint64(0))},
                           {"already_paid", true},
                           {"amount_toman", 0},
                           {"reserve_status", "accepted"},
                           {"message", "این دوره را قبلاً خریده‌اید."}});
        if (!methods.value("sheba_enabled", false))
            return error(422, QStringLiteral("پرداخت با شبا فعلاً فعال نیست."));
        qint64 months = 1;
        Quote quote;
        const QString coupon = text(c.body, "coupon_code");
        if (auto bad = planAndQuote(c.body, *course, coupon, &months, &quote))
            return *bad;
        Json p = newPurchase(c.userId, *course, months, coupon, quote, "sheba_reserve");
        const QString info = text(c.body, "payment_info");
        // The transfer details may come with the reservation or later through the sheba-info
        // route. Without them the purchase waits for the student, with them for the administrator;
        // its status is pending either way.
        p["reserve_status"] = info.isEmpty() ? "awaiting_transfer" : "awaiting_review";
        if (!info.isEmpty())
            p["user_payment_info"] = info.toStdString();
        _store.data()["purchases"].push_back(p);
        _store.save();
        const qint64 total = p["amount_toman"].get<qint64>();
        Json j;
        j["purchase_id"] = p["id"];
        j["already_paid"] = false;
        // The amount to transfer now is the first part of a plan, or the whole price for a single
        // payment; total_amount_toman gives the full sum.
        j["amount_toman"] =
            p["installments"].empty() ? total : p["installments"][0]["amount_toman"].get<qint64>();
        j["total_amount_toman"] = total;
        j["discount_toman"] = quote.discount;
        j["plan_months"] = months;
        j["reserve_status"] = p["reserve_status"];
        putIfText(j, methods, "sheba");
        putIfText(j, methods, "sheba_name");
        j["message"] = "مبلغ را به شبای اعلام‌شده واریز کنید و اطلاعات واریز را "
                       "ثبت "
                       "کنید.";
        if (!p["installments"].empty())
            j["installment_id"] = p["installments"][0]["id"];
        return ok(j);
    });

    route("POST", "/api/payments/{id}/sheba-info", Access::Session, [this](Call& c) {
        Json* p = _store.findById("purchases", c.argId(0));
        // Another user's purchase gets the same 404 as an unknown id.
        if (!p || p->value("user_id", qint64(0)) != c.userId)
            return error(404, QStringLiteral("پرداخت پیدا نشد."));
        if (p->value("source", std::string()) != "sheba_reserve")
            return error(422, QStringLiteral("این پرداخت رزرو شبا نیست."));
        const QString info = text(c.body, "payment_info");
        if (info.isEmpty())
            return validation("payment_info", "validation.required");
        // Counts UTF-16 units, so two are refused and three pass. Sending details again overwrites
        // the earlier text.
        if (info.size() < 3)
            return validation("payment_info", "validation.min.string");
        (*p)["user_payment_info"] = info.toStdString();
        (*p)["reserve_status"] = "awaiting_review";
        _store.save();
        return ok(Json{{"message", "اطلاعات واریز ثبت شد."}});
    });

    route("GET", "/api/payments", Access::Session, [=, this](Call& c) {
        Json list = Json::array();
        const Json& all = _store.data()["purchases"];
        // New purchases are appended, so walking backwards lists the latest first.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->value("user_id", qint64(0)) == c.userId && !it->value("transaction", false))
                list.push_back(purchaseJson(*it));
        return data(list);
    });

    route("GET", "/api/payments/{id}", Access::Session, [=, this](Call& c) {
        // Transactions are searched before purchases. Both take their ids from the same counter,
        // so an id belongs to one or the other and the order cannot hide a purchase.
        for (const Json& t : _store.data()["transactions"])
            if (t.value("id", qint64(0)) == c.argId(0) && t.value("user_id", qint64(0)) == c.userId)
                return ok(Json{{"status", t.value("status", std::string("pending"))}, {"data", t}});
        const Json* p = _store.findById("purchases", c.argId(0));
        if (!p || p->value("user_id", qint64(0)) != c.userId)
            return error(404, QStringLiteral("پرداخت پیدا نشد."));
        return ok(Json{{"status", p->value("status", std::string("pending"))}, {"data", purchaseJson(*p)}});
    });

    route("POST", "/api/payments/installments/{id}/pay", Access::Session, [=, this](Call& c) {
        Json* purchase = nullptr;
        Json* inst = findInstallment(c.userId, c.argId(0), &purchase);
        if (!inst)
            return error(404, QStringLiteral("قسط پیدا نشد."));
        // A paid instalment answers without creating a transaction, so repeating the request after
        // payment does not start another one.
        if (inst->value("status", std::string()) == "paid")
            return ok(Json{{"purchase_id", purchase->value("id", qint64(0))},
                           {"payment_url", ""},
                           {"already_paid", true},
                           {"skipped_payment", false}});
        // The key may not exist before the first instalment payment; the lookup then creates a
        // null value, which is made an array here.
        Json& transactions = _store.data()["transactions"];
        if (!transactions.is_array())
            transactions = Json::array();
        // Drawn from the purchase counter on purpose of lookup: settle and GET /api/payments/{id}
        // accept either kind of id, so the two must not collide.
        const qint64 id = _store.nextId("purchase");
        transactions.push_back(Json{{"id", id},
                                    {"user_id", c.userId},
                                    {"purchase_id", purchase->value("id", qint64(0))},
                                    {"installment_id", c.argId(0)},
                                    {"amount_toman", inst->value("amount_toman", qint64(0))},
                                    {"status", "pending"},
                                    {"created_at", isoNow().toStdString()}});
        _store.save();
        Json j;
        // The client receives the transaction's id under purchase_id. Asking GET
        // /api/payments/{id} with it returns the state of this one payment, not that of the whole
        // purchase.
        j["purchase_id"] = id;
        j["payment_url"] = url(QStringLiteral("/__dev/pay/%1").arg(id)).toStdString();
        j["already_paid"] = false;
        j["skipped_payment"] = false;
        j["amount_toman"] = inst->value("amount_toman", qint64(0));
        j["installment_id"] = c.argId(0);
        j["plan_months"] = purchase->value("plan_months", qint64(1));
        return ok(j);
    });

    route("POST", "/api/payments/installments/{id}/extend", Access::Session, [=, this](Call& c) {
        Json* purchase = nullptr;
        Json* inst = findInstallment(c.userId, c.argId(0), &purchase);
        if (!inst)
            return error(404, QStringLiteral("قسط پیدا نشد."));
        if (inst->value("status", std::string()) != "pending")
            return error(
                422, QStringLiteral(
                         "فقط قسط پرداخت‌نشده را می‌توان تمدید کرد."));
        // The presence of extended_at marks the extension as used, and installmentJson derives
        // can_extend from the same field.
        if (inst->contains("extended_at"))
            return error(422, QStringLiteral("این قسط قبلاً تمدید شده است."));
        // The five days count from the due date, not from today: an instalment ten days late is
        // still five days late afterwards. Only a missing or unreadable date is replaced by the
        // current time.
        QDateTime due =
            QDateTime::fromString(QString::fromStdString(inst->value("due_at", std::string())), Qt::ISODate);
        if (!due.isValid())
            due = QDateTime::currentDateTimeUtc();
        (*inst)["due_at"] = due.addDays(5).toUTC().toString(Qt::ISODate).toStdString();
        (*inst)["extended_at"] = isoNow().toStdString();
        _store.save();
        return data(installmentJson(*purchase, *inst));
    });

    route("POST", "/api/payments/installments/{id}/sheba-info", Access::Session, [=, this](Call& c) {
        Json* purchase = nullptr;
        Json* inst = findInstallment(c.userId, c.argId(0), &purchase);
        if (!inst)
            return error(404, QStringLiteral("قسط پیدا نشد."));
        // The details go on the instalment, and its awaiting_review state is what the
        // administrator's route searches for. The instalment stays pending until that decision.
        const QString info = text(c.body, "payment_info");
        if (info.isEmpty())
            return validation("payment_info", "validation.required");
        if (info.size() < 3)
            return validation("payment_info", "validation.min.string");
        (*inst)["user_payment_info"] = info.toStdString();
        (*inst)["reserve_status"] = "awaiting_review";
        // The purchase shows that a transfer waits for the administrator.
        (*purchase)["reserve_status"] = "awaiting_review";
        _store.save();
        return ok(Json{{"message", "اطلاعات واریز ثبت شد. منتظر تأیید مدیر باشید."}});
    });

    // Settles a payment: a gateway transaction, a new purchase or an instalment.
    auto settle = [this](qint64 id, bool success) -> bool {
        const std::string now = isoNow().toStdString();
        for (Json& t : _store.data()["transactions"]) {
            // Only a pending transaction is taken, so a result sent twice changes nothing the
            // second time. The id is then not found among the purchases either, and the caller
            // answers 404.
            if (t.value("id", qint64(0)) != id || t.value("status", std::string()) != "pending")
                continue;
            t["status"] = success ? "paid" : "failed";
            Json* purchase = _store.findById("purchases", t.value("purchase_id", qint64(0)));
            // A failed payment marks only the transaction. The instalment stays pending and can be
            // paid through a new transaction.
            if (success && purchase) {
                bool allPaid = true;
                for (Json& inst : (*purchase)["installments"]) {
                    if (inst.value("id", qint64(0)) == t.value("installment_id", qint64(0))) {
                        inst["status"] = "paid";
                        inst["paid_at"] = now;
                        inst["ref_id"] = trackingCode();
                    }
                    // Runs after the matching instalment was marked, so the payment just made
                    // counts. Settling the second of three parts leaves the third pending and
                    // gives partial; settling the third gives paid.
                    allPaid &= inst.value("status", std::string()) == "paid";
                }
                (*purchase)["status"] = allPaid ? "paid" : "partial";
                (*purchase)["paid_at"] = now;
            }
            _store.save();
            return true;
        }
        Json* p = _store.findById("purchases", id);
        if (!p)
            return false;
        // The purchase fails as a whole, while its instalments keep their own status. A Sheba
        // reservation also records the refusal in reserve_status.
        if (!success) {
            (*p)["status"] = "failed";
            if (p->value("source", std::string()) == "sheba_reserve")
                (*p)["reserve_status"] = "denied";
        } else {
            Json& installments = (*p)["installments"];
            // Without instalments the one payment covers everything. With a plan only the first
            // part is marked, so three parts give partial; the rest are settled one by one later.
            if (installments.empty()) {
                (*p)["status"] = "paid";
            } else {
                installments[0]["status"] = "paid";
                installments[0]["paid_at"] = now;
                installments[0]["ref_id"] = trackingCode();
                (*p)["status"] = installments.size() > 1 ? "partial" : "paid";
            }
            (*p)["paid_at"] = now;
            (*p)["ref_id"] = trackingCode();
            if (p->value("source", std::string()) == "sheba_reserve")
                (*p)["reserve_status"] = "accepted";
        }
        _store.save();
        return true;
    };

    route("GET", "/__dev/pay/{id}", Access::Control, [settle](Call& c) {
        const QString id = c.args.value(0);
        const QString result = c.request.queryValue(QStringLiteral("result"));
        QString html;
        // The first visit has no result and shows two links back to the same address with
        // ?result=ok or ?result=fail. Following one of them settles the payment.
        if (result.isEmpty()) {
            html = QStringLiteral("<!DOCTYPE html><html dir=\"rtl\" lang=\"fa\"><meta "
                                  "charset=\"utf-8\"><title>درگاه آزمایشی</title>"
                                  "<body style=\"font-family:sans-serif;text-align:center;margin-top:80px\">"
                                  "<h2>درگاه پرداخت آزمایشی ورنل</h2><p>پرداخت شماره %1</p>"
                                  "<p><a href=\"?result=ok\">پرداخت موفق</a> &nbsp; | &nbsp; "
                                  "<a href=\"?result=fail\">انصراف</a></p></body></html>")
                       .arg(id);
        } else {
            // On this page only "ok" counts as success; another value is handled as a cancelled
            // payment.
            if (!settle(c.argId(0), result == QLatin1String("ok")))
                return error(404, QStringLiteral("Unknown payment."));
            html = QStringLiteral(
                       "<!DOCTYPE html><html dir=\"rtl\" lang=\"fa\"><meta charset=\"utf-8\"><body "
                       "style=\"font-family:sans-serif;text-align:center;margin-top:80px\"><h2>%1</h2>"
                       "<p>به برنامه برگردید.</p></body></html>")
                       .arg(result == QLatin1String("ok") ? QStringLiteral("پرداخت انجام شد.")
                                                          : QStringLiteral("پرداخت لغو شد."));
        }
        return HttpResponse::bytes(200, html.toUtf8(), "text/html; charset=utf-8");
    });
    // The administrator's decision on a Sheba transfer: {"decision": "approve"|"deny"}.
    // A purchase reserved by Sheba, or the instalment of a purchase whose transfer details wait.
    route("POST", "/__dev/sheba/{id}", Access::Control, [this, settle](Call& c) {
        Json* p = _store.findById("purchases", c.argId(0));
        if (!p)
            return error(404, QStringLiteral("Unknown purchase."));
        // Only "deny" refuses; a missing or different decision approves.
        const bool approve = text(c.body, "decision") != QLatin1String("deny");
        // A reservation still pending as a whole goes through settle, which also marks the first
        // instalment. Once it is partial, later transfers are decided in the loop below.
        if (p->value("source", std::string()) == "sheba_reserve" && p->value("status", std::string()) == "pending") {
            settle(c.argId(0), approve);
            return ok(Json{{"ok", true}});
        }
        // Decides the first instalment that waits and returns, so two waiting instalments take two
        // requests.
        for (Json& inst : (*p)["installments"]) {
            if (inst.value("reserve_status", std::string()) != "awaiting_review" ||
                inst.value("status", std::string()) != "pending")
                continue;
            inst["reserve_status"] = approve ? "accepted" : "denied";
            // A refusal changes only reserve_status. The instalment remains pending, so the
            // student can send new transfer details.
            if (approve) {
                inst["status"] = "paid";
                inst["paid_at"] = isoNow().toStdString();
                inst["ref_id"] = trackingCode();
            }
            // Counted again after the change above. The purchase becomes paid only when no part is
            // open; otherwise its status stays as it was.
            bool allPaid = true;
            for (const Json& other : (*p)["installments"])
                allPaid &= other.value("status", std::string()) == "paid";
            if (allPaid)
                (*p)["status"] = "paid";
            (*p)["reserve_status"] = approve ? "accepted" : "denied";
            _store.save();
            return ok(Json{{"ok", true}});
        }
        return error(409, QStringLiteral("Nothing of this purchase waits for a decision."));
    });
    // The same settlement for tests: {"result": "ok"|"fail"}.
    route("POST", "/__dev/pay/{id}", Access::Control, [settle](Call& c) {
        // Only "fail" counts as a failure, so a request without a result settles the payment as
        // successful, unlike the page above.
        const bool success = text(c.body, "result") != QLatin1String("fail");
        if (!settle(c.argId(0), success))
            return error(404, QStringLiteral("Unknown payment."));
        return ok(Json{{"ok", true}});
    });
}

} // namespace lms::dev
