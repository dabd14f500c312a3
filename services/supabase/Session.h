#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace pellum::supabase {

//! \brief The authentication user: its id (a UUID in text form) and e-mail address, with
//! the whole record as the backend sent it.
struct User
{
    std::string id;
    std::optional<std::string> email;
    nlohmann::json raw = nlohmann::json::object();

    //! Throws FormatError when \a json has no text "id".
    static User fromJson(const nlohmann::json& json);
};

//! \brief A signed-in session. The tokens are secrets: never log them.
struct Session
{
    std::string accessToken;
    std::string refreshToken;
    std::string tokenType = "bearer";
    //! Seconds since the Unix epoch.
    std::int64_t expiresAt = 0;
    std::int64_t expiresIn = 0;
    User user;

    //! Reads the token answer of the backend; throws FormatError when a field is missing.
    static Session fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};

} // namespace pellum::supabase
