/*
 * Creates accounts, signs devices in by password or backend token, and resolves and ends their
 * sessions. Both logins establish a user id and then go through openSession, which records the
 * device and stores the hash of a fresh access token; authenticate hashes a presented token the
 * same way to find its owner. Lasting state sits in the store, and changes to it are made under a
 * Write that is committed as the last step, so a throw on the way skips the commit.
 */
#include "testing/homeserver/Accounts.h"

#include "testing/common/TokenSigner.h"
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/MatrixIds.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <chrono>

namespace pellum::homeserver {

namespace {

// Written into each new hash and read back from there when checking, so changing it affects new
// passwords while stored ones still match.
const int kPasswordRounds = 20000;

// Returns 32 derived bytes as 64 hex digits. The salt goes in as the text it is stored as, not
// decoded from hex, and hashing and checking must agree on that.
std::string pbkdf2(const std::string& password, const std::string& salt, int rounds)
{
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                          EVP_sha256(), sizeof out, out)
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : out) {
        text += hex[b >> 4];
        text += hex[b & 0xF];
    }
    return text;
}

//! "pbkdf2-sha256$<rounds>$<salt>$<hash>".
std::string hashPassword(const std::string& password)
{
    // Hex digits hold no '$', so the salt cannot upset the splitting in passwordMatches.
    const std::string salt = standin::TokenSigner::randomHex(16);
    return "pbkdf2-sha256$" + std::to_string(kPasswordRounds) + "$" + salt + "$" + pbkdf2(password, salt, kPasswordRounds);
}

