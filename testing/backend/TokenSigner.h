#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace pellum::backend {

//! \brief Access tokens: JWTs signed with HMAC-SHA256 under the server's secret.
class TokenSigner
{
public:
    explicit TokenSigner(std::string secret);

    std::string sign(const nlohmann::json& claims) const;
    //! The claims of a well-formed, correctly signed HS256 token, else none. Expiry is
    //! the caller's check.
    std::optional<nlohmann::json> verify(const std::string& token) const;

    //! \a bytes random bytes from the system's generator, as lower-case hex.
    static std::string randomHex(int bytes);
    //! A random version-4 UUID.
    static std::string uuid();
    //! A random decimal code of \a digits digits.
    static std::string randomDigits(int digits);

private:
    std::string m_secret;
};

} // namespace pellum::backend
