/*
 * Signs users in with one-time email codes and keeps their sessions in SQLite. sendCode stores a
 * code, verify trades it for a session, and refresh swaps a refresh token for a new pair; both get
 * their answer from issueSession. authenticate turns a bearer token into a Caller, and logout ends
 * the session. A token counts only while its auth_sessions row exists, so deleting that row ends
 * access at once. No method takes a lock, though m_requests and m_verified change in place, so
 * calls on one engine must not overlap.
 */
#include "testing/backend/AuthEngine.h"

#include "testing/backend/StatementCache.h"
#include "testing/backend/TimeText.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace pellum::backend {

using nlohmann::json;

namespace {

// Whole seconds, rounded down; the expiry columns and the iat and exp claims use this unit.
std::int64_t nowSeconds()
{
    return timetext::nowMicros() / 1000000;
}

[[noreturn]] void fail(int status, const std::string& code, const std::string& message)
{
    throw HttpError(status, code, message);
}

std::string normalisedEmail(const json& body)
{
    if (!body.is_object() || !body.contains("email") || !body["email"].is_string())
        fail(400, "validation_failed", "An email address is required");
    std::string email = body["email"].get<std::string>();
    // A blank-only address becomes empty here: npos as a length erases everything, and npos + 1
    // wraps to 0 in the next line. It is then refused because it has no @.
    email.erase(0, email.find_first_not_of(" \t\r\n"));
    email.erase(email.find_last_not_of(" \t\r\n") + 1);
    // Lower case makes one account of all spellings of an address; codes and users are looked up
    // by this form.
    std::transform(email.begin(), email.end(), email.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto at = email.find('@');
    // The order matters: back() is reached only after an @ was found, so the string is not empty.
    // The dot is searched from the @ onwards, so one before it does not count.
    if (at == std::string::npos || at == 0 || email.find('.', at) == std::string::npos || email.back() == '.'
        || email.find_first_of(" \t,;<>()[]\\\"") != std::string::npos || email.size() > 254)
        fail(400, "email_address_invalid", "Unable to validate email address: invalid format");
    return email;
}

// Answers 400 because the request is at fault; textClaim() answers 401 for the same gap in a
// token.
std::string textField(const json& body, const char* key)
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_string())
        fail(400, "validation_failed", std::string("Missing ") + key);
    return body[key].get<std::string>();
}

//! The text claim \a key of a correctly signed token; a token whose claim is missing or
//! of another type is a bad token, whoever signed it.
std::string textClaim(const json& claims, const char* key)
{
    const auto it = claims.find(key);
    if (it == claims.end() || !it->is_string())
        fail(401, "bad_jwt", std::string("invalid JWT: the claim ") + key + " must be text");
    return it->get<std::string>();
}

} // namespace

// settings is moved from, so the signer reads the secret from m_settings. That needs m_settings to
// be declared before m_signer, since members are set up in the order of declaration.
AuthEngine::AuthEngine(SQLite::Database& db, AuthSettings settings)
    : m_db(db), m_settings(std::move(settings)), m_signer(m_settings.jwtSecret)
{
    m_codeSink = [](const std::string& email, const std::string& code) {
        std::cout << "pellum-backend: one-time code for " << email << ": " << code << std::endl;
    };
}

// The sink must hold a callable: sendCode calls it without a test, and an empty std::function
// throws std::bad_function_call.
void AuthEngine::setCodeSink(std::function<void(const std::string&, const std::string&)> sink)
{
    m_codeSink = std::move(sink);
}

void AuthEngine::countRequest(const std::string& client)
{
    using clock = std::chrono::steady_clock;
    auto& times = m_requests[client];
    const auto now = clock::now();
    // A sliding window for each client, oldest time first. With a limit of 3 and requests at 0, 10
    // and 20 seconds, one at 30 is refused; at 61 the first has dropped out and the request is
    // accepted. A refused request is not added, so it does not lengthen the wait.
    while (!times.empty() && now - times.front() > std::chrono::minutes(1))
        times.pop_front();
    if (static_cast<int>(times.size()) >= m_settings.requestsPerMinute)
        fail(429, "over_request_rate_limit", "Request rate limit reached");
    times.push_back(now);
}

