/*
 * Turns the backend's JSON auth answer into Session and User values and back again. Missing
 * tokens, user or user id raise FormatError, while the other fields fall back to their defaults.
 * The output of toJson can be read by fromJson, so a session can be stored as text and restored.
 */
#include "services/supabase/Session.h"

#include "core/errors/Errors.h"

#include <chrono>

namespace pellum::supabase {

namespace {

std::string requireText(const nlohmann::json& json, const char* key)
{
    // The checks run in this order because indexing a const JSON object with an absent key is
    // undefined.
    if (!json.is_object() || !json.contains(key) || !json[key].is_string())
        throw FormatError(std::string("Auth answer without text \"") + key + "\"");
    return json[key].get<std::string>();
}

std::int64_t nowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

User User::fromJson(const nlohmann::json& json)
{
    User user;
    user.id = requireText(json, "id");
    if (json.contains("email") && json["email"].is_string())
        user.email = json["email"].get<std::string>();
    user.raw = json;
    return user;
}

Session Session::fromJson(const nlohmann::json& json)
{
    Session session;
    session.accessToken = requireText(json, "access_token");
    session.refreshToken = requireText(json, "refresh_token");
    if (json.contains("token_type") && json["token_type"].is_string())
        session.tokenType = json["token_type"].get<std::string>();
    if (json.contains("expires_in") && json["expires_in"].is_number_integer())
        session.expiresIn = json["expires_in"].get<std::int64_t>();
    // An absolute expiry wins over the relative one, so a stored session keeps its original end.
    // With expires_in 3600 alone and a clock at 1000, expiresAt becomes 4600; with neither it
    // stays 0.
    if (json.contains("expires_at") && json["expires_at"].is_number_integer())
        session.expiresAt = json["expires_at"].get<std::int64_t>();
    else if (session.expiresIn > 0)
        session.expiresAt = nowSeconds() + session.expiresIn;
    if (!json.contains("user"))
        throw FormatError("Auth answer without \"user\"");
    session.user = User::fromJson(json["user"]);
    return session;
}

nlohmann::json Session::toJson() const
{
    // Writes user.raw rather than the parsed fields, so details User has no member for survive.
    return {{"access_token", accessToken}, {"refresh_token", refreshToken}, {"token_type", tokenType},
            {"expires_in", expiresIn},     {"expires_at", expiresAt},       {"user", user.raw}};
}

} // namespace pellum::supabase
