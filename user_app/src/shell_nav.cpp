/*
 * Maps between the shell's navigation positions, their route paths and their labels. A position is
 * an index into one table of rows, and a second table turns a path back into a position by its
 * prefix. The free functions do the lookups, and ShellNav offers the list and the navigation to
 * QML, using the container's router.
 */
#include "shell_nav.h"

#include "app_router.h"
#include "providers.h"

namespace lms {

namespace {

struct NavRow {
    const char* icon;
    const char16_t* label;
    const char* target;
};

// The order is a contract: kPrefixes and kSupportPosition refer to rows by index, so moving a row
// means updating them too. Too few rows would still compile and leave null pointers at the end.
const NavRow kRows[kDestinationCount] = {
    {"storefront", u"فهرست دوره‌ها", "/catalog"},
    {"library_books", u"دوره‌های من", "/library"},
    {"receipt_long", u"پرداخت‌ها و صورت‌حساب", "/payments"},
    {"bookmark", u"نشان‌ها", "/bookmarks"},
    {"sticky_note_2", u"یادداشت‌ها", "/notes"},
    {"video_call", u"جلسات آنلاین", "/meetings"},
    {"support_agent", u"پشتیبانی", "/support"},
    {"insert_chart", u"عملکرد من", "/stats"},
    {"settings", u"تنظیمات", "/settings"},
};

// Prefix rules shared by the index and the breadcrumb, in order.
struct PrefixRule {
    const char* prefix;
    int position;
};
// The first row has no rule because position 0 is the fallback. No prefix here begins another, so
// the order does not matter yet; an overlapping pair would need the longer one first.
const PrefixRule kPrefixes[] = {
    {"/library", 1},  {"/payments", 2}, {"/bookmarks", 3}, {"/notes", 4},
    {"/meetings", 5}, {"/support", 6},  {"/stats", 7},     {"/settings", 8},
};

} // namespace

QList<StudentDestination> studentDestinations(bool hasUnreadTickets) {
    QList<StudentDestination> list;
    list.reserve(kDestinationCount);
    for (int i = 0; i < kDestinationCount; ++i) {
        const NavRow& row = kRows[i];
        StudentDestination d;
        d.icon = QLatin1String(row.icon);
        d.selectedIcon = QLatin1String(row.icon);
        d.label = QString::fromUtf16(row.label);
        d.target = QLatin1String(row.target);
        // Only the support row can carry the badge.
        d.badge = i == kSupportPosition && hasUnreadTickets;
        list.append(d);
    }
    return list;
}

// "/meetings/12" gives 5; "/catalog", "/courses/12" and unknown paths give 0.
int studentIndexFor(const QString& path) {
    for (const PrefixRule& rule : kPrefixes) {
        if (path.startsWith(QLatin1String(rule.prefix)))
            return rule.position;
    }
    return 0;
}

QString studentCrumbFor(const QString& path) {
    for (const PrefixRule& rule : kPrefixes) {
        if (path.startsWith(QLatin1String(rule.prefix)))
            return QString::fromUtf16(kRows[rule.position].label);
    }
    // A course page selects the first row in the menu but has a breadcrumb of its own. The
    // trailing slash is required: plain "/courses" gets the first row's label.
    if (path.startsWith(QLatin1String("/courses/")))
        return QStringLiteral("جزئیات دوره");
    return QString::fromUtf16(kRows[0].label);
}

QString studentTargetFor(int position) {
    // An out-of-range position such as -1 leads to "/catalog" instead of reading outside the
    // table.
    if (position < 0 || position >= kDestinationCount)
        position = 0;
    return QLatin1String(kRows[position].target);
}

void goStudentDestination(AppRouter& router, int position) {
    router.go(studentTargetFor(position));
}

QVariantList ShellNav::destinations(bool hasUnreadTickets) const {
    QVariantList out;
    for (const StudentDestination& d : studentDestinations(hasUnreadTickets)) {
        // The key names are what QML reads, so renaming one means changing the QML that uses it.
        out.append(QVariantMap{{QStringLiteral("icon"), d.icon},
                               {QStringLiteral("selectedIcon"), d.selectedIcon},
                               {QStringLiteral("label"), d.label},
                               {QStringLiteral("target"), d.target},
                               {QStringLiteral("badge"), d.badge}});
    }
    return out;
}

ShellNav* ShellNav::create(QQmlEngine*, QJSEngine* engine) {
    // Needs an attached engine. The QML engine owns the returned singleton, while the router stays
    // owned by the container.
    return new ShellNav(Providers::require(engine).userRouterProvider());
}

void ShellNav::go(int position) const {
    if (_router)
        goStudentDestination(*_router, position);
}

} // namespace lms
