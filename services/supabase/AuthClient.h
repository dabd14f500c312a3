#pragma once

#include "core/async/Future.h"
#include "services/supabase/ClientContext.h"
#include "services/supabase/SecretStore.h"
#include "services/supabase/Session.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace pellum::supabase {

enum class AuthChangeEvent { initialSession, signedIn, signedOut, tokenRefreshed, userUpdated };

//! "initial_session", "signed_in", ...
std::string toString(AuthChangeEvent event);

struct AuthState
{
    AuthChangeEvent event;
    //! The session after the change; none after sign-out.
    std::optional<Session> session;
};

struct AuthResponse
{
    std::optional<Session> session;
    std::optional<User> user;
};

//! \brief E-mail one-time-code sign-in and the session that follows from it.
//!
//! The session is kept in a SecretStore between runs, restored by `initialize`, and
//! refreshed automatically a little before its access token expires. Every change of
//! the session is reported to the auth-state listeners, in order, from the event loop.
//! Failures are the AuthException kinds of SupabaseErrors.h.
class AuthClient : public std::enable_shared_from_this<AuthClient>
{
public:
    using Listener = std::function<void(const AuthState&)>;

    AuthClient(std::shared_ptr<ClientContext> context, std::shared_ptr<SecretStore> store,
               std::string storageKey);
    ~AuthClient();
    AuthClient(const AuthClient&) = delete;
    AuthClient& operator=(const AuthClient&) = delete;

    //! Restores the stored session (refreshing it when it has expired) and reports
    //! `initialSession`. A stored session the backend no longer knows is dropped.
    Future<void> initialize();

    //! Asks the backend to e-mail a one-time code; the account is created when new.
    Future<void> signInWithOtp(const std::string& email, bool shouldCreateUser = true);
    //! Verifies an e-mail code; on success the new session is kept and reported.
    Future<AuthResponse> verifyOtp(const std::string& email, const std::string& code);
    //! The user of the current session as the backend sees it now. Refreshes an expired
    //! session first. Fails with AuthSessionMissingException when nobody is signed in.
    Future<User> getUser();
    //! Exchanges the refresh token for a new session. Concurrent calls share one request.
    //! A refresh token the backend refuses ends the session (reported as sign-out).
    Future<Session> refreshSession();
    //! Ends the session here and, as far as it can be reached, on the backend.
    Future<void> signOut();
    //! Ends the session on this device only: the stored session is dropped without a
    //! request to the backend (for a session the backend no longer knows).
    Future<void> signOutLocally() { return dropSession(); }

    const std::optional<Session>& currentSession() const { return m_session; }
    std::optional<User> currentUser() const;

    //! Listeners stay until removed; the returned id removes them.
    int onAuthStateChange(Listener listener);
    void removeAuthStateListener(int id);

    //! How long before expiry the automatic refresh runs (at most half the lifetime).
    void setRefreshMargin(std::chrono::seconds margin) { m_refreshMargin = margin; }

private:
    Future<Session> doRefresh(std::string refreshToken);
    Future<void> adoptSession(Session session, AuthChangeEvent event);
    Future<void> dropSession();
    void scheduleRefresh();
    void emitChange(AuthChangeEvent event);
    bool needsRefresh() const;

    std::shared_ptr<ClientContext> m_context;
    std::shared_ptr<SecretStore> m_store;
    std::string m_storageKey;
    std::optional<Session> m_session;
    std::optional<Future<Session>> m_refreshing;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 1;
    std::unique_ptr<QTimer> m_refreshTimer;
    std::chrono::seconds m_refreshMargin{60};
};

} // namespace pellum::supabase
