#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace pellum::standin {

//! The backend stand-in's token secret when it is given none; the homeserver stand-in
//! checks tokens with it by default too.
inline constexpr const char* kDevelopmentJwtSecret = "pellum-local-development-secret";

//! \brief Access tokens: JWTs signed with HMAC-SHA256 under the server's secret.
class TokenSigner
{
public:
    explicit TokenSigner(std::string secret);

    std::string sign(const nlohmann::json& claims) const;
    //! The claims of a well-formed, correctly signed HS256 token, else none. Expiry is
    //! the caller's check.
    std::optional<nlohmann::json> verify(const std::string& token) const;

    //! Whether \a claims carry an integer "exp" that is still ahead of \a nowSeconds.
    static bool unexpired(const nlohmann::json& claims, std::int64_t nowSeconds);
    //! SHA-256 of \a text as lower-case hex: what is kept of a secret that is only ever compared.
    static std::string sha256Hex(const std::string& text);

    //! \a bytes random bytes from the system's generator, as lower-case hex.
    static std::string randomHex(int bytes);
    //! A random version-4 UUID.
    static std::string uuid();
    //! A random decimal code of \a digits digits.
    static std::string randomDigits(int digits);

private:
    std::string m_secret;
};

} // namespace pellum::standin
