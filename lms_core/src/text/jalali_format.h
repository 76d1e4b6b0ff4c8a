#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace lms {

struct JalaliDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;
    friend bool operator==(const JalaliDate&, const JalaliDate&) = default;
};

// Every date shown to the student: Jalali calendar, local time zone.
class JalaliFormat {
public:
    JalaliFormat() = delete;

    static JalaliDate fromDateTime(const QDateTime& instant);
    static JalaliDate fromDate(QDate localDate);
    // Both forms come in a left-to-right isolate (ltrIsolate): date and time
    // keep their order inside a Persian line.
    // YYYY/MM/DD of the instant in local time.
    static QString day(const QDateTime& instant);
    static QString day(QDate localDate);
    // YYYY/MM/DD HH:MM of the instant in local time.
    static QString dateTime(const QDateTime& instant);
    // "—" for an empty text, the text itself when it is no ISO-8601 date-time,
    // else day() or dateTime() of it.
    static QString fromIso(const QString& text, bool dateOnly = false);
    static QString fromIso(const std::optional<QString>& text, bool dateOnly = false);
    // At least two digits, left-filled with "0".
    static QString two(qint64 n);

    // ISO-8601 date-time: with "Z" or an offset it is an instant in that zone, without one
    // it is local time, and a date alone is local midnight. Nothing when it does not read.
    static std::optional<QDateTime> parseIso(QStringView text);
};

} // namespace lms
