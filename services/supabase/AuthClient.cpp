/*
 * Keeps one Supabase session: in memory for requests, in the secret store for the next start, and
 * fresh by means of a single-shot timer. After `initialize` has restored it, the session changes
 * only through `adoptSession` and `dropSession`, which update memory and timer, post the event and
 * touch the store last. Concurrent refreshes share one request, whose answer counts only while the
 * session it was sent for is still current. The coroutines hold a shared pointer to the client
 * across their awaits, so the client must be owned by a `shared_ptr`.
 */
#include "services/supabase/AuthClient.h"

#include "core/json/BoundedJson.h"

#include "core/async/Scheduler.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/supabase/AuthErrors_p.h"

#include <QtCore/QTimer>

#include <nlohmann/json.hpp>

namespace pellum::supabase {

using nlohmann::json;

namespace {

// Wall-clock time, because it is compared with a session's `expiresAt`; setting the device clock
// therefore shifts when a refresh is due.
std::int64_t nowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

HttpRequest jsonPost(const ClientContext& context, const QByteArray& path, const json& body,
                     const QByteArray& query = {})
{
    HttpRequest request;
    request.method = "POST";
    request.url = context.url(path, query);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(body.dump());
    return request;
}

json parseObject(const HttpResponse& response)
{
    json body = pellum::json::parseOrDiscard(response.body.toStdString());
    // Valid JSON of another kind, such as an array, is refused too, so callers can look up keys
    // without checking the type first.
    if (!body.is_object())
        throw AuthUnknownException("Unexpected auth answer", response.status);
    return body;
}

//! An answer about this refresh token itself, as opposed to "try again later".
bool refusesToken(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthApiException& e) {
        // For example, 400 and 403 refuse the token and end the session, while 429 and 503 leave
        // it for a later try.
        return e.status() >= 400 && e.status() < 500 && e.status() != 429;
    } catch (...) {
        return false;
    }
}

} // namespace

std::string toString(AuthChangeEvent event)
{
    // Has no default case, so compilers can warn when a new event lacks a name; the return below
    // covers values outside the enum.
    switch (event) {
    case AuthChangeEvent::initialSession: return "initial_session";
    case AuthChangeEvent::signedIn: return "signed_in";
    case AuthChangeEvent::signedOut: return "signed_out";
    case AuthChangeEvent::tokenRefreshed: return "token_refreshed";
    case AuthChangeEvent::userUpdated: return "user_updated";
    }
    return "unknown";
}

AuthClient::AuthClient(std::shared_ptr<ClientContext> context, std::shared_ptr<SecretStore> store,
                       std::string storageKey)
    : m_context(std::move(context)), m_store(std::move(store)), m_storageKey(std::move(storageKey)),
      m_refreshTimer(std::make_unique<QTimer>())
{
    m_refreshTimer->setSingleShot(true);
    QObject::connect(m_refreshTimer.get(), &QTimer::timeout, [this]() {
        // A failed automatic refresh keeps the session (unless the token was refused) and
        // tries again shortly; the next answer decides.
        refreshSession().onComplete([weak = weak_from_this()]() {
            // After a success `adoptSession` has already started the timer, and after a refusal
            // there is no session, so the 5-second retry is left for the other failures.
            if (auto self = weak.lock(); self && self->m_session && !self->m_refreshTimer->isActive())
                self->m_refreshTimer->start(std::chrono::seconds(5));
        });
    });
}

AuthClient::~AuthClient() = default;

std::optional<User> AuthClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

Future<void> AuthClient::initialize()
{
    auto self = shared_from_this();
    const std::optional<std::string> stored = co_await m_store->read(m_storageKey);
    // `co_await` is not allowed inside a catch block, so the handler only sets this flag and the
    // removal happens after it.
    bool unreadable = false;
    if (stored) {
        try {
            m_session = Session::fromJson(json::parse(*stored));
        } catch (const std::exception&) {
            unreadable = true;
        }
    }
    if (unreadable) {
        qCWarning(lcSupabase).noquote() << logging::text("stored session unreadable, dropped");
        co_await m_store->remove(m_storageKey);
    }
    if (m_session && needsRefresh()) {
        try {
            co_await refreshSession();
        } catch (const std::exception& e) {
            // Offline at start keeps the session; a refused token has already ended it.
            qCWarning(lcSupabase).noquote() << logging::text(std::string("refresh at start failed: ") + e.what());
        }
    }
    // If the refresh above failed and the session has expired, the wait is 0 and the timer tries
    // again as soon as the event loop runs.
    scheduleRefresh();
    // Sent even when there is no session, with an empty state, so listeners learn that the start
    // is over. A refresh above may have posted its own event before this one.
    emitChange(AuthChangeEvent::initialSession);
}

