#include "models/user_account.h"

#include "api/failure.h"

namespace lms {

namespace {

using Json = nlohmann::ordered_json;

std::optional<QString> optionalText(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw Failure(QStringLiteral("User field \"%1\" is not a text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

UserAccount UserAccount::fromJson(const Json& json) {
    if (!json.is_object())
        throw Failure(QStringLiteral("User is not an object"));
    const auto id = json.find("id");
    if (id == json.end() || !id->is_number_integer())
        throw Failure(QStringLiteral("User field \"id\" is not an integer"));
    const auto role = json.find("role");
    if (role == json.end() || !role->is_string())
        throw Failure(QStringLiteral("User field \"role\" is not a text"));
    optionalText(json, "email");
    optionalText(json, "national_id");
    const auto passwordSet = json.find("password_set");
    if (passwordSet != json.end() && !passwordSet->is_null() && !passwordSet->is_boolean())
        throw Failure(QStringLiteral("User field \"password_set\" is not a boolean"));

    UserAccount user;
    user.id = id->get<qint64>();
    user.name = optionalText(json, "name").value_or(QString());
    user.phone = optionalText(json, "phone").value_or(QString());
    user.avatarUrl = optionalText(json, "avatar_url");
    return user;
}

QVariantMap UserAccount::toVariantMap() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("phone"), phone},
            {QStringLiteral("avatarUrl"), avatarUrl.value_or(QString())}};
}

} // namespace lms