json AuthEngine::sendCode(const json& body)
{
    // Also proves that body is an object, which the lookups below rely on.
    const std::string email = normalisedEmail(body);
    // Only a literal false turns sign-up off; a missing field, null or another type leaves it on.
    const bool createUser = !body.contains("create_user") || body["create_user"] != false;
    SQLite::Statement known(m_db, "SELECT 1 FROM auth_users WHERE email = ?");
    known.bind(1, email);
    if (!known.executeStep() && !createUser)
        fail(422, "otp_disabled", "Signups not allowed for otp");

    SQLite::Statement last(m_db, "SELECT sent_at FROM auth_codes WHERE email = ?");
    last.bind(1, email);
    const std::int64_t now = nowSeconds();
    if (last.executeStep()) {
        // Sent at 1000 with an interval of 60, a request at 1045 has 15 seconds to wait; at 1060
        // the wait is 0 and a new code goes out.
        const std::int64_t wait = last.getColumn(0).getInt64() + m_settings.codeIntervalSeconds - now;
        if (wait > 0)
            fail(429, "over_email_send_rate_limit",
                 "For security purposes, you can only request this after " + std::to_string(wait) + " seconds.");
    }
    const std::string code = TokenSigner::randomDigits(6);
    // Replacing relies on email being unique in auth_codes: the new code then ends the old one and
    // sets the attempts back to 0.
    SQLite::Statement put(m_db, "INSERT OR REPLACE INTO auth_codes (email, code, expires_at, attempts, sent_at) "
                                "VALUES (?, ?, ?, 0, ?)");
    put.bind(1, email);
    put.bind(2, code);
    put.bind(3, static_cast<std::int64_t>(now + m_settings.codeTtlSeconds));
    put.bind(4, static_cast<std::int64_t>(now));
    put.exec();
    m_codeSink(email, code);
    return json::object();
}

json AuthEngine::verify(const json& body)
{
    const std::string email = normalisedEmail(body);
    // A missing type means email, while one that is not text becomes "" and is refused below.
    const auto typeField = body.find("type");
    const std::string type = typeField == body.end() ? std::string("email")
                             : typeField->is_string() ? typeField->get<std::string>()
                                                      : std::string();
    if (type != "email" && type != "magiclink" && type != "signup")
        fail(400, "validation_failed", "Unsupported verification type");
    const std::string token = textField(body, "token");

    // Covers the code, the account and the session together: a throw before commit() rolls all of
    // it back, so the code is not used up by a failed sign-in.
    SQLite::Transaction transaction(m_db);
    SQLite::Statement q(m_db, "SELECT code, expires_at, attempts FROM auth_codes WHERE email = ?");
    q.bind(1, email);
    const bool found = q.executeStep();
    // With a limit of 5, five wrong tries bring attempts to 5, and from then on even the right
    // code is refused. The columns are read only when a row was found.
    const bool fresh = found && q.getColumn(1).getInt64() > nowSeconds()
        && q.getColumn(2).getInt() < m_settings.maxCodeAttempts;
    if (!found || !fresh || q.getColumn(0).getString() != token) {
        if (found) {
            SQLite::Statement count(m_db, "UPDATE auth_codes SET attempts = attempts + 1 WHERE email = ?");
            count.bind(1, email);
            count.exec();
        }
        // Committed before the throw, because a rollback would undo the counted attempt. An
        // unknown address, an old code and a wrong code get the same answer.
        transaction.commit();
        fail(403, "otp_expired", "Token has expired or is invalid");
    }
    // Makes the code work once. Its sent_at goes with it, so the waiting time in sendCode does not
    // apply to the next request.
    SQLite::Statement used(m_db, "DELETE FROM auth_codes WHERE email = ?");
    used.bind(1, email);
    used.exec();

    std::string userId;
    SQLite::Statement existing(m_db, "SELECT id FROM auth_users WHERE email = ?");
    existing.bind(1, email);
    // The account is created at the first successful check and not when the code is sent, so an
    // unconfirmed address leaves no user behind.
    if (existing.executeStep()) {
        userId = existing.getColumn(0).getString();
    } else {
        userId = TokenSigner::uuid();
        SQLite::Statement create(m_db, "INSERT INTO auth_users (id, email, email_confirmed_at, created_at) VALUES (?, ?, ?, ?)");
        create.bind(1, userId);
        create.bind(2, email);
        create.bind(3, timetext::now());
        create.bind(4, timetext::now());
        create.exec();
        // A new account gets its profile row at once. Name and username stay empty until
        // the user completes the profile; the client only ever updates this row.
        SQLite::Statement profile(m_db, "INSERT OR IGNORE INTO users (uid, email, created_at) VALUES (?, ?, ?)");
        profile.bind(1, userId);
        profile.bind(2, email);
        profile.bind(3, timetext::now());
        profile.exec();
    }
    const std::string sessionId = TokenSigner::uuid();
    // Has to be stored along with the tokens, since authenticate and refresh both look for this
    // row.
    SQLite::Statement session(m_db, "INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)");
    session.bind(1, sessionId);
    session.bind(2, userId);
    session.bind(3, timetext::now());
    session.exec();
    json answer = issueSession(userId, sessionId);
    transaction.commit();
    return answer;
}

