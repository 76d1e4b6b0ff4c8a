#pragma once

#include "entry_page_model.h"
#include "providers.h"
#include "models/student_stats.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lms {

namespace stats_texts {
inline constexpr char16_t kWatchTime[] = u"زمان یادگیری شما";
inline constexpr char16_t kCompletions[] = u"جلسات تمام‌شده";
inline constexpr char16_t kCourses[] = u"دوره‌های فعال";
inline constexpr char16_t kStreak[] = u"روزهای پیاپی";
inline constexpr char16_t kNoCourses[] = u"هنوز جلسه‌ای پخش نکرده‌اید.";
} // namespace stats_texts

using StatsEntry = AsyncEntry<StudentStats>;

// One figure card.
struct FigureCard {
    enum Tone { Blue, Green, DarkBlue, Amber };
    QString label;
    QString value;
    QString icon;
    Tone tone = Blue;
};
QList<FigureCard> figureCards(const StudentStats& stats);

// One column of the day chart: its height as a share of the chart (0.04 … 1).
struct ChartColumn {
    static constexpr double minHeight = 0.04;
    double height = minHeight;
    // No watch time that day: the grey stub.
    bool idle = true;
    // The day as sent, a line break, then the watch time.
    QString toolTip;
};
QList<ChartColumn> chartColumns(const QList<AnalyticsDay>& days);

// One course's bar: filled by its share of the busiest course (0 … 1).
struct BarRow {
    QString title;
    QString duration;
    QString detail;
    double fill = 0;
};
QList<BarRow> barRows(const QList<AnalyticsCourseRow>& rows);

// The statistics page: everything comes from one service call, loaded anew on
// every visit; the page only formats and draws.
class StatsPageModel : public EntryPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList figures READ figures NOTIFY statsChanged)
    Q_PROPERTY(QVariantList days READ days NOTIFY statsChanged)
    Q_PROPERTY(QVariantList courses READ courses NOTIFY statsChanged)
    Q_PROPERTY(QString noCoursesText READ noCoursesText CONSTANT)

public:
    enum Tone { Blue = FigureCard::Blue, Green = FigureCard::Green, DarkBlue = FigureCard::DarkBlue,
                Amber = FigureCard::Amber };
    Q_ENUM(Tone)

    explicit StatsPageModel(QObject* parent = nullptr);
    explicit StatsPageModel(Providers& providers, QObject* parent = nullptr);
    const StatsEntry& entry() const { return _entry; }
    QVariantList figures() const;
    QVariantList days() const;
    QVariantList courses() const;
    QString noCoursesText() const { return QString::fromUtf16(stats_texts::kNoCourses); }

signals:
    void statsChanged();

protected:
    AsyncEntryBase* entryFor(Providers& providers) override;

private:
    StatsEntry _entry;
};

} // namespace lms
