#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Async.h"
#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/chat/api/MatrixApi.h"
#include "services/chat/api/MatrixException.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellum::chat {

class BridgeApi;
class Bridges;
class LocalChatRepository;

//! \brief The chat facade: the local store and the homeserver sign-in.
//!
//! Start-up signs in with the backend sign-in's token only when no Matrix token is stored;
//! a stored token is checked with whoami and replaced only when the homeserver refuses it
//! (status 401 or an authentication error code). When the homeserver cannot be reached
//! (no answer, or rate limits and server errors beyond the retries) a stored token is
//! kept and start-up ends "offline": the chat service's reconnects check it later. A login
//! as another user than the one the local store belongs to wipes that store first.
class ChatRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    struct Dependencies
    {
        std::function<LocalChatRepository&()> local;
        //! The backend sign-in's access token; none when nobody is signed in.
        std::function<std::optional<QString>()> backendToken;
        //! The computer's name; an empty answer or a throw falls back to a fixed name.
        std::function<QString()> deviceName;
        QUrl homeserver;
        std::shared_ptr<supabase::HttpClient> http;
        //! The full name of the signed-in user's profile, which the homeserver shows the
        //! other members as the user's display name; none or blank leaves that name alone.
        std::function<std::optional<QString>()> profileName;
        //! Product analytics: an event and its properties.
        analytics::AnalyticsTrack track;
        //! The holder's retirement of this instance, which `reset` calls; unset, the reset
        //! keeps the instance.
        std::function<void(const ChatRepository*)> retire;
    };

    //! ArgumentError when `local` is unset.
    explicit ChatRepository(Dependencies dependencies);
    ~ChatRepository() override;

    LocalChatRepository& local() const { return m_deps.local(); }
    MatrixApi& api();

    std::optional<QString> accessToken() const;
    std::optional<QString> userId() const;
    std::optional<QString> deviceId() const;
    bool isAuthenticated() const { return accessToken().has_value(); }
    bool isLocalReady() const;
    QUrl homeserverUri() { return api().homeserverUri(); }
    //! Start-up could not reach the homeserver and kept the stored token unchecked.
    bool isOffline() const { return m_offline; }

    //! Single flight: the local store set up once; after a failure the next call retries.
    Future<void> ensureLocalReady();
    //! Signs in again and checks the new token; throws on failure.
    Future<void> reauthenticate();
    //! The start-up check of the stored token, again (after an offline start-up).
    Future<void> recheckToken();

    //! Runs \a operation under the homeserver retry policy: authentication errors and
    //! other failures are rethrown at once; "M_LIMIT_EXCEEDED" waits retry_after_ms (else
    //! 1, 2, 3 s), no answer and 5xx wait 1, 2, 4 s; at most four runs in all.
    template<typename T>
    static Future<T> executeWithRetry(std::function<Future<T>()> operation, std::string name);

    //! The device information sent at login: "platform" and the computer's name.
    DeviceInfo deviceInfo() const;

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    //! True when a login succeeded and its token, user and device are stored. Never throws.
    Future<bool> authenticate();
    Future<void> checkStoredToken();
    //! Gives the Matrix account the profile's full name as its display name when the two
    //! differ (a new account's display name is its user id's local part). Never fails:
    //! a failure is logged and tried again at the next start.
    Future<void> syncDisplayName();
    Future<void> localSetUp();
    //! The local store emptied: the bridge accounts, the chat tables, the settings and
    //! secrets, the key store. Throws when the store could not be wiped.
    Future<void> wipeLocalStore();

    Dependencies m_deps;
    std::unique_ptr<MatrixApi> m_api;
    std::optional<Completer<void>> m_localReady;
    bool m_offline = false;

    // The bridge accounts (ChatRepositoryBridges.cpp).
public:
    //! Exists from the local start on; StateError before.
    Bridges& bridges() const;
    bool hasBridges() const { return m_bridges != nullptr; }
    //! Every network's sync at once; each catches and logs its own errors.
    Future<void> syncBridges();
    //! Re-reads the stored accounts into memory, reporting state changes against memory.
    Future<void> reloadBridges();

private:
    Future<void> loadBridges();
    //! Brings one network's accounts in line with its bridge's whoami. Never fails.
    Future<void> syncBridge(BridgeApi& api);
    void trackBridgeState(const QString& state, const QString& previousState);
    Future<void> removeAllBridges();

    std::unique_ptr<Bridges> m_bridges;
};

namespace detail {
//! The wait before the next run after \a attempt failed runs, or none to rethrow.
std::optional<std::chrono::milliseconds> retryWait(const std::exception_ptr& error, int attempt,
                                                   const std::string& name);
} // namespace detail

template<typename T>
Future<T> ChatRepository::executeWithRetry(std::function<Future<T>()> operation, std::string name)
{
    for (int attempt = 0;; ++attempt) {
        std::exception_ptr failure;
        try {
            Future<T> run = operation();
            if constexpr (std::is_void_v<T>) {
                co_await run;
                co_return;
            } else {
                co_return co_await run;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        const auto wait = detail::retryWait(failure, attempt, name);
        if (!wait)
            std::rethrow_exception(failure);
        Future<void> waited = async::delay(*wait);
        co_await waited;
    }
}

} // namespace pellum::chat
