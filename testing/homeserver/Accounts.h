#pragma once

#include "testing/homeserver/HomeserverStore.h"

#include <memory>
#include <optional>
#include <string>

namespace pellum::standin {
class TokenSigner;
}

namespace pellum::homeserver {

//! A signed-in device: who, which device, and the access token (shown only once, at login).
struct Session
{
    std::string userId;
    std::string deviceId;
    std::string accessToken;
};

//! \brief Accounts and their devices: users with or without a password, the backend
//! token login (the account of the token's subject, made on first use), access tokens
//! kept only as hashes, logout.
class Accounts
{
public:
    //! Without \a backendJwtSecret the token login is refused.
    Accounts(HomeserverStore& store, std::string serverName, const std::string& backendJwtSecret);
    ~Accounts();

    std::string userIdOf(const std::string& localpart) const;
    //! A new account; M_USER_IN_USE when taken. An empty \a password makes an account that
    //! only the token login or the server itself can sign in.
    std::string createUser(const std::string& localpart, const std::string& password, const std::string& displayname);
    //! The account of \a localpart, made when missing.
    std::string ensureUser(const std::string& localpart, const std::string& displayname);

    //! A new device and token for \a userId; an existing \a deviceId is reused (its old
    //! tokens stay valid until logout).
    Session openSession(const std::string& userId, const std::string& deviceId, const std::string& displayName);
    //! Fails with M_FORBIDDEN for an unknown user or a wrong password.
    Session loginWithPassword(const std::string& user, const std::string& password, const std::string& deviceId,
                              const std::string& displayName);
    //! Fails with M_FORBIDDEN for a token that is not signed with the backend's secret,
    //! has expired or names no subject.
    Session loginWithJwt(const std::string& token, const std::string& deviceId, const std::string& displayName);
    std::optional<Session> authenticate(const std::string& accessToken);
    void logout(const Session& session);
    void logoutAll(const std::string& userId);

    static Json defaultPushRules(const std::string& userId);

private:
    HomeserverStore& m_store;
    std::string m_serverName;
    std::unique_ptr<standin::TokenSigner> m_signer;
};

} // namespace pellum::homeserver
