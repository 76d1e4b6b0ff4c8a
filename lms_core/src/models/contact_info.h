#pragma once

#include <QString>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// How to reach the support staff.
struct ContactInfo {
    std::optional<QString> telegramId;
    std::optional<QString> telegramUrl;
    std::optional<QString> whatsappPhone;
    std::optional<QString> whatsappUrl;
    std::optional<QString> phone;
    std::optional<QString> blurb;

    bool hasTelegram() const;
    bool hasWhatsapp() const;
    bool hasPhone() const;

    // Button labels.
    QString telegramLabel() const;
    QString whatsappLabel() const;
    QString phoneLabel() const;

    // Addresses handed to the system; "" means there is nothing to open.
    QString telegramAddress() const;
    QString whatsappAddress() const;
    QString phoneAddress() const;

    static std::optional<ContactInfo> fromJson(const Json& json, QString* error = nullptr);
    static ContactInfo decode(const Json& json); // throws DecodeError
    friend bool operator==(const ContactInfo&, const ContactInfo&) = default;
};

} // namespace lms