Future<void> AuthClient::signInWithOtp(const std::string& email, bool shouldCreateUser)
{
    auto self = shared_from_this();
    HttpRequest request = jsonPost(*m_context, "/auth/v1/otp", {{"email", email}, {"create_user", shouldCreateUser}});
    m_context->addAuthHeaders(request);
    const HttpResponse response = co_await m_context->http->send(std::move(request));
    if (!response.ok())
        std::rethrow_exception(detail::authError(response));
}

Future<AuthResponse> AuthClient::verifyOtp(const std::string& email, const std::string& code)
{
    auto self = shared_from_this();
    HttpRequest request = jsonPost(*m_context, "/auth/v1/verify", {{"type", "email"}, {"email", email}, {"token", code}});
    m_context->addAuthHeaders(request);
    const HttpResponse response = co_await m_context->http->send(std::move(request));
    if (!response.ok())
        std::rethrow_exception(detail::authError(response));
    const json body = parseObject(response);
    AuthResponse result;
    // Without an access token nobody is signed in: the result then holds at most a user, and
    // neither the stored session nor the listeners are touched.
    if (body.contains("access_token")) {
        try {
            result.session = Session::fromJson(body);
        } catch (const FormatError& e) {
            throw AuthUnknownException(e.what(), response.status);
        }
        result.user = result.session->user;
        co_await adoptSession(*result.session, AuthChangeEvent::signedIn);
    } else if (body.contains("user") && body["user"].is_object()) {
        result.user = User::fromJson(body["user"]);
    }
    co_return result;
}

Future<User> AuthClient::getUser()
{
    auto self = shared_from_this();
    if (!m_session)
        throw AuthSessionMissingException();
    if (needsRefresh())
        co_await refreshSession();
    // Checked again because the session may have been dropped by a sign-out while the refresh was
    // awaited.
    if (!m_session)
        throw AuthSessionMissingException();
    HttpRequest request;
    request.url = m_context->url("/auth/v1/user");
    m_context->addAuthHeaders(request);
    const HttpResponse response = co_await m_context->http->send(std::move(request));
    if (!response.ok())
        std::rethrow_exception(detail::authError(response));
    try {
        co_return User::fromJson(parseObject(response));
    } catch (const FormatError& e) {
        throw AuthUnknownException(e.what(), response.status);
    }
}

Future<Session> AuthClient::refreshSession()
{
    // Callers that arrive during a refresh get the same future, so one refresh token is not sent
    // twice at once. A finished future is ready and gives way to a new request.
    if (m_refreshing && !m_refreshing->isReady())
        return *m_refreshing;
    // Returned as a failed future rather than thrown, so that the timer's callback, which only
    // attaches `onComplete`, sees no exception.
    if (!m_session)
        return Future<Session>::failed(std::make_exception_ptr(AuthSessionMissingException()));
    m_refreshing = doRefresh(m_session->refreshToken);
    return *m_refreshing;
}

// Takes the token by value: the coroutine keeps its own copy to compare with the current session
// after the await, when `m_session` may have changed.
Future<Session> AuthClient::doRefresh(std::string refreshToken)
{
    auto self = shared_from_this();
    HttpRequest request = jsonPost(*m_context, "/auth/v1/token", {{"refresh_token", refreshToken}},
                                   "grant_type=refresh_token");
    request.headers.emplace_back("apikey", QByteArray::fromStdString(m_context->anonKey));
    const HttpResponse response = co_await m_context->http->send(std::move(request));
    if (!response.ok()) {
        std::exception_ptr error = detail::authError(response);
        // Only the session this refresh was for may be ended by its answer.
        if (refusesToken(error) && m_session && m_session->refreshToken == refreshToken)
            co_await dropSession();
        std::rethrow_exception(error);
    }
    // Adopting the answer in this case would bring back a session the user has already left.
    if (!m_session || m_session->refreshToken != refreshToken)
        throw AuthSessionMissingException(); // signed out (or in again) meanwhile
    Session session;
    try {
        session = Session::fromJson(parseObject(response));
    } catch (const FormatError& e) {
        throw AuthUnknownException(e.what(), response.status);
    }
    co_await adoptSession(session, AuthChangeEvent::tokenRefreshed);
    co_return session;
}

