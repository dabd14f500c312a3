#pragma once

#include "testing/backend/HttpError.h"
#include "testing/common/TokenSigner.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace SQLite {
class Database;
}

namespace pellum::backend {

using standin::TokenSigner;

struct AuthSettings
{
    std::string jwtSecret;
    std::int64_t accessTtlSeconds = 3600;
    std::int64_t refreshTtlSeconds = 30LL * 24 * 3600;
    std::int64_t codeTtlSeconds = 600;
    //! Shortest time between two codes for one address.
    std::int64_t codeIntervalSeconds = 60;
    int maxCodeAttempts = 5;
    //! Auth requests per client address and minute.
    int requestsPerMinute = 60;
};

//! \brief E-mail one-time codes, sessions with signed access tokens, rotating refresh
//! tokens and rate limits, answered in the shape of the hosted service.
class AuthEngine
{
public:
    AuthEngine(SQLite::Database& db, AuthSettings settings);

    //! Where new codes go (the console by default).
    void setCodeSink(std::function<void(const std::string& email, const std::string& code)> sink);

    nlohmann::json sendCode(const nlohmann::json& body);
    nlohmann::json verify(const nlohmann::json& body);
    nlohmann::json refresh(const nlohmann::json& body);
    nlohmann::json user(const Caller& caller);
    void logout(const std::string& accessToken);

    //! The caller of a request's "Authorization" header: a signed-in user, or nobody for
    //! none or the client key. Fails with 401/403 for a bad or expired token.
    Caller authenticate(const std::string& authorization, const std::string& anonKey);

    //! Counts one auth request from \a client; fails with 429 over the limit.
    void countRequest(const std::string& client);
    //! The last code sent to \a email, for tests.
    std::optional<std::string> codeFor(const std::string& email);

private:
    nlohmann::json issueSession(const std::string& userId, const std::string& sessionId);
    nlohmann::json userJson(const std::string& userId);

    //! The claims of \a token once its signature was checked; null for a bad token.
    const nlohmann::json* verifiedClaims(const std::string& token);

    //! Past this many tokens the checked ones are forgotten and checked again when used.
    static constexpr std::size_t kVerifiedKept = 256;

    SQLite::Database& m_db;
    AuthSettings m_settings;
    TokenSigner m_signer;
    //! The claims of tokens whose signature was checked, by token: a device sends the same
    //! token with every request until it refreshes, and checking the signature (a hash
    //! and two JSON reads) was a tenth of a record push. Expiry and session are still
    //! checked on every request.
    std::unordered_map<std::string, nlohmann::json> m_verified;
    std::function<void(const std::string&, const std::string&)> m_codeSink;
    std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> m_requests;
};

} // namespace pellum::backend
