#pragma once

#include "models/course.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include <array>

namespace lms {

// The browse filters shared by the catalog and the student's course list, in
// chip order. The values are what the shell state stores (0 = all).
enum class CourseBrowseFilter {
    all = 0,
    purchased = 1,
    notPurchased = 2,
    inProgress = 3,
    completed = 4,
};

// Filtering and searching of course lists. The catalog's order is the
// service's: nothing here sorts.
class CourseBrowse {
public:
    CourseBrowse() = delete;

    static QList<Course> apply(CourseBrowseFilter filter, const QList<Course>& courses, const QString& query);
    static bool matchesFilter(const Course& course, CourseBrowseFilter filter);
    static bool matchesQuery(const Course& course, const QString& query);
    // Digits to ASCII, trimmed, lower case, Arabic yeh/kaf to Persian, blanks collapsed.
    static QString normalize(QStringView text);
    // Everything a query may match, normalised.
    static QString searchText(const Course& course);

    static bool isInProgress(const Course& course);
    static bool isCompleted(const Course& course);

    // A stored shell value read back; anything unknown counts as all.
    static CourseBrowseFilter filterFrom(int value);
    static QString chipLabel(CourseBrowseFilter filter);
    // [{value, label}] for a filter chip bar.
    static QVariantList chipOptions(const QList<CourseBrowseFilter>& filters);
    // The empty-state text and icon of a filtered list that came out empty.
    static QString emptyText(CourseBrowseFilter filter, const QString& query);
    static QString emptyIcon(CourseBrowseFilter filter, const QString& query);
};

// A course list with each course's search text normalised once, so a
// keystroke only scans the prepared texts. The texts are prepared on demand:
// in slices while the list is idle (prepare), or all at once by the first
// query that needs them. Beside each text a bit set of its character pairs
// lets a query skip, without a scan, every text that lacks one of its pairs.
class BrowseIndex {
public:
    BrowseIndex() = default;
    explicit BrowseIndex(const QList<Course>& courses) : _courses(courses) {}

    const QList<Course>& courses() const { return _courses; }
    // Positions of the courses that pass, in list order.
    QList<qsizetype> apply(CourseBrowseFilter filter, const QString& query);
    // Prepares up to `count` more search texts; true when all are ready.
    bool prepare(qsizetype count);
    bool prepared() const { return _texts.size() == _courses.size(); }

    // The character pairs of a text, hashed into 1,024 bits.
    using Pairs = std::array<quint64, 16>;
    static Pairs pairsOf(QStringView text);

private:
    QList<Course> _courses;
    QStringList _texts;
    QList<Pairs> _pairs;
};

// Chapters, lessons and the hours rounded up (followed by `hoursSuffix`),
// those that apply, joined by " · ".
QString courseCountsLine(const Course& course, const QString& hoursSuffix);
// The catalog card's meta line: the counts, or the generic course text.
QString catalogMetaLine(const Course& course);

} // namespace lms
