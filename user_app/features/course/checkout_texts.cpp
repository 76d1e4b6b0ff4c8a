/*
 * Turns a price and a number of monthly parts into the amounts, labels and rows the checkout
 * shows. The functions keep no state. splitAmounts is the shared base of the button, the tiles and
 * the schedule, so their amounts agree. A count of one or less means a single payment of the whole
 * amount.
 */
#include "course/checkout_texts.h"

#include "text/bidi_isolate.h"
#include "text/toman_format.h"

#include <QVariantMap>

#include <optional>

namespace lms::checkout {

QList<qint64> splitAmounts(qint64 amount, int n) {
    if (n <= 1)
        return {amount};
    const qint64 part = amount / n;
    QList<qint64> parts(n, part);
    // The last part takes what the division dropped: 1,000,000 in 3 gives 333,333, 333,333 and
    // 333,334, so the parts add up to the amount.
    parts.last() = amount - part * (n - 1);
    return parts;
}

QString buyLabel(const QString& label, qint64 amount, int n) {
    if (n <= 1)
        return label;
    return QStringLiteral("پرداخت قسط اول · ") + ltrIsolate(TomanFormat::grouped(splitAmounts(amount, n).first())) +
           QStringLiteral(" تومان");
}

int effectivePlanMonths(int months, bool allowFour) {
    const int held = std::clamp(months, 1, 4);
    // A refused 4 falls back to a single payment, not to 3. Clamping comes first, so 0 becomes 1,
    // and 9 becomes 4 and then 1 where four parts are not allowed.
    return held == 4 && !allowFour ? 1 : held;
}

QVariantList planOptions(qint64 payable, int heldMonths, bool allowFour) {
    static const char16_t* const labels[] = {u"یکجا", u"۲ قسط", u"۳ قسط", u"۴ قسط"};
    // Uses the same permission as the loop's limit, so exactly one tile is selected: a held 4
    // without permission selects the first of three tiles.
    const int held = effectivePlanMonths(heldMonths, allowFour);
    QVariantList out;
    for (int months = 1; months <= (allowFour ? 4 : 3); ++months) {
        const QString amount = months == 1
                                   ? ltrIsolate(TomanFormat::grouped(payable)) + QStringLiteral(" ت")
                                   : ltrIsolate(TomanFormat::grouped(splitAmounts(payable, months).first())) +
                                         QStringLiteral(" ت/قسط");
        out.append(QVariantMap{{QStringLiteral("months"), months},
                               {QStringLiteral("label"), QString::fromUtf16(labels[months - 1])},
                               {QStringLiteral("amount"), amount},
                               {QStringLiteral("selected"), months == held}});
    }
    return out;
}

QString scheduleTitle(int months) {
    if (months <= 1)
        return QStringLiteral("پرداخت یکجا");
    return QStringLiteral("زمان‌بندی ") + QString::number(months) + QStringLiteral(" قسط");
}

QVariantList scheduleLines(qint64 payable, int months) {
    QVariantList out;
    if (months <= 1)
        return out;
    const QList<qint64> parts = splitAmounts(payable, months);
    for (int k = 1; k <= parts.size(); ++k)
        out.append(QVariantMap{
            {QStringLiteral("index"), QString::number(k) + u'.'},
            {QStringLiteral("when"), k == 1 ? QStringLiteral("الان") : QStringLiteral("ماه ") + QString::number(k)},
            {QStringLiteral("amount"), TomanFormat::grouped(parts.at(k - 1))}});
    return out;
}

qint64 shebaAmountNow(qint64 payable, int months, std::optional<qint64> reserved) {
    if (reserved)
        return *reserved;
    // The integer division matches the first part from splitAmounts, so this amount agrees with
    // the first schedule row. A reserved amount wins over it even when it is 0.
    return months > 1 ? payable / months : payable;
}

QString shebaAmountLine(qint64 amount, int months) {
    const QString grouped = ltrIsolate(TomanFormat::grouped(amount));
    if (months <= 1)
        return QStringLiteral("مبلغ قابل واریز: ") + grouped + QStringLiteral(" تومان");
    return QStringLiteral("مبلغ قابل واریز الان (قسط ۱ از ") + QString::number(months) + QStringLiteral("): ") +
           grouped + QStringLiteral(" تومان");
}

QString shebaHelpText(int months) {
    if (months <= 1)
        return QStringLiteral("پس از واریز یکجای مبلغ به شبا، اطلاعات واریز را ثبت کنید تا مدیر تأیید کند.");
    return QStringLiteral("برای پرداخت اقساطی، ابتدا فقط مبلغ قسط اول را به شبا واریز کنید. اقساط بعدی را از "
                          "بخش «پرداخت‌ها» می‌توانید با درگاه یا دوباره با شبا بپردازید.");
}

} // namespace lms::checkout
