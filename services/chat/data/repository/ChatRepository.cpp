/*
 * Brings up the chat session: it readies the local store, obtains and checks the Matrix token, and
 * then syncs the display name and the bridges. The local store holds token, user id and device id,
 * and the API client reads the token from there. Local set-up runs once and is shared through a
 * completer that the getters consult too. Token checks go through the retry helper, whose waits
 * are decided here. An unreachable homeserver at the token check leads to an offline start, while
 * other failures end initialization.
 */
#include "services/chat/data/repository/ChatRepository.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/repository/LocalChatRepository.h"

#include <QtCore/QJsonObject>

namespace pellum::chat {

namespace {

constexpr int kMaxFailures = 3;

// Status 401 counts even when the exception does not class itself as an authentication error.
bool isTokenRefusal(const MatrixException& e)
{
    return e.statusCode() == 401 || e.isAuthenticationError();
}

//! No answer, or rate limits and server errors that outlasted the retries.
bool isUnreachable(const std::exception_ptr& error)
{
    // Rethrowing is how the type behind an exception_ptr is found. Status 503 gives true; 401 and
    // 404 give false, so that a refused token is not mistaken for a lost connection.
    try {
        std::rethrow_exception(error);
    } catch (const MatrixNetworkError&) {
        return true;
    } catch (const MatrixException& e) {
        return !isTokenRefusal(e)
               && (e.errcode() == QLatin1String("M_LIMIT_EXCEEDED") || e.statusCode() == 0
                   || (e.statusCode() >= 500 && e.statusCode() <= 599));
    } catch (...) {
        return false;
    }
}

// A missing user_id and one that is not a string both give none, which the token checks treat as
// an invalid token.
std::optional<QString> userIdOf(const QJsonObject& reply)
{
    const auto v = reply.value(QLatin1String("user_id"));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

namespace detail {

// Gives the wait before the next try, or none to give up. Lost connections and server errors wait
// 1, 2 and 4 s for attempts 0, 1 and 2, and attempt 3 gives up. Authentication errors and other
// refusals are logged and not retried.
std::optional<std::chrono::milliseconds> retryWait(const std::exception_ptr& error, int attempt, const std::string& name)
{
    using std::chrono::milliseconds;
    try {
        std::rethrow_exception(error);
    } catch (const MatrixNetworkError&) {
        // No answer at all counts as status 0.
        if (attempt >= kMaxFailures)
            return std::nullopt;
        return milliseconds(1000LL << attempt);
    } catch (const MatrixException& e) {
        if (e.isAuthenticationError()) {
            qCCritical(lcChatData).noquote() << logging::text("Authentication error during " + name, error);
            return std::nullopt;
        }
        if (e.errcode() == QLatin1String("M_LIMIT_EXCEEDED")) {
            if (attempt >= kMaxFailures)
                return std::nullopt;
            // The server's own wait goes first; without one the wait grows evenly, 1, 2 and 3 s
            // for attempts 0, 1 and 2.
            return milliseconds(e.retryAfterMs() ? *e.retryAfterMs() : (attempt + 1) * 1000);
        }
        if (e.statusCode() == 0 || (e.statusCode() >= 500 && e.statusCode() <= 599)) {
            if (attempt >= kMaxFailures)
                return std::nullopt;
            return milliseconds(1000LL << attempt);
        }
        qCCritical(lcChatData).noquote() << logging::text("Error during " + name, error);
        return std::nullopt;
    } catch (...) {
        qCCritical(lcChatData).noquote() << logging::text("Error during " + name, error);
        return std::nullopt;
    }
}

} // namespace detail

ChatRepository::ChatRepository(Dependencies dependencies)
    : lifecycle::Wipe("ChatRepository"), m_deps(std::move(dependencies))
{
    requirePorts("ChatRepository", {{"local", bool(m_deps.local)}});
    if (m_deps.homeserver.isEmpty())
        m_deps.homeserver = configuredHomeserverUrl();
}

ChatRepository::~ChatRepository() = default;

void ChatRepository::reset()
{
    if (m_deps.retire)
        m_deps.retire(this);
}

// The client is built on first use. Its token callback asks for the token when called instead of
// holding a copy, so a new login is picked up without building the client again.
MatrixApi& ChatRepository::api()
{
    if (!m_api)
        m_api = std::make_unique<MatrixApi>(m_deps.homeserver, [this] { return accessToken(); }, m_deps.http);
    return *m_api;
}

std::optional<QString> ChatRepository::accessToken() const
{
    return isLocalReady() ? local().accessToken() : std::nullopt;
}

std::optional<QString> ChatRepository::userId() const
{
    return isLocalReady() ? local().userId() : std::nullopt;
}

std::optional<QString> ChatRepository::deviceId() const
{
    return isLocalReady() ? local().deviceId() : std::nullopt;
}

// True only after set-up has finished without an error. Until then the getters for token, user and
// device answer none and do not touch the store.
bool ChatRepository::isLocalReady() const
{
    return m_localReady && m_localReady->isCompleted() && !m_localReady->future().hasError();
}

// The first caller starts the set-up and later ones wait for the same result. The completer has to
// exist before localSetUp starts, because that copies it.
Future<void> ChatRepository::ensureLocalReady()
{
    if (!m_localReady) {
        m_localReady.emplace();
        async::detach(localSetUp(), "CHAT: local set-up");
    }
    Future<void> ready = m_localReady->future();
    co_await ready;
}

Future<void> ChatRepository::localSetUp()
{
    Completer<void> completer = *m_localReady;
    try {
        Future<void> initialized = local().initialize();
        co_await initialized;
        Future<void> loaded = loadBridges();
        co_await loaded;
        completer.complete();
    } catch (...) {
        const auto error = std::current_exception();
        // The member is cleared before the waiters hear of the error, so one that tries again at
        // once starts a fresh set-up. The local copy of the completer still reaches those already
        // waiting.
        m_localReady.reset();
        completer.completeError(error);
    }
}

// A callback that is unset, throws or gives a blank name leads to the same fixed fallback
// identity.
DeviceInfo ChatRepository::deviceInfo() const
{
    QString name;
    try {
        if (m_deps.deviceName)
            name = m_deps.deviceName();
    } catch (...) {
        name.clear();
    }
    if (name.trimmed().isEmpty()) {
        qCCritical(lcChatData).noquote() << logging::text("Error getting device info", std::string("no computer name"));
        return {QStringLiteral("fallback"), QStringLiteral("CRM App Device")};
    }
    return {QStringLiteral("linux"), name};
}

// Reports failure as false, including exceptions, which are logged. The new login is written last,
// so a failure while another user's data is being cleared leaves the new token unstored.
Future<bool> ChatRepository::authenticate()
{
    try {
        const auto backendToken = m_deps.backendToken ? m_deps.backendToken() : std::nullopt;
        if (!backendToken)
            co_return false;
        Future<AuthResponse> pending = api().authenticate(*backendToken, deviceInfo());
        const AuthResponse auth = co_await pending;
        if (!auth.success) {
            qCCritical(lcChatData).noquote()
                << logging::text("Matrix authentication failed: " + auth.error.value_or(QString()).toStdString());
            co_return false;
        }
        if (!auth.accessToken)
            co_return false;
        // What another user left on this machine (a run that ended without a sign-out) is
        // no part of this user's chats: the store and its keys go before this login is kept.
        const auto previous = local().userId();
        // Clears only when both ids are known and differ; a first login or a reply without a user
        // id leaves the store alone.
        if (previous && auth.userId && *previous != *auth.userId) {
            qCInfo(lcChatData).noquote() << logging::text("CHAT: the local chat store belongs to "
                                                          + previous->toStdString() + "; clearing it for "
                                                          + auth.userId->toStdString());
            Future<void> wiped = wipeLocalStore();
            co_await wiped;
            // Forgets the finished set-up; otherwise ensureLocalReady would return at once and the
            // wiped store would not be initialized again.
            m_localReady.reset();
            Future<void> ready = ensureLocalReady();
            co_await ready;
        }
        local().setAccessToken(auth.accessToken);
        local().setUserId(auth.userId);
        // A reply without a device id keeps the stored one.
        if (auth.deviceId)
            local().setDeviceId(auth.deviceId);
        co_return true;
    } catch (...) {
        qCCritical(lcChatData).noquote() << logging::text("Authentication error", std::current_exception());
        co_return false;
    }
}

Future<void> ChatRepository::onInitialize()
{
    Future<void> ready = ensureLocalReady();
    co_await ready;
    // An offline start needs a login already in place: authenticate turns an unreachable server
    // into false, and that ends initialization here.
    if (!isAuthenticated()) {
        Future<bool> signedIn = authenticate();
        if (!co_await signedIn)
            throw BackendError("Failed to authenticate with Matrix homeserver");
    }
    std::exception_ptr failure;
    try {
        Future<void> checked = checkStoredToken();
        co_await checked;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only an unreachable server is tolerated. The offline path returns before the display
        // name and the bridges, which both need the server.
        if (!isUnreachable(failure))
            std::rethrow_exception(failure);
        m_offline = true;
        qCCritical(lcChatData).noquote() << logging::text("CHAT: the homeserver is unreachable, starting offline",
                                                          failure);
        co_return;
    }
    Future<void> named = syncDisplayName();
    co_await named;
    Future<void> synced = syncBridges();
    co_await synced;
}

// Reads the name first and writes only if it differs; a user without a name counts as different.
// Failures are logged and kept here, so the bridge sync that follows still runs.
Future<void> ChatRepository::syncDisplayName()
{
    const auto profileName = m_deps.profileName ? m_deps.profileName() : std::nullopt;
    const QString wanted = profileName.value_or(QString()).trimmed();
    const auto user = userId();
    if (wanted.isEmpty() || !user)
        co_return;
    try {
        Future<std::optional<QString>> current = api().displayName(*user);
        if (co_await current == wanted)
            co_return;
        Future<void> written = api().setDisplayName(*user, wanted);
        co_await written;
    } catch (...) {
        qCCritical(lcChatData).noquote() << logging::text("CHAT: the display name could not be set",
                                                          std::current_exception());
    }
}

// The offline mark falls only after the check has passed; if it throws, the mark stays as it was.
Future<void> ChatRepository::recheckToken()
{
    Future<void> checked = checkStoredToken();
    co_await checked;
    m_offline = false;
}

// Tries the stored token, and if it is refused or names no user, signs in once more and checks the
// new token. The user id that the server reports is what gets stored.
Future<void> ChatRepository::checkStoredToken()
{
    std::optional<QString> user;
    try {
        Future<QJsonObject> who = executeWithRetry<QJsonObject>([this] { return api().whoAmI(); },
                                                                "Validate authentication token");
        user = userIdOf(co_await who);
    } catch (const MatrixException& e) {
        // A refusal leaves user empty and falls through to the new sign-in; other errors, such as
        // an unreachable server, go to the caller with the old login untouched.
        if (!isTokenRefusal(e))
            throw;
    }
    if (user) {
        local().setUserId(user);
        co_return;
    }
    Future<bool> again = authenticate();
    if (!co_await again)
        throw BackendError("Failed to reauthenticate with Matrix homeserver");
    Future<QJsonObject> who =
        executeWithRetry<QJsonObject>([this] { return api().whoAmI(); }, "Validate new authentication token");
    user = userIdOf(co_await who);
    if (!user)
        throw BackendError("New authentication token is still invalid after reauthentication");
    local().setUserId(user);
}

// Signs in anew without trying the stored token first, and goes back online once the server has
// confirmed the new one.
Future<void> ChatRepository::reauthenticate()
{
    Future<bool> signedIn = authenticate();
    if (!co_await signedIn)
        throw BackendError("Failed to reauthenticate with Matrix homeserver");
    Future<QJsonObject> who =
        executeWithRetry<QJsonObject>([this] { return api().whoAmI(); }, "Validate refreshed authentication token");
    const auto user = userIdOf(co_await who);
    if (!user)
        throw BackendError("Refreshed authentication token is still invalid");
    local().setUserId(user);
    m_offline = false;
}

// Initializes the store first, since a wipe may come before any set-up has run. The instance is
// retired last, and not at all if the store could not be wiped.
Future<void> ChatRepository::onWipe()
{
    Future<void> initialized = local().initialize();
    co_await initialized;
    Future<void> wiped = wipeLocalStore();
    co_await wiped;
    reset();
}

// Bridges go before the store that holds their data is wiped. A wipe that reports false becomes an
// exception, so neither sign-out nor a change of user carries on over leftover data.
Future<void> ChatRepository::wipeLocalStore()
{
    LocalChatRepository& store = local();
    Future<void> removed = removeAllBridges();
    co_await removed;
    Future<bool> wiped = store.wipe();
    if (!co_await wiped)
        throw BackendError("The local chat store could not be wiped");
}

} // namespace pellum::chat