bool passwordMatches(const std::string& password, const std::string& stored)
{
    // If a '$' is missing, a + 1 or b + 1 wraps to 0 and the search starts over, which does no
    // harm because the check below tests all three positions before they are used.
    const auto a = stored.find('$');
    const auto b = stored.find('$', a + 1);
    const auto c = stored.find('$', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
        return false;
    const std::string expected = stored.substr(c + 1);
    // Repeats the derivation with the stored salt and round count. std::stoi throws if the count
    // is no number.
    const std::string given = pbkdf2(password, stored.substr(b + 1, c - b - 1), std::stoi(stored.substr(a + 1, b - a - 1)));
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

std::string newDeviceId()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string id;
    // Ten random bytes give 20 hex digits, hence 20 letters. '0' is 48 and 48 % 26 = 22, so it
    // becomes 'W'; 'a' is 97 and becomes 'T'.
    for (char c : standin::TokenSigner::randomHex(10))
        id += letters[(c % 26 + 26) % 26];
    return id;
}

std::int64_t nowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

Accounts::Accounts(HomeserverStore& store, std::string serverName, const std::string& backendJwtSecret)
    : m_store(store), m_serverName(std::move(serverName))
{
    // Without a secret m_signer stays null, which loginWithJwt reads as "not enabled". A secret
    // shorter than TokenSigner accepts makes this constructor throw.
    if (!backendJwtSecret.empty())
        m_signer = std::make_unique<standin::TokenSigner>(backendJwtSecret);
}

// Defined here because the header just forward-declares TokenSigner, and unique_ptr needs the
// complete type to delete it.
Accounts::~Accounts() = default;

std::string Accounts::userIdOf(const std::string& localpart) const
{
    return "@" + localpart + ":" + m_serverName;
}

std::string Accounts::createUser(const std::string& localpart, const std::string& password, const std::string& displayname)
{
    if (!ids::isLocalpart(localpart))
        throw MatrixError(400, "M_INVALID_USERNAME", "User ID can only contain characters a-z, 0-9, or '=_-./'");
    const std::string userId = userIdOf(localpart);
    // Opened before the existence check, so that check and insert belong to the same Write.
    HomeserverStore::Write write(m_store);
    if (m_store.userExists(userId))
        throw MatrixError(400, "M_USER_IN_USE", "User ID already taken.");
    // An empty password is stored as an empty hash, which loginWithPassword refuses, rather than
    // as the hash of an empty text.
    m_store.insertUser(userId, password.empty() ? std::string() : hashPassword(password),
                       displayname.empty() ? localpart : displayname);
    m_store.putAccountData(userId, "", "m.push_rules", defaultPushRules(userId), m_store.nextPosition());
    write.commit();
    return userId;
}

std::string Accounts::ensureUser(const std::string& localpart, const std::string& displayname)
{
    const std::string userId = userIdOf(localpart);
    // An existing account is returned as it is; displayname counts just for a new one.
    if (m_store.userExists(userId))
        return userId;
    return createUser(localpart, {}, displayname);
}

Session Accounts::openSession(const std::string& userId, const std::string& deviceId, const std::string& displayName)
{
    if (!deviceId.empty() && !ids::isOpaque(deviceId))
        invalidParam("Bad device id");
    // The plain token leaves through the returned Session; the store gets its hash below.
    Session session{userId, deviceId.empty() ? newDeviceId() : deviceId, "hs_" + standin::TokenSigner::randomHex(32)};
    HomeserverStore::Write write(m_store);
    const auto known = m_store.devices(userId);
    const bool isNew = std::none_of(known.begin(), known.end(), [&](const DeviceRow& d) { return d.deviceId == session.deviceId; });
    // A known device signing in without a name keeps the name it has. A new one without a name is
    // called by its id.
    if (isNew || !displayName.empty())
        m_store.upsertDevice(userId, session.deviceId, displayName.empty() ? session.deviceId : displayName);
    m_store.insertToken(standin::TokenSigner::sha256Hex(session.accessToken), userId, session.deviceId);
    // Signing in again on a known device does not change the user's device list, so no change is
    // noted.
    if (isNew)
        m_store.noteDeviceListChange(m_store.nextPosition(), userId);
    write.commit();
    return session;
}

Session Accounts::loginWithPassword(const std::string& user, const std::string& password, const std::string& deviceId,
                                    const std::string& displayName)
{
    // Takes a full user id or a bare localpart: "ann" on the server "example.org" becomes
    // "@ann:example.org".
    const std::string userId = user.rfind('@', 0) == 0 ? user : userIdOf(user);
    const auto stored = ids::isUserId(userId) ? m_store.passwordHash(userId) : std::nullopt;
    // Unknown user, account without password and wrong password get the same answer. The order
    // matters: stored must hold a value before it is read.
    if (!stored || stored->empty() || !passwordMatches(password, *stored))
        forbidden("Invalid username or password");
    return openSession(userId, deviceId, displayName);
}

Session Accounts::loginWithJwt(const std::string& token, const std::string& deviceId, const std::string& displayName)
{
    if (!m_signer)
        forbidden("Token login is not enabled on this server");
    // The checks below dereference claims, so they rely on forbidden() throwing rather than
    // returning.
    const auto claims = m_signer->verify(token);
    if (!claims)
        forbidden("JWT validation failed: signature verification failed");
    if (!standin::TokenSigner::unexpired(*claims, nowSeconds()))
        forbidden("JWT validation failed: expired");
    const std::string subject = claims->value("sub", std::string());
    if (subject.empty())
        forbidden("JWT validation failed: no subject");
    // The localpart derived from the subject is checked before ensureUser, so a bad one is
    // reported as a failed login and not as M_INVALID_USERNAME from createUser.
    const std::string localpart = ids::localpartFromSubject(subject);
    if (!ids::isLocalpart(localpart))
        forbidden("JWT validation failed: the subject makes no valid user id");
    // Spans account and session; createUser and openSession open Writes of their own inside it.
    HomeserverStore::Write write(m_store);
    const std::string userId = ensureUser(localpart, {});
    Session session = openSession(userId, deviceId, displayName);
    write.commit();
    return session;
}

std::optional<Session> Accounts::authenticate(const std::string& accessToken)
{
    if (accessToken.empty())
        return std::nullopt;
    const auto owner = m_store.tokenOwner(standin::TokenSigner::sha256Hex(accessToken));
    if (!owner)
        return std::nullopt;
    // The plain token is handed back in the Session because logout needs it to compute the hash
    // again.
    return Session{owner->first, owner->second, accessToken};
}

void Accounts::logout(const Session& session)
{
    HomeserverStore::Write write(m_store);
    m_store.deleteToken(standin::TokenSigner::sha256Hex(session.accessToken));
    m_store.deleteDevice(session.userId, session.deviceId);
    m_store.noteDeviceListChange(m_store.nextPosition(), session.userId);
    write.commit();
}

void Accounts::logoutAll(const std::string& userId)
{
    HomeserverStore::Write write(m_store);
    for (const auto& device : m_store.devices(userId))
        m_store.deleteDevice(userId, device.deviceId);
    // Tokens are removed by user in one call, and a single device list change stands for all the
    // removed devices.
    m_store.deleteTokensOf(userId);
    m_store.noteDeviceListChange(m_store.nextPosition(), userId);
    write.commit();
}

Json Accounts::defaultPushRules(const std::string& userId)
{
    auto rule = [](const char* id, Json conditions, Json actions, bool isDefault = true) {
        return Json{{"rule_id", id}, {"default", isDefault}, {"enabled", true}, {"conditions", conditions}, {"actions", actions}};
    };
    const Json notify = Json::array({"notify"});
    Json master = rule(".m.rule.master", Json::array(), Json::array());
    // The master rule has no conditions, so it matches every event, and its empty actions silence
    // it. It must start disabled or nobody would be notified.
    master["enabled"] = false;
    // Within a kind the first matching rule wins, and "override" goes before "underride", so a
    // notice is silenced before the message rule can notify. Json::array is spelled out because a
    // braced list of name and value pairs would become an object.
    return {{"global",
             {{"override",
               Json::array({master,
                            rule(".m.rule.suppress_notices",
                                 Json::array({{{"kind", "event_match"}, {"key", "content.msgtype"}, {"pattern", "m.notice"}}}),
                                 Json::array()),
                            rule(".m.rule.invite_for_me",
                                 Json::array({{{"kind", "event_match"}, {"key", "type"}, {"pattern", "m.room.member"}},
                                              {{"kind", "event_match"}, {"key", "content.membership"}, {"pattern", "invite"}},
                                              {{"kind", "event_match"}, {"key", "state_key"}, {"pattern", userId}}}),
                                 notify)})},
              {"content", Json::array()},
              {"room", Json::array()},
              {"sender", Json::array()},
              {"underride",
               Json::array({rule(".m.rule.message",
                                 Json::array({{{"kind", "event_match"}, {"key", "type"}, {"pattern", "m.room.message"}}}),
                                 notify),
                            rule(".m.rule.encrypted",
                                 Json::array({{{"kind", "event_match"}, {"key", "type"}, {"pattern", "m.room.encrypted"}}}),
                                 notify)})}}}};
}

} // namespace pellum::homeserver
