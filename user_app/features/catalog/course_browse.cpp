/*
 * Decides which courses pass a browse filter and a search query, and builds the texts shown with
 * such a list. Query and course text go through the same normalisation, after which a search is a
 * plain substring test. CourseBrowse builds a course's text anew for each query, while BrowseIndex
 * keeps the texts and rules out many of them by their pair bits before scanning. Both use the same
 * filter and text functions and keep the list's order.
 */
#include "catalog/course_browse.h"

#include "text/ascii_digits.h"

#include <QVariantMap>

#include <algorithm>

namespace lms {

namespace {

// Blank parts are left out; the others are added untrimmed, since normalize() collapses the white
// space later.
void addPart(QStringList& parts, const QString& text) {
    if (!text.trimmed().isEmpty())
        parts << text;
}

bool finished(const Course& c) {
    // Without the lessonCount test a course with no lessons would count as finished, as 0 >= 0
    // holds. With 3 of 3 lessons done it is finished even at 90 percent.
    return c.lessonCount >= 1 && (c.progressPercent >= 100 || c.completedLessonCount >= c.lessonCount);
}

} // namespace

QString CourseBrowse::normalize(QStringView text) {
    QString s = AsciiDigits::convert(text).toLower();
    // Each replacement swaps one UTF-16 unit for another, so the string can be edited in place.
    for (QChar& ch : s) {
        if (ch == QChar(0x064A))
            ch = QChar(0x06CC);
        else if (ch == QChar(0x0643))
            ch = QChar(0x06A9);
    }
    // Trims and turns every run of white space into one blank.
    return s.simplified();
}

QString CourseBrowse::searchText(const Course& course) {
    QStringList parts;
    addPart(parts, course.title);
    addPart(parts, course.description);
    if (course.continueLessonTitle)
        addPart(parts, *course.continueLessonTitle);
    addPart(parts, course.searchIndex);
    for (const Fasl& f : course.fasls) {
        addPart(parts, f.title);
        addPart(parts, f.description);
        for (const Lesson& l : f.lessons) {
            addPart(parts, l.title);
            addPart(parts, l.description);
        }
    }
    // Joined with blanks, so a query may match across two parts: title "Qt Basics" and description
    // "For beginners" are found by "basics for".
    return normalize(parts.join(u' '));
}

bool CourseBrowse::isCompleted(const Course& course) {
    return finished(course);
}

bool CourseBrowse::isInProgress(const Course& course) {
    // Tested first, so a finished course that still has a resume position is not listed as in
    // progress.
    if (finished(course))
        return false;
    // A resume position of 4 seconds does not count as a start, 5 does; below that the progress
    // decides.
    if (course.continueLessonId && course.continuePositionSeconds > 4)
        return true;
    return course.progressPercent > 0 && course.progressPercent < 100;
}

bool CourseBrowse::matchesFilter(const Course& course, CourseBrowseFilter filter) {
    switch (filter) {
    case CourseBrowseFilter::all:
        return true;
    case CourseBrowseFilter::purchased:
        return course.hasPurchase;
    case CourseBrowseFilter::notPurchased:
        return !course.hasPurchase;
    case CourseBrowseFilter::inProgress:
        return isInProgress(course);
    case CourseBrowseFilter::completed:
        return isCompleted(course);
    }
    // Reached by a value outside the enumerators, which then filters nothing.
    return true;
}

bool CourseBrowse::matchesQuery(const Course& course, const QString& query) {
    const QString q = normalize(query);
    return q.isEmpty() || searchText(course).contains(q);
}

QList<Course> CourseBrowse::apply(CourseBrowseFilter filter, const QList<Course>& courses,
                                  const QString& query) {
    // Normalised once for the whole list. In the loop the filter comes first, so a search text is
    // built just for courses that pass it.
    const QString q = normalize(query);
    QList<Course> out;
    for (const Course& c : courses)
        if (matchesFilter(c, filter) && (q.isEmpty() || searchText(c).contains(q)))
            out << c;
    return out;
}

CourseBrowseFilter CourseBrowse::filterFrom(int value) {
    // Relies on the enumerators being contiguous from `all` to `completed`: -1 and 5 both become
    // `all`. A filter added after `completed` needs this bound moved.
    if (value < int(CourseBrowseFilter::all) || value > int(CourseBrowseFilter::completed))
        return CourseBrowseFilter::all;
    return CourseBrowseFilter(value);
}

QString CourseBrowse::chipLabel(CourseBrowseFilter filter) {
    switch (filter) {
    case CourseBrowseFilter::all:
        return QStringLiteral("همه");
    case CourseBrowseFilter::purchased:
        return QStringLiteral("خریده‌ام");
    case CourseBrowseFilter::notPurchased:
        return QStringLiteral("نخریده‌ام");
    case CourseBrowseFilter::inProgress:
        return QStringLiteral("در حال یادگیری");
    case CourseBrowseFilter::completed:
        return QStringLiteral("تکمیل‌شده");
    }
    return QString();
}

QVariantList CourseBrowse::chipOptions(const QList<CourseBrowseFilter>& filters) {
    QVariantList out;
    for (CourseBrowseFilter f : filters)
        out << QVariantMap{{QStringLiteral("value"), int(f)}, {QStringLiteral("label"), chipLabel(f)}};
    return out;
}

QString CourseBrowse::emptyText(CourseBrowseFilter filter, const QString& query) {
    // A blank query counts as none, as in normalize(); the "no courses yet" sentence is kept for a
    // list with neither filter nor query.
    if (!query.trimmed().isEmpty() || filter != CourseBrowseFilter::all)
        return QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد.");
    return QStringLiteral("هنوز دوره‌ای وجود ندارد.");
}

QString CourseBrowse::emptyIcon(CourseBrowseFilter filter, const QString& query) {
    if (!query.trimmed().isEmpty() || filter != CourseBrowseFilter::all)
        return QStringLiteral("search_off");
    return QStringLiteral("menu_book");
}

namespace {

// Which of the 1,024 bits a pair of UTF-16 units sets: the top bits of a
// multiplicative hash, which mix both units.
int pairBit(char16_t first, char16_t second) {
    // The units occupy separate bits, so "ab" (0x610062) and "ba" (0x620061) give different keys.
    const quint64 key = (quint64(first) << 16) | second;
    // The product wraps at 64 bits, and the shift leaves its top ten, a number from 0 to 1023.
    return int((key * 0x9E3779B97F4A7C15ull) >> 54);
}

} // namespace

// A text shorter than two units sets no bits, so a one-letter query rules out no text here.
BrowseIndex::Pairs BrowseIndex::pairsOf(QStringView text) {
    Pairs bits{};
    for (qsizetype i = 1; i < text.size(); ++i) {
        const int bit = pairBit(text[i - 1].unicode(), text[i].unicode());
        // The upper part picks the word, the low six bits the place in it: bit 130 is bit 2 of
        // word 2.
        bits[bit >> 6] |= quint64(1) << (bit & 63);
    }
    return bits;
}

bool BrowseIndex::prepare(qsizetype count) {
    // Continues where the last slice ended. With 10 courses and 4 texts ready, a count of 3
    // prepares positions 4 to 6 and returns false; 3 more finish the list. Texts and pairs grow
    // together, so one position serves all three lists.
    const qsizetype end = std::min(_courses.size(), _texts.size() + count);
    _texts.reserve(_courses.size());
    _pairs.reserve(_courses.size());
    for (qsizetype i = _texts.size(); i < end; ++i) {
        _texts << CourseBrowse::searchText(_courses.at(i));
        _pairs << pairsOf(_texts.last());
    }
    return prepared();
}

QList<qsizetype> BrowseIndex::apply(CourseBrowseFilter filter, const QString& query) {
    const QString q = CourseBrowse::normalize(query);
    if (!q.isEmpty())
        prepare(_courses.size());
    // A text holds the query only if it holds every pair of the query's units.
    const Pairs wanted = pairsOf(q);
    const auto mayHold = [&](const Pairs& have) {
        for (size_t w = 0; w < wanted.size(); ++w)
            if (wanted[w] & ~have[w])
                return false;
        return true;
    };
    QList<qsizetype> out;
    for (qsizetype i = 0; i < _courses.size(); ++i) {
        if (!CourseBrowse::matchesFilter(_courses.at(i), filter))
            continue;
        // The empty test must stay first: without a query the pairs and texts may not be prepared,
        // and at(i) would be out of range.
        if (q.isEmpty() || (mayHold(_pairs.at(i)) && _texts.at(i).contains(q)))
            out << i;
    }
    return out;
}

QString courseCountsLine(const Course& course, const QString& hoursSuffix) {
    QStringList parts;
    if (course.faslCount > 0)
        parts << QString::number(course.faslCount) + QStringLiteral(" فصل");
    if (course.lessonCount > 0)
        parts << QString::number(course.lessonCount) + QStringLiteral(" جلسه");
    // Under a minute no hours are shown; beyond that they round up: 60 and 3600 seconds give 1,
    // 3601 gives 2.
    if (course.durationSeconds > 59)
        parts << QString::number((course.durationSeconds + 3599) / 3600) + hoursSuffix;
    return parts.join(QStringLiteral(" · "));
}

QString catalogMetaLine(const Course& course) {
    const QString line = courseCountsLine(course, QStringLiteral(" ساعت آموزشی"));
    // The line is empty when the course has no chapters, no lessons and less than a minute of
    // content.
    return line.isEmpty() ? QStringLiteral("دوره آموزشی Varnel") : line;
}

} // namespace lms