json AuthEngine::refresh(const json& body)
{
    const std::string token = textField(body, "refresh_token");
    SQLite::Transaction transaction(m_db);
    SQLite::Statement q(m_db, "SELECT session_id, user_id, expires_at, revoked FROM auth_refresh_tokens WHERE token = ?");
    q.bind(1, token);
    // An unknown token and an expired one get the same answer; a token expiring in this very
    // second counts as expired.
    if (!q.executeStep() || q.getColumn(2).getInt64() <= nowSeconds())
        fail(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    const std::string sessionId = q.getColumn(0).getString();
    const std::string userId = q.getColumn(1).getString();
    // Tested before the revoked flag, so tokens of an ended session are reported as not found and
    // not as already used.
    SQLite::Statement live(m_db, "SELECT 1 FROM auth_sessions WHERE id = ?");
    live.bind(1, sessionId);
    if (!live.executeStep())
        fail(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    if (q.getColumn(3).getInt() != 0) {
        // A used token coming back means it leaked: end the whole session.
        SQLite::Statement end(m_db, "DELETE FROM auth_sessions WHERE id = ?");
        end.bind(1, sessionId);
        end.exec();
        SQLite::Statement revoke(m_db, "UPDATE auth_refresh_tokens SET revoked = 1 WHERE session_id = ?");
        revoke.bind(1, sessionId);
        revoke.exec();
        // Committed before the throw, or the rollback would bring the session back.
        transaction.commit();
        fail(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    // The old token is marked and not deleted, so its return can be recognised. If A was swapped
    // for B and A comes back, the session ends and B is revoked too.
    SQLite::Statement rotate(m_db, "UPDATE auth_refresh_tokens SET revoked = 1 WHERE token = ?");
    rotate.bind(1, token);
    rotate.exec();
    json answer = issueSession(userId, sessionId);
    transaction.commit();
    return answer;
}

// Opens no transaction: verify and refresh call it inside theirs, so the new token is stored
// together with the change that led to it.
json AuthEngine::issueSession(const std::string& userId, const std::string& sessionId)
{
    const std::int64_t now = nowSeconds();
    const std::int64_t expiresAt = now + m_settings.accessTtlSeconds;
    // Throws if the account is gone, before a token is stored.
    const json user = userJson(userId);
    // authenticate later reads sub and session_id from these claims and checks them against the
    // database. With now at 1000 and a lifetime of 3600, exp is 4600.
    const json claims = {{"sub", userId},          {"email", user["email"]}, {"role", "authenticated"},
                         {"aud", "authenticated"}, {"iat", now},             {"exp", expiresAt},
                         {"session_id", sessionId}};
    const std::string refreshToken = TokenSigner::randomHex(24);
    SQLite::Statement put(m_db, "INSERT INTO auth_refresh_tokens (token, session_id, user_id, expires_at) VALUES (?, ?, ?, ?)");
    put.bind(1, refreshToken);
    put.bind(2, sessionId);
    put.bind(3, userId);
    put.bind(4, static_cast<std::int64_t>(now + m_settings.refreshTtlSeconds));
    put.exec();
    return {{"access_token", m_signer.sign(claims)},
            {"token_type", "bearer"},
            {"expires_in", m_settings.accessTtlSeconds},
            {"expires_at", expiresAt},
            {"refresh_token", refreshToken},
            {"user", user}};
}

json AuthEngine::userJson(const std::string& userId)
{
    SQLite::Statement q(m_db, "SELECT email, email_confirmed_at, created_at FROM auth_users WHERE id = ?");
    q.bind(1, userId);
    if (!q.executeStep())
        fail(403, "user_not_found", "User from sub claim in JWT does not exist");
    return {{"id", userId},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", q.getColumn(0).getString()},
            {"email_confirmed_at", q.getColumn(1).getString()},
            {"created_at", q.getColumn(2).getString()}};
}

json AuthEngine::user(const Caller& caller)
{
    if (!caller.signedIn())
        fail(401, "no_authorization", "This endpoint requires a valid Bearer token");
    return userJson(caller.userId);
}

Caller AuthEngine::authenticate(const std::string& authorization, const std::string& anonKey)
{
    const std::string prefix = "Bearer ";
    if (authorization.empty())
        return {};
    if (authorization.compare(0, prefix.size(), prefix) != 0)
        fail(401, "bad_jwt", "Invalid authorization header");
    const std::string token = authorization.substr(prefix.size());
    // The anonymous key gives the same empty Caller as a missing header; any other token has to
    // pass all the checks below or the request fails.
    if (token == anonKey)
        return {};
    const nlohmann::json* claims = verifiedClaims(token);
    if (!claims)
        fail(401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
    // Checked on every call, because verifiedClaims() remembers only that the signature was good,
    // and a remembered token can expire.
    if (!TokenSigner::unexpired(*claims, nowSeconds()))
        fail(401, "bad_jwt", "JWT expired");
    // Looked up on every request, so a logout takes effect before the access token expires.
    const auto live = prepared(m_db, "SELECT s.user_id, u.email FROM auth_sessions s JOIN auth_users u ON u.id = s.user_id "
                                     "WHERE s.id = ?");
    const std::string sessionId = textClaim(*claims, "session_id");
    const std::string subject = textClaim(*claims, "sub");
    live->bind(1, sessionId);
    if (!live->executeStep() || live->getColumn(0).getString() != subject)
        fail(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    // Both values come from the database and not from the claims, so the email is the account's
    // current one.
    return {live->getColumn(0).getString(), live->getColumn(1).getString()};
}

// Returns a pointer into m_verified, or null for a bad token. A later call may clear the map, so
// the pointer must not be kept. Bad tokens are not remembered and are verified anew each time.
const nlohmann::json* AuthEngine::verifiedClaims(const std::string& token)
{
    auto known = m_verified.find(token);
    if (known == m_verified.end()) {
        std::optional<nlohmann::json> claims = m_signer.verify(token);
        if (!claims)
            return nullptr;
        // The whole map is dropped when full, before the new entry goes in, so the returned entry
        // survives.
        if (m_verified.size() >= kVerifiedKept)
            m_verified.clear();
        known = m_verified.emplace(token, std::move(*claims)).first;
    }
    return &known->second;
}

void AuthEngine::logout(const std::string& authorization)
{
    const std::string prefix = "Bearer ";
    if (authorization.compare(0, prefix.size(), prefix) != 0)
        fail(401, "no_authorization", "This endpoint requires a valid Bearer token");
    // The expiry is not tested, so a session can still be ended with an access token that has run
    // out.
    const auto claims = m_signer.verify(authorization.substr(prefix.size()));
    if (!claims)
        fail(401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
    const std::string sessionId = textClaim(*claims, "session_id");
    // Deleting a session that is already gone changes nothing, so a repeated logout succeeds.
    SQLite::Statement end(m_db, "DELETE FROM auth_sessions WHERE id = ?");
    end.bind(1, sessionId);
    end.exec();
    SQLite::Statement revoke(m_db, "UPDATE auth_refresh_tokens SET revoked = 1 WHERE session_id = ?");
    revoke.bind(1, sessionId);
    revoke.exec();
}

std::optional<std::string> AuthEngine::codeFor(const std::string& email)
{
    // The address is compared as given, so it must be in the trimmed lower-case form. The code is
    // returned even if it has expired or has no attempts left.
    SQLite::Statement q(m_db, "SELECT code FROM auth_codes WHERE email = ?");
    q.bind(1, email);
    if (!q.executeStep())
        return std::nullopt;
    return q.getColumn(0).getString();
}

} // namespace pellum::backend
