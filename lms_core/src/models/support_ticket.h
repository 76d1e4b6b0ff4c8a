#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// One message of a ticket thread: text, a voice recording, or both.
struct SupportMessage {
    qint64 id = 0;
    QString body;
    QString kind;
    bool hasVoice = false;
    std::optional<qint64> voiceDurationMs;
    bool isStaff = false;
    std::optional<QString> userName;
    std::optional<QString> createdAt;

    // The text shown for a voice message where no player is shown.
    QString voiceFallbackText() const;

    // Never fails on a member's value: malformed members take their defaults.
    static std::optional<SupportMessage> fromJson(const Json& json, QString* error = nullptr);
    static SupportMessage decode(const Json& json); // throws DecodeError only for a non-object
    friend bool operator==(const SupportMessage&, const SupportMessage&) = default;
};

// A support ticket with its thread.
struct SupportTicket {
    qint64 id = 0;
    QString subject;
    QString status;
    std::optional<QString> courseTitle;
    std::optional<QString> preview;
    bool isUnread = false;
    QList<SupportMessage> messages;

    // Closed and archived tickets take no replies.
    bool canReply() const;
    QString statusLabel() const { return statusLabelOf(status); }
    QColor statusColor() const { return statusColorOf(status); }
    // "پیام جدید", status, course title and preview, joined by " · ".
    QString cardSubtitle() const;

    static QString statusLabelOf(const QString& status);
    static QColor statusColorOf(const QString& status);

    // Never fails on a member's value: malformed members take their defaults.
    static std::optional<SupportTicket> fromJson(const Json& json, QString* error = nullptr);
    static SupportTicket decode(const Json& json); // throws DecodeError only for a non-object
    friend bool operator==(const SupportTicket&, const SupportTicket&) = default;
};

// The "count" of the unread-tickets answer: an integer, or a number cut to
// one; 0 when absent, of another type or beyond 64 bits.
qint64 unreadTicketCount(const Json& answer);

} // namespace lms
