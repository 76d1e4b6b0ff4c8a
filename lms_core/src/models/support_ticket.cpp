#include "models/support_ticket.h"

#include "text/bidi_isolate.h"

#include <QStringList>

namespace lms {

namespace {

// The fallback covers a missing member, null and any other non-text. An empty text is kept, so a
// status of "" stays "" and does not become "open".
QString textOr(const Json& j, std::string_view key, const QString& fallback) {
    const Json* v = json::member(j, key);
    return v && v->is_string() ? json::toQString(*v) : fallback;
}

std::optional<QString> textOrNone(const Json& j, std::string_view key) {
    const Json* v = json::member(j, key);
    return v && v->is_string() ? std::optional<QString>(json::toQString(*v)) : std::nullopt;
}

// Only a JSON true counts; 1 or "true" gives false.
bool isTrue(const Json& j, std::string_view key) {
    const Json* v = json::member(j, key);
    return v && v->is_boolean() && v->get<bool>();
}

} // namespace

SupportMessage SupportMessage::decode(const Json& j) {
    json::requireObject(j, "ticket message");
    SupportMessage m;
    m.id = json::plainInt(json::member(j, "id")).value_or(0);
    m.body = textOr(j, "body", QString());
    m.kind = textOr(j, "kind", QStringLiteral("text"));
    // Either sign is enough: a message of kind "voice" has a voice even when "has_voice" is
    // missing or false.
    m.hasVoice = isTrue(j, "has_voice") || m.kind == u"voice";
    // Stays unset when absent, which keeps an unknown duration apart from a duration of 0.
    const Json* duration = json::member(j, "voice_duration_ms");
    if (!json::isNone(duration))
        m.voiceDurationMs = json::plainInt(duration);
    m.isStaff = isTrue(j, "is_staff");
    m.userName = textOrNone(j, "user_name");
    const Json* createdAt = json::member(j, "created_at");
    if (!json::isNone(createdAt))
        m.createdAt = json::textForm(*createdAt);
    return m;
}

std::optional<SupportMessage> SupportMessage::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

// A body of only spaces counts as empty and gives the generic label; otherwise the body is shown
// untrimmed after the microphone sign.
QString SupportMessage::voiceFallbackText() const {
    if (body.trimmed().isEmpty())
        return QStringLiteral("🎤 پیام صوتی");
    return QStringLiteral("🎤 ") + body;
}

SupportTicket SupportTicket::decode(const Json& j) {
    json::requireObject(j, "ticket");
    SupportTicket t;
    t.id = json::plainInt(json::member(j, "id")).value_or(0);
    t.subject = withoutBidiControls(textOr(j, "subject", QString()));
    t.status = textOr(j, "status", QStringLiteral("open"));
    t.courseTitle = textOrNone(j, "course_title");
    t.preview = textOrNone(j, "preview");
    t.isUnread = isTrue(j, "is_unread");
    if (const Json* list = json::member(j, "messages"); list && list->is_array()) {
        t.messages.reserve(qsizetype(list->size()));
        for (const Json& m : *list) {
            if (m.is_object())
                t.messages.append(SupportMessage::decode(m));
        }
    }
    return t;
}

std::optional<SupportTicket> SupportTicket::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

// Refuses by exclusion, so a status unknown here still allows replies.
bool SupportTicket::canReply() const {
    return status != u"closed" && status != u"archived";
}

// Any status not listed, "open" included, gets the label for open. Keep the cases in step with
// statusColorOf, so that label and colour agree.
QString SupportTicket::statusLabelOf(const QString& status) {
    if (status == u"answered")
        return QStringLiteral("پاسخ\u200Cداده\u200Cشده");
    if (status == u"closed")
        return QStringLiteral("بسته\u200Cشده");
    if (status == u"archived")
        return QStringLiteral("بایگانی");
    return QStringLiteral("باز");
}

QColor SupportTicket::statusColorOf(const QString& status) {
    if (status == u"answered")
        return QColor(0x12, 0x94, 0xF2);
    if (status == u"closed")
        return QColor(0x6B, 0x72, 0x80);
    if (status == u"archived")
        return QColor(0x7C, 0x6F, 0x64);
    return QColor(0x22, 0xC5, 0x5E);
}

// Only the status label is unconditional; an empty title or preview is left out so that no
// separator stands beside a blank.
QString SupportTicket::cardSubtitle() const {
    QStringList parts;
    if (isUnread)
        parts.append(QStringLiteral("پیام جدید"));
    parts.append(statusLabel());
    if (courseTitle && !courseTitle->isEmpty())
        parts.append(*courseTitle);
    if (preview && !preview->isEmpty())
        parts.append(*preview);
    return parts.join(QStringLiteral(" · "));
}

qint64 unreadTicketCount(const Json& answer) {
    const Json* count = json::member(answer, "count");
    // A count sent as text, such as "7", gives 0.
    if (count == nullptr || !count->is_number())
        return 0;
    return json::plainInt(count).value_or(0);
}

} // namespace lms
