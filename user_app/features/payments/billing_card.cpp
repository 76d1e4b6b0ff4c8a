/*
 * Builds the map for one purchase: first the lines of the purchase itself, then one row per
 * instalment in the order of the record. Which payment labels a row gets depends on the
 * instalment's canPay together with the two method switches passed in. A line with nothing to say
 * is inserted as an empty text, so the set of keys stays the same for every purchase.
 */
#include "payments/billing_card.h"

#include "text/bidi_isolate.h"
#include "text/jalali_format.h"
#include "text/toman_format.h"

#include <QStringList>
#include <QVariantList>

namespace lms {

namespace {

bool filled(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

int tone(BillingTone t) {
    // The map carries plain numbers (Paid 0, Pending 1, Failed 2, Neutral 3), so reordering the
    // enum changes what QML receives.
    return int(t);
}

} // namespace

QString purchaseSourceLabel(const QString& source) {
    if (source == u"gift")
        return QStringLiteral("هدیه");
    if (source == u"manual")
        return QStringLiteral("دستی");
    if (source == u"coupon")
        return QStringLiteral("کد تخفیف");
    if (source == u"sheba_reserve")
        return QStringLiteral("شبا");
    // A source not named above, an empty one included, reads as a gateway purchase.
    return QStringLiteral("درگاه");
}

QVariantMap billingCardView(const PurchaseRecord& p, bool gatewayEnabled, bool shebaEnabled) {
    QVariantMap card;
    card.insert(QStringLiteral("id"), p.id);
    card.insert(QStringLiteral("title"), p.courseTitle);
    card.insert(QStringLiteral("statusLabel"), p.statusLabel());
    // Anything but paid and failed counts as pending, so an unknown status is not shown as
    // settled.
    const BillingTone status = p.status == u"paid"     ? BillingTone::Paid
                               : p.status == u"failed" ? BillingTone::Failed
                                                       : BillingTone::Pending;
    card.insert(QStringLiteral("statusTone"), tone(status));

    QStringList totals{QStringLiteral("مبلغ کل: ") + TomanFormat::labeled(p.amountToman), p.planLabel(),
                       purchaseSourceLabel(p.source)};
    // Isolated as left-to-right, so a Latin code keeps its order inside the Persian line.
    if (filled(p.couponCode))
        totals << QStringLiteral("کد: ") + ltrIsolate(*p.couponCode);
    card.insert(QStringLiteral("totalsLine"), totals.join(QStringLiteral(" · ")));

    QString paidLine;
    // A one-month plan with at most one instalment gets an empty text. A three-month plan with one
    // of three paid shows both amounts and then 1 از 3.
    if (p.planMonths > 1 || p.installments.size() > 1)
        paidLine = QStringLiteral("پرداخت‌شده: ") + TomanFormat::labeled(p.paidAmountToman) +
                   QStringLiteral(" · باقی‌مانده: ") + TomanFormat::labeled(p.remainingAmountToman) +
                   QStringLiteral(" · ") + QString::number(p.paidInstallments) + QStringLiteral(" از ") +
                   QString::number(p.totalInstallments) + QStringLiteral(" قسط");
    card.insert(QStringLiteral("paidLine"), paidLine);

    QStringList dates;
    // The purchase date alone does not open this block: without a payment date, reference or
    // authority there are no lines.
    if (p.paidAt || filled(p.refId) || filled(p.authority)) {
        if (p.createdAt)
            dates << QStringLiteral("تاریخ خرید: ") + JalaliFormat::fromIso(p.createdAt);
        if (p.paidAt)
            dates << QStringLiteral("آخرین پرداخت: ") + JalaliFormat::fromIso(p.paidAt);
        if (filled(p.refId))
            dates << QStringLiteral("کد پیگیری زرین‌پال: ") + ltrIsolate(*p.refId);
        if (filled(p.authority))
            dates << QStringLiteral("Authority: ") + *p.authority;
    }
    card.insert(QStringLiteral("dateLines"), dates.join(u'\n'));
    card.insert(QStringLiteral("overdueWarning"), p.hasOverdue);
    // Set for a plan over several months without instalment rows, such as planMonths 3 with an
    // empty list; a single payment without rows does not set it.
    card.insert(QStringLiteral("noInstallmentSystem"), p.installments.isEmpty() && p.planMonths > 1);

    // The reserve status belongs to the whole purchase; below it reaches only the rows that can be
    // paid.
    const bool awaitingReview = p.reserveStatus.value_or(QString()) == u"awaiting_review";
    QVariantList rows;
    for (const PurchaseInstallment& i : p.installments) {
        QVariantMap row;
        const bool paid = i.status == u"paid";
        row.insert(QStringLiteral("id"), i.id);
        row.insert(QStringLiteral("title"), QStringLiteral("قسط ") + QString::number(i.sequence) +
                                                QStringLiteral(" · ") + TomanFormat::labeled(i.amountToman));
        QString state;
        // The first match wins: an instalment that failed and is overdue reads as failed, while a
        // paid one ignores the overdue flag.
        if (paid)
            state = QStringLiteral("پرداخت‌شده");
        else if (i.status == u"failed")
            state = QStringLiteral("ناموفق");
        else if (i.isOverdue)
            state = QStringLiteral("سررسید گذشته");
        else
            state = QStringLiteral("در انتظار");
        row.insert(QStringLiteral("stateText"), state);
        row.insert(QStringLiteral("stateTone"), tone(paid                  ? BillingTone::Paid
                                                     : i.isOverdue ? BillingTone::Failed
                                                                   : BillingTone::Neutral));
        row.insert(QStringLiteral("overdue"), i.isOverdue);
        QString due;
        if (i.dueAt) {
            due = QStringLiteral("سررسید: ") + JalaliFormat::fromIso(i.dueAt, true);
            // An overdue instalment can be payable too, but the hint is kept for one that is not
            // yet late.
            if (i.canPay && !i.isOverdue)
                due += QStringLiteral(" · قابل پرداخت از حالا");
        }
        row.insert(QStringLiteral("dueLine"), due);
        QString paidAt;
        if (i.paidAt) {
            paidAt = QStringLiteral("پرداخت: ") + JalaliFormat::fromIso(i.paidAt);
            if (filled(i.refId))
                paidAt += QStringLiteral(" · پیگیری: ") + ltrIsolate(*i.refId);
        }
        row.insert(QStringLiteral("paidLine"), paidAt);
        // An authority on an unpaid instalment is held back until its status is paid.
        row.insert(QStringLiteral("authorityLine"),
                   filled(i.authority) && paid ? QStringLiteral("Authority: ") + *i.authority : QString());
        row.insert(QStringLiteral("extended"), i.extendedAt.has_value());
        row.insert(QStringLiteral("awaitingReview"), i.canPay && awaitingReview);
        row.insert(QStringLiteral("canPay"), i.canPay);
        row.insert(QStringLiteral("canExtend"), i.canExtend);
        // Empty unless the instalment can be paid and the method is on. With canPay and only the
        // gateway enabled, gatewayLabel is filled, shebaLabel is empty and noMethod is false.
        row.insert(QStringLiteral("gatewayLabel"), i.canPay && gatewayEnabled
                                                        ? QStringLiteral("پرداخت قسط با درگاه · ") +
                                                              TomanFormat::labeled(i.amountToman)
                                                        : QString());
        row.insert(QStringLiteral("shebaLabel"), i.canPay && shebaEnabled
                                                      ? QStringLiteral("پرداخت قسط با شبا · ") +
                                                            TomanFormat::labeled(i.amountToman)
                                                      : QString());
        row.insert(QStringLiteral("noMethod"), i.canPay && !gatewayEnabled && !shebaEnabled);
        row.insert(QStringLiteral("shebaTitle"), QStringLiteral("قسط ") + QString::number(i.sequence) +
                                                     QStringLiteral(" · ") + TomanFormat::labeled(i.amountToman));
        rows.append(row);
    }
    card.insert(QStringLiteral("installments"), rows);
    return card;
}

} // namespace lms
