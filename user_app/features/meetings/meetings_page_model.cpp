#include "meetings/meetings_page_model.h"

#include "api/lms_repository.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

namespace lms {

namespace {
Q_LOGGING_CATEGORY(lcLibrary, "lms.library")
} // namespace

std::optional<QUrl> meetingLaunchUrl(const QString& address) {
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    // QUrl keeps schemes in lower case.
    if (url.scheme() != u"https" && url.scheme() != u"http")
        return std::nullopt;
    return url;
}

MeetingsPageModel::MeetingsPageModel(QObject* parent)
    : QObject(parent), _entry(nullptr, MeetingListEntry::Lifetime::AutoDispose) {
    connect(&_entry, &AsyncEntryBase::valueChanged, this, &MeetingsPageModel::meetingsChanged);
}

MeetingsPageModel::MeetingsPageModel(Providers& providers, QObject* parent) : MeetingsPageModel(parent) {
    bind(providers);
}

MeetingsPageModel::~MeetingsPageModel() {
    _entry.unwatch();
}

void MeetingsPageModel::classBegin() {
    if (Providers* providers = Providers::of(this))
        bind(*providers);
}

void MeetingsPageModel::bind(Providers& providers) {
    if (_providers)
        return;
    _providers = &providers;
    QPointer<LmsRepository> repository = providers.repositoryProvider();
    _entry.setLoader([repository]() -> QCoro::Task<QList<MeetingEvent>> {
        if (!repository)
            throw std::runtime_error("No repository");
        const QList<MeetingEvent> meetings = co_await repository->studentMeetings();
        co_return meetings;
    });
    _entry.watch();
}

QVariantList MeetingsPageModel::meetings() const {
    QVariantList out;
    if (!_entry.hasValue())
        return out;
    for (const MeetingEvent& m : _entry.value()) {
        const QString course = m.courseTitle.value_or(QString());
        out.append(QVariantMap{{QStringLiteral("title"), m.title},
                               {QStringLiteral("start"), m.startText()},
                               {QStringLiteral("courseTitle"), course},
                               {QStringLiteral("hasCourse"), m.courseTitle.has_value() && !course.isEmpty()},
                               {QStringLiteral("description"), m.description}});
    }
    return out;
}

bool MeetingsPageModel::join(int row) {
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