Future<void> AuthClient::signOut()
{
    auto self = shared_from_this();
    if (!m_session)
        co_return;
    HttpRequest request = jsonPost(*m_context, "/auth/v1/logout", json::object(), "scope=local");
    // Must come before `dropSession`, while the session to be ended can still authorise the
    // request.
    m_context->addAuthHeaders(request);
    // The session ends here first, so that no request made meanwhile still carries it.
    co_await dropSession();
    const HttpResponse response = co_await m_context->http->send(std::move(request));
    // Any other failure status is only logged, as the local session has already ended.
    if (!response.ok() && response.status != 401 && response.status != 403 && response.status != 404)
        qCWarning(lcSupabase).noquote() << logging::text("backend sign-out not confirmed (" + std::to_string(response.status) + ")");
}

int AuthClient::onAuthStateChange(Listener listener)
{
    // Ids count upwards and are not reused, so a late removal can't hit a newer listener.
    // Registering doesn't replay the current state.
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void AuthClient::removeAuthStateListener(int id)
{
    m_listeners.erase(id);
}

Future<void> AuthClient::adoptSession(Session session, AuthChangeEvent event)
{
    auto self = shared_from_this();
    m_session = std::move(session);
    scheduleRefresh();
    emitChange(event);
    // A failed write doesn't undo the sign-in or refresh: the session goes on working in memory
    // but can't be restored from this write at the next start.
    try {
        co_await m_store->write(m_storageKey, m_session->toJson().dump());
    } catch (const std::exception& e) {
        qCWarning(lcSupabase).noquote() << logging::text(std::string("session not stored: ") + e.what());
    }
}

Future<void> AuthClient::dropSession()
{
    auto self = shared_from_this();
    // Cleared before the event is posted, so that the state listeners receive with `signedOut`
    // carries no session.
    m_session.reset();
    m_refreshTimer->stop();
    emitChange(AuthChangeEvent::signedOut);
    try {
        co_await m_store->remove(m_storageKey);
    } catch (const std::exception& e) {
        qCWarning(lcSupabase).noquote() << logging::text(std::string("stored session not removed: ") + e.what());
    }
}

bool AuthClient::needsRefresh() const
{
    // An `expiresAt` of 0 means no known expiry, and such a session is never refreshed by time.
    if (!m_session || m_session->expiresAt == 0)
        return false;
    const std::int64_t lifetime = m_session->expiresIn > 0 ? m_session->expiresIn : 3600;
    // Half the lifetime caps the margin, or a short session would be due again right after each
    // refresh. A lifetime of 60 seconds allows at most 30; an unset one counts as 3600 and allows
    // at most 1800.
    const std::int64_t margin = std::min<std::int64_t>(m_refreshMargin.count(), lifetime / 2);
    return m_session->expiresAt - nowSeconds() <= margin;
}

void AuthClient::scheduleRefresh()
{
    m_refreshTimer->stop();
    if (!m_session || m_session->expiresAt == 0)
        return;
    const std::int64_t lifetime = m_session->expiresIn > 0 ? m_session->expiresIn : 3600;
    const std::int64_t margin = std::min<std::int64_t>(m_refreshMargin.count(), lifetime / 2);
    // With 600 seconds left and a margin of 60, the timer waits 540. A session already within its
    // margin gives 0 instead of a negative wait.
    const std::int64_t wait = std::max<std::int64_t>(0, m_session->expiresAt - margin - nowSeconds());
    m_refreshTimer->start(std::chrono::seconds(wait));
}

void AuthClient::emitChange(AuthChangeEvent event)
{
    AuthState state{event, m_session};
    for (const auto& [id, listener] : m_listeners) {
        (void)listener;
        // Posted rather than called, so listeners run after the current step and may call back
        // into the client. Each gets the state as it was when the event was raised, even if the
        // session has changed since.
        async::Scheduler::post([weak = weak_from_this(), id = id, state]() {
            auto self = weak.lock();
            if (!self)
                return;
            // Looked up again by id, because the listener may have been removed between posting
            // and running.
            auto it = self->m_listeners.find(id);
            if (it != self->m_listeners.end())
                it->second(state);
        });
    }
}

} // namespace pellum::supabase
