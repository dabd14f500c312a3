/*
 * Drives e-mail code sign-in as a state machine held in m_status, m_email and m_errorMessage, with
 * changed() announcing each step. A code request goes from Loading to OtpSent or Error. A code
 * check goes from Loading to Authenticated or Error, and starts the user's services and settles
 * the device question before it reports success. The QML entry points only start these coroutines
 * and detach them. The time of the last code request is static, so a resend from one screen can be
 * measured against a request from another.
 */
#include "features/auth/AuthController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/ui/ProvidedPorts.h"
#include "services/supabase/SupabaseErrors.h"

#include <QtCore/QDebug>

#include <utility>

namespace pellum::auth {

namespace {

const char* kRequestStep = "request_code";
const char* kVerifyStep = "verify_code";

// Rethrowing is how the type behind an exception_ptr is found. An empty code becomes nullopt, so
// track() drops the property instead of sending a blank one.
std::optional<std::string> authCode(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const supabase::AuthException& e) {
        return e.code().empty() ? std::nullopt : std::optional<std::string>(e.code());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// Only this constructor sets m_envFromEngine; m_env stays at its defaults until
// componentComplete() fills it.
AuthController::AuthController(QObject* parent) : QObject(parent), Initializer("AuthController"), m_envFromEngine(true) {}

AuthController::AuthController(AuthEnvironment environment, QObject* parent)
    : QObject(parent), Initializer("AuthController"), m_env(std::move(environment))
{
}

AuthController::~AuthController() = default;

// The exchange clears the flag as it reads it, so ports are taken at most once, and an environment
// passed to the other constructor is never replaced.
void AuthController::componentComplete()
{
    // One that QML made knows its engine by now.
    if (std::exchange(m_envFromEngine, false))
        ui::takeProvidedPorts(*this, m_env);
}

QString AuthController::normalizeEmail(const QString& email) { return email.trimmed().toLower(); }

void AuthController::resetLastCodeRequest() { s_lastCodeRequestedAt.reset(); }

std::string AuthController::signInErrorType(const std::exception_ptr& error)
{
    if (!error)
        return "unknown";
    // Handlers are tried from top to bottom, so a retryable fetch failure counts as "network"
    // whatever code it carries.
    try {
        std::rethrow_exception(error);
    } catch (const supabase::BackendNetworkError&) {
        return "network";
    } catch (const TimeoutError&) {
        return "network";
    } catch (const supabase::AuthRetryableFetchException&) {
        return "network";
    } catch (const supabase::AuthException& e) {
        const std::string& code = e.code();
        if (code == "otp_expired" || code == "invalid_credentials")
            return "code_rejected";
        if (code == "over_email_send_rate_limit" || code == "over_request_rate_limit")
            return "rate_limited";
        if (code == "email_address_invalid" || code == "validation_failed")
            return "invalid_email";
        // The status decides only when no code above matched: a 429 with "otp_expired" is
        // "code_rejected", while a 429 with an unlisted code is "rate_limited".
        if (e.status() == 429)
            return "rate_limited";
        return "unknown";
    } catch (...) {
        return "unknown";
    }
}

Future<void> AuthController::onInitialize()
{
    // Without a backend the controller starts as Initial, just as when nobody is signed in.
    const std::optional<SignedInUser> user = m_env.backend ? m_env.backend->currentUser() : std::nullopt;
    if (user) {
        m_status = Authenticated;
        m_email = QString::fromStdString(user->email);
    } else {
        m_status = Initial;
    }
    emit changed();
    co_return;
}

Future<void> AuthController::onInitializeError(std::exception_ptr error)
{
    qCWarning(lcAuth) << "AuthController init failed";
    setError(QString::fromStdString(errorText(error)));
    co_return;
}

// Clears the old message so that a retry does not show the previous failure while it runs.
void AuthController::setLoading()
{
    m_status = Loading;
    m_errorMessage.clear();
    emit changed();
}

// m_email is left alone. Error is not Loading, so the next attempt passes the guards in
// resendOtp() and verifyOtp().
void AuthController::setError(const QString& message)
{
    m_status = Error;
    m_errorMessage = message;
    emit changed();
}

void AuthController::track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties)
{
    if (m_env.analytics)
        m_env.analytics->track(event, properties.withoutAbsent());
}

void AuthController::trackFailure(const char* step, const std::exception_ptr& error, std::optional<bool> isResend)
{
    const std::optional<std::string> code = authCode(error);
    track(analytics::AnalyticsEvent::userSignInFailed, {{QStringLiteral("step"), QString::fromLatin1(step)},
                                                        {QStringLiteral("error_type"), signInErrorType(error)},
                                                        {QStringLiteral("error_code"), code},
                                                        {QStringLiteral("is_resend"), isResend}});
}

Future<void> AuthController::signInWithEmail(QString email)
{
    // No loading guard: the e-mail form disables its button while a request runs.
    return requestCodeFor(std::move(email), false);
}

Future<void> AuthController::resendOtp(QString email)
{
    // A resend during a running request is dropped: the caller gets a completed future, and
    // neither the status nor the error text changes.
    if (m_status == Loading)
        return Future<void>::ready();
    return requestCodeFor(std::move(email), true);
}

// Being static, it uses only its arguments and the shared timestamp, and its own shared_ptr keeps
// the backend alive through the wait.
Future<std::optional<async::Clock::Duration>> AuthController::sendCode(std::shared_ptr<AuthBackend> backend,
                                                                       QString normalized, bool isResend)
{
    try {
        if (!backend)
            throw StateError("no authentication backend installed");
        Future<void> request = backend->requestCode(normalized.toStdString());
        co_await request;
    } catch (...) {
        qCDebug(lcAuth).noquote() << (isResend ? "resend failed " : "send otp failed ")
                                  << QString::fromStdString(errorText(std::current_exception()));
        throw;
    }
    // Reached only after the request succeeded, so a failed one leaves the earlier time in place.
    // The old value is read before it is overwritten, since the caller needs both.
    const std::optional<async::Clock::Duration> previous = s_lastCodeRequestedAt;
    s_lastCodeRequestedAt = async::Clock::now();
    co_return previous;
}

Future<void> AuthController::requestCodeFor(QString email, bool isResend)
{
    const QString normalized = normalizeEmail(email);
    setLoading();
    std::exception_ptr failure;
    std::optional<async::Clock::Duration> previous;
    try {
        Future<std::optional<async::Clock::Duration>> sending = sendCode(m_env.backend, normalized, isResend);
        previous = co_await guarded(this, sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed request leaves m_email as it was; the new address is stored only further down, once
    // the code has gone out.
    if (failure) {
        trackFailure(kRequestStep, failure, isResend);
        setError(isResend ? QStringLiteral("Failed to resend code") : QStringLiteral("Failed to send verification code"));
        co_return;
    }
    analytics::AnalyticsProperties properties{{QStringLiteral("is_resend"), isResend}};
    // With the earlier request stamped at 10000 and this one at 52000, wait_ms is 42000. A first
    // send, or a resend with no earlier stamp, carries no wait_ms.
    if (isResend && previous)
        properties.set(QStringLiteral("wait_ms"), std::int64_t((*s_lastCodeRequestedAt - *previous).count()));
    track(analytics::AnalyticsEvent::signInCodeRequested, properties);
    m_email = normalized;
    m_status = OtpSent;
    emit changed();
}

Future<void> AuthController::verifyOtp(QString code, QString email)
{
    // Stops a second submit from checking a code while another operation of this controller runs.
    if (m_status == Loading)
        co_return;
    // The same normalization as in requestCodeFor(), so the code is checked against the address it
    // was sent to even if case or outer spaces differ.
    const QString normalized = normalizeEmail(email);
    setLoading();
    std::exception_ptr failure;
    std::optional<SignedInUser> user;
    try {
        if (!m_env.backend)
            throw StateError("no authentication backend installed");
        Future<std::optional<SignedInUser>> check = m_env.backend->verifyCode(normalized.toStdString(), code.trimmed().toStdString());
        user = co_await guarded(this, check);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCDebug(lcAuth).noquote() << "verify otp failed " << QString::fromStdString(errorText(failure));
        trackFailure(kVerifyStep, failure, std::nullopt);
        setError(QStringLiteral("Verification failed"));
        co_return;
    }
    // The call succeeded but brought no user. The null error is reported as error_type "unknown",
    // with no error_code.
    if (!user) {
        trackFailure(kVerifyStep, nullptr, std::nullopt);
        setError(QStringLiteral("Could not authenticate"));
        co_return;
    }
    // Detached, so sign-in does not wait for analytics to answer.
    if (m_env.analytics)
        async::detach(m_env.analytics->identify(normalized.toStdString(), user->id, std::nullopt), "identify");
    // The status stays Loading until this ends, so Authenticated is announced only after start-up
    // was attempted. isNewUser is asked afterwards, when the profile service has had its chance to
    // start.
    Future<void> startUp = postSignIn(*user);
    co_await guarded(this, startUp);
    const std::optional<bool> isNew = m_env.isNewUser ? m_env.isNewUser() : std::nullopt;
    track(analytics::AnalyticsEvent::userSignedIn,
          {{QStringLiteral("method"), QStringLiteral("email_otp")}, {QStringLiteral("is_new_user"), isNew}});
    m_email = normalized;
    m_status = Authenticated;
    emit changed();
}

Future<void> AuthController::postSignIn(SignedInUser user)
{
    // A failure here does not undo the sign-in: the user is in with whatever started.
    try {
        // Services come before the device question. If they fail, control jumps to the handler,
        // the question is skipped and setDeviceVerified is not called.
        if (m_env.startUserServices) {
            Future<void> services = m_env.startUserServices();
            co_await guarded(this, services);
        }
        Future<void> device = resolveDeviceVerification();
        co_await guarded(this, device);
    } catch (...) {
        qCDebug(lcAuth).noquote() << "post auth init failed " << QString::fromStdString(errorText(std::current_exception()));
    }
    Q_UNUSED(user);
}

Future<void> AuthController::resolveDeviceVerification()
{
    // False is the answer for a missing hook, a failure and a timeout alike. With the default wait
    // of 15000 ms, an answer after 20 seconds still records "not verified".
    bool verified = false;
    try {
        if (m_env.deviceVerified) {
            Future<bool> answer = async::withTimeout(m_env.deviceVerified(), m_env.deviceWait, "encryption not ready");
            verified = co_await guarded(this, answer);
        }
    } catch (...) {
        verified = false;
    }
    if (m_env.setDeviceVerified)
        m_env.setDeviceVerified(verified);
}

void AuthController::start() { async::detach(initialize(), "AuthController initialize"); }

// The operations take their strings by value, so the coroutine keeps its own copy after the
// caller's reference is gone.
void AuthController::requestCode(const QString& email) { async::detach(signInWithEmail(email), "sign in"); }

void AuthController::resendCode(const QString& email) { async::detach(resendOtp(email), "resend code"); }

void AuthController::verifyCode(const QString& code, const QString& email)
{
    async::detach(verifyOtp(code, email), "verify code");
}

} // namespace pellum::auth
