/*
 * Formats dates and instants as Jalali text and reads ISO-8601 text. An instant is converted to
 * local time before its day is taken, so the day can differ from the one in UTC. plainDay() builds
 * bare text, and day() and dateTime() wrap the finished result once, so date and time share one
 * isolate. fromIso() joins parseIso() to these two.
 */
#include "text/jalali_format.h"

#include "text/bidi_isolate.h"

#include <QCalendar>
#include <QRegularExpression>
#include <QTimeZone>

namespace lms {

namespace {

const QCalendar& jalali() {
    static const QCalendar calendar(QCalendar::System::Jalali);
    return calendar;
}

QString plainDay(QDate localDate) {
    const JalaliDate d = JalaliFormat::fromDate(localDate);
    return QString::number(d.year) + u'/' + JalaliFormat::two(d.month) + u'/' + JalaliFormat::two(d.day);
}

} // namespace

JalaliDate JalaliFormat::fromDate(QDate localDate) {
    const QCalendar::YearMonthDay parts = jalali().partsFromDate(localDate);
    // An invalid date becomes all zeros, which plainDay() writes as "0/00/00".
    if (!parts.isValid())
        return {};
    return {parts.year, parts.month, parts.day};
}

JalaliDate JalaliFormat::fromDateTime(const QDateTime& instant) {
    return fromDate(instant.toLocalTime().date());
}

QString JalaliFormat::two(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString JalaliFormat::day(QDate localDate) {
    return ltrIsolate(plainDay(localDate));
}

QString JalaliFormat::day(const QDateTime& instant) {
    return day(instant.toLocalTime().date());
}

QString JalaliFormat::dateTime(const QDateTime& instant) {
    const QDateTime local = instant.toLocalTime();
    const QTime t = local.time();
    return ltrIsolate(plainDay(local.date()) + u' ' + two(t.hour()) + u':' + two(t.minute()));
}

QString JalaliFormat::fromIso(const QString& text, bool dateOnly) {
    if (text.isEmpty())
        return QStringLiteral("\u2014");
    const std::optional<QDateTime> instant = parseIso(text);
    if (!instant)
        return text;
    return dateOnly ? day(*instant) : dateTime(*instant);
}

// A missing text is treated as an empty one and shows the dash.
QString JalaliFormat::fromIso(const std::optional<QString>& text, bool dateOnly) {
    return fromIso(text.value_or(QString()), dateOnly);
}

std::optional<QDateTime> JalaliFormat::parseIso(QStringView text) {
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction, 8 the "Z" and 9 to 11 the
    // offset. Hyphens and colons are optional, so "20240320T0830+0330" reads too. A zone can only
    // follow a time.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-?(\d\d)-?(\d\d)(?:[Tt ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                       R"((?: ?([zZ])| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // A group that took no part counts as 0, so a date alone gets midnight and "+03" gets no
    // offset minutes.
    const auto num = [&m](int group) {
        return m.capturedView(group).isEmpty() ? 0 : m.capturedView(group).toInt();
    };
    // The pattern checks digits only; this refuses days that do not exist, such as 2023-02-30.
    const QDate date(num(1), num(2), num(3));
    if (!date.isValid())
        return std::nullopt;
    int ms = 0;
    const QStringView fraction = m.capturedView(7);
    // Three digits are kept and shorter fractions padded on the right: ".5" is 500 ms and ".1239"
    // is 123 ms.
    if (!fraction.isEmpty())
        ms = fraction.left(3).toString().leftJustified(3, u'0').toInt();
    const QTime time(num(4), num(5), num(6), ms);
    if (!time.isValid())
        return std::nullopt;
    if (!m.capturedView(8).isEmpty())
        return QDateTime(date, time, QTimeZone::utc());
    if (!m.capturedView(9).isEmpty()) {
        const int hours = num(10);
        const int minutes = num(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-03:30" gives -(3 * 3600 + 30 * 60) =
        // -12600 seconds.
        const int sign = m.capturedView(9) == u"-" ? -1 : 1;
        return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return local;
}

} // namespace lms
