/*
 * Decodes the user object and the sign-in answer that may carry one, and exports the user as a map
 * for QML. Some members are checked but not stored, so a wrongly typed one still fails the decode.
 */
#include "models/user_account.h"

namespace lms {

UserAccount UserAccount::decode(const Json& j) {
    json::requireObject(j, "user");
    UserAccount u;
    u.id = json::requiredInt(j, "id");
    u.name = json::text(j, "name");
    u.phone = json::text(j, "phone");
    u.avatarUrl = json::optionalText(j, "avatar_url");
    // Checked for shape only.
    json::requiredText(j, "role");
    // The results are dropped on purpose; the calls matter for the exception they throw on a wrong
    // type.
    json::optionalText(j, "email");
    json::optionalText(j, "national_id");
    json::checkBool(j, "password_set");
    return u;
}

std::optional<UserAccount> UserAccount::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

// Keys match the Q_PROPERTY names, so QML reads the map and the gadget alike.
QVariantMap UserAccount::toVariantMap() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("phone"), phone},
            {QStringLiteral("avatarUrl"), avatarUrlText()}};
}

LoginResult LoginResult::decode(const Json& j) {
    json::requireObject(j, "sign-in answer");
    LoginResult r;
    r.token = json::text(j, "token");
    r.refreshToken = json::optionalText(j, "refresh_token");
    r.gateSecret = json::optionalText(j, "gate_secret");
    // A user object that is present but malformed fails the whole sign-in answer; without one,
    // user stays unset.
    if (const Json* user = json::optionalObject(j, "user"))
        r.user = UserAccount::decode(*user);
    json::checkBool(j, "password_set");
    json::checkBool(j, "password_required");
    json::checkBool(j, "password_setup_required");
    return r;
}

std::optional<LoginResult> LoginResult::fromJson(const Json& json, QString* error) {
    return decodeOrNothing([&] { return decode(json); }, error);
}

} // namespace lms
