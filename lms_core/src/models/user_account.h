#pragma once

#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>

namespace lms {

// The signed-in student, decoded from the service's user object.
struct UserAccount {
    qint64 id = 0;
    QString name;
    QString phone;
    std::optional<QString> avatarUrl;

    // Throws lms::Failure when a member has the wrong JSON type ("id" must be
    // a JSON integer; "role" must be a text; "email", "national_id" texts and
    // "password_set" a boolean when present).
    static UserAccount fromJson(const nlohmann::ordered_json& json);
    // {id, name, phone, avatarUrl} for QML ("avatarUrl" is "" when absent).
    QVariantMap toVariantMap() const;

    bool operator==(const UserAccount&) const = default;
};

} // namespace lms
