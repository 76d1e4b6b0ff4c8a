/*
 * Turns one loaded StudentStats value into the lists of maps that QML draws: figure cards, day
 * columns and course bars. entryFor() gives the entry its loader, and once a value is there
 * figures(), days() and courses() compute their lists from it on every read, so nothing derived is
 * cached. The free functions do the formatting and scaling on plain structs; the getters only
 * repack those structs under the key names QML reads. statsChanged follows the base class's
 * dataChanged and makes QML read the three lists again.
 */
#include "stats/stats_page_model.h"

#include "api/lms_repository.h"
#include "text/bidi_isolate.h"
#include "text/progress_format.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace lms {

QList<FigureCard> figureCards(const StudentStats& stats) {
    const auto text = [](const char16_t* t) { return QString::fromUtf16(t); };
    return {
        {text(stats_texts::kWatchTime), formatWatchDuration(stats.watchSeconds), QStringLiteral("trending_up"),
         FigureCard::Blue},
        {text(stats_texts::kCompletions), QString::number(stats.completions), QStringLiteral("check_circle"),
         FigureCard::Green},
        {text(stats_texts::kCourses), QString::number(stats.courses), QStringLiteral("library_books"),
         FigureCard::DarkBlue},
        {text(stats_texts::kStreak), QString::number(stats.streakDays), QStringLiteral("local_fire_department"),
         FigureCard::Amber},
    };
}

QList<ChartColumn> chartColumns(const QList<AnalyticsDay>& days) {
    // Starting at 1 rather than 0 keeps the division below valid when no day has watch time or the
    // list is empty.
    qint64 busiest = 1;
    for (const AnalyticsDay& d : days)
        busiest = std::max(busiest, d.seconds);
    QList<ChartColumn> columns;
    columns.reserve(days.size());
    for (const AnalyticsDay& d : days) {
        ChartColumn c;
        c.idle = d.seconds <= 0;
        // Scaled against the busiest day and never below the stub height: days of 0, 1800 and 3600
        // seconds give 0.04, 0.5 and 1.0.
        c.height = std::clamp(double(d.seconds) / double(busiest), ChartColumn::minHeight, 1.0);
        c.toolTip = ltrIsolate(d.day) + u'\n' + formatWatchDuration(d.seconds);
        columns.append(c);
    }
    return columns;
}

QList<BarRow> barRows(const QList<AnalyticsCourseRow>& rows) {
    // Same floor of 1 as in chartColumns(), but the fill may reach 0: rows of 0, 900 and 3600
    // seconds give 0, 0.25 and 1.
    qint64 busiest = 1;
    for (const AnalyticsCourseRow& r : rows)
        busiest = std::max(busiest, r.seconds);
    QList<BarRow> out;
    out.reserve(rows.size());
    for (const AnalyticsCourseRow& r : rows)
        out.append({r.title, formatWatchDuration(r.seconds), r.detailLine(),
                    std::clamp(double(r.seconds) / double(busiest), 0.0, 1.0)});
    return out;
}

StatsPageModel::StatsPageModel(QObject* parent)
    : EntryPageModel(parent), _entry(nullptr, StatsEntry::Lifetime::AutoDispose) {
    connect(this, &EntryPageModel::dataChanged, this, &StatsPageModel::statsChanged);
}

// The delegated constructor has finished by the time bind() runs, so _entry exists and the
// statsChanged link is in place.
StatsPageModel::StatsPageModel(Providers& providers, QObject* parent) : StatsPageModel(parent) {
    bind(providers);
}

AsyncEntryBase* StatsPageModel::entryFor(Providers& providers) {
    LmsRepository* repository = providers.repositoryProvider();
    // The loader captures the repository pointer and not the model, so it touches no member of
    // this object when it runs.
    _entry.setLoader([repository] { return repository->studentStats(); });
    return &_entry;
}

QVariantList StatsPageModel::figures() const {
    QVariantList out;
    // Without a value the list is empty; the page gets no cards with zeros in them.
    if (!_entry.hasValue())
        return out;
    for (const FigureCard& card : figureCards(_entry.value()))
        out.append(QVariantMap{{QStringLiteral("label"), card.label},
                               {QStringLiteral("value"), card.value},
                               {QStringLiteral("icon"), card.icon},
                               {QStringLiteral("tone"), int(card.tone)}});
    return out;
}

QVariantList StatsPageModel::days() const {
    QVariantList out;
    if (!_entry.hasValue())
        return out;
    for (const ChartColumn& c : chartColumns(_entry.value().daily))
        out.append(QVariantMap{{QStringLiteral("height"), c.height},
                               {QStringLiteral("idle"), c.idle},
                               {QStringLiteral("toolTip"), c.toolTip}});
    return out;
}

QVariantList StatsPageModel::courses() const {
    QVariantList out;
    if (!_entry.hasValue())
        return out;
    for (const BarRow& r : barRows(_entry.value().courseRows))
        out.append(QVariantMap{{QStringLiteral("title"), r.title},
                               {QStringLiteral("duration"), r.duration},
                               {QStringLiteral("detail"), r.detail},
                               {QStringLiteral("fill"), r.fill}});
    return out;
}

} // namespace lms
