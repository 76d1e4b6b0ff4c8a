/*
 * Feeds the meetings page from one auto-disposed entry and opens a chosen meeting outside the
 * program. Binding gives the entry a loader over the repository; the base model's dataChanged goes
 * on as meetingsChanged, and QML then reads the rows again. The row passed to join is an index
 * into the entry's current value, which meetings() lists in the same order.
 */
#include "meetings/meetings_page_model.h"

#include "api/lms_repository.h"
#include "device/external_address.h"
#include "text/bidi_isolate.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

namespace lms {

namespace {
Q_LOGGING_CATEGORY(lcLibrary, "lms.library")
} // namespace

std::optional<QUrl> meetingLaunchUrl(const QString& address) {
    const QString checked = checkedExternalAddress(ExternalAddressKind::Meeting, address);
    if (checked.isEmpty())
        return std::nullopt;
    // Strict parsing keeps QUrl from repairing the text into another address than the one just
    // checked.
    return QUrl(checked, QUrl::StrictMode);
}

MeetingsPageModel::MeetingsPageModel(QObject* parent)
    : EntryPageModel(parent), _entry(nullptr, MeetingListEntry::Lifetime::AutoDispose) {
    connect(this, &EntryPageModel::dataChanged, this, &MeetingsPageModel::meetingsChanged);
}

MeetingsPageModel::MeetingsPageModel(Providers& providers, QObject* parent) : MeetingsPageModel(parent) {
    bind(providers);
}

AsyncEntryBase* MeetingsPageModel::entryFor(Providers& providers) {
    // Kept for join, which refuses until this has run.
    _providers = &providers;
    LmsRepository* repository = providers.repositoryProvider();
    _entry.setLoader([repository] { return repository->studentMeetings(); });
    return &_entry;
}

QVariantList MeetingsPageModel::meetings() const {
    QVariantList out;
    // Still without a value the list is empty too, but empty() stays false, so a page that is
    // loading does not claim there are no meetings.
    if (!_entry.hasValue())
        return out;
    for (const MeetingEvent& m : _entry.value()) {
        const QString course = m.courseTitle.value_or(QString());
        // Direction controls could reorder what is drawn around them.
        out.append(QVariantMap{{QStringLiteral("title"), withoutBidiControls(m.title)},
                               {QStringLiteral("start"), m.startText()},
                               {QStringLiteral("courseTitle"), withoutBidiControls(course)},
                               {QStringLiteral("hasCourse"), m.courseTitle.has_value() && !course.isEmpty()},
                               {QStringLiteral("description"), m.description}});
    }
    return out;
}

bool MeetingsPageModel::join(int row) {
    // A reload may have shortened the list since the row was drawn: with 3 meetings, rows 0 to 2
    // pass.
    if (!_providers || !_entry.hasValue() || row < 0 || row >= _entry.value().size())
        return false;
    const QString& address = _entry.value().at(row).meetingUrl;
    const std::optional<QUrl> url = meetingLaunchUrl(address);
    if (!url) {
        qCWarning(lcLibrary) << "meeting address not opened (not an http or https address)";
        return false;
    }
    _providers->openUrl(url->toString(QUrl::FullyEncoded));
    return true;
}

} // namespace lms
