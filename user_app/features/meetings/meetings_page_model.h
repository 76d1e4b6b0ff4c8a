#pragma once

#include "entry_page_model.h"
#include "providers.h"
#include "models/meeting_event.h"

#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

namespace meeting_texts {
inline constexpr char16_t kEmpty[] = u"جلسه‌ای برای شما زمان‌بندی نشده است.";
} // namespace meeting_texts

using MeetingListEntry = AsyncEntry<QList<MeetingEvent>>;

// The address a meeting's button may hand to the system: what
// checkedExternalAddress passes for a meeting (an http or https address with
// a host and no user part). Anything else (no scheme, file:, a custom scheme
// that would start another program, a look-alike "host@elsewhere") gives
// nothing and the button does nothing.
std::optional<QUrl> meetingLaunchUrl(const QString& address);

// The live meetings scheduled for the student, loaded anew on every visit; a
// meeting's button opens its address in the system's browser.
class MeetingsPageModel : public EntryPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList meetings READ meetings NOTIFY meetingsChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY meetingsChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    explicit MeetingsPageModel(QObject* parent = nullptr);
    explicit MeetingsPageModel(Providers& providers, QObject* parent = nullptr);
    const MeetingListEntry& entry() const { return _entry; }
    QVariantList meetings() const;
    bool empty() const { return _entry.hasValue() && _entry.value().isEmpty(); }
    QString emptyText() const { return QString::fromUtf16(meeting_texts::kEmpty); }

    // Opens the meeting's address; false when it is not one to open.
    Q_INVOKABLE bool join(int row);

signals:
    void meetingsChanged();

protected:
    AsyncEntryBase* entryFor(Providers& providers) override;

private:
    MeetingListEntry _entry;
    Providers* _providers = nullptr;
};

} // namespace lms
