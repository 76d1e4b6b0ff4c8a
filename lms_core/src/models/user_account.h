#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/json_readers.h"

namespace lms {

// The signed-in student, as the service's user object describes them.
struct UserAccount {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString avatarUrl READ avatarUrlText)

public:
    qint64 id = 0;
    QString name;
    QString phone;
    std::optional<QString> avatarUrl;

    QString avatarUrlText() const { return avatarUrl.value_or(QString()); }
    // {id, name, phone, avatarUrl} for QML ("avatarUrl" is "" when absent).
    QVariantMap toVariantMap() const;

    // "id" must be a JSON integer (a text is refused) and "role" a text.
    static std::optional<UserAccount> fromJson(const Json& json, QString* error = nullptr);
    static UserAccount decode(const Json& json); // throws DecodeError

    friend bool operator==(const UserAccount&, const UserAccount&) = default;
};

// The answer of the one-time-code check.
struct LoginResult {
    QString token;
    std::optional<QString> refreshToken;
    std::optional<QString> gateSecret;
    std::optional<UserAccount> user;

    static std::optional<LoginResult> fromJson(const Json& json, QString* error = nullptr);
    static LoginResult decode(const Json& json); // throws DecodeError

    friend bool operator==(const LoginResult&, const LoginResult&) = default;
};

} // namespace lms
