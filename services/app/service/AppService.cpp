/*
 * Answers who is signed in and which workspace is current by passing calls on to the auth,
 * settings and registry ports, and holds only the validated user and the device flag itself.
 * Starting runs the connectivity watcher first when there is one, then the backend client and the
 * settings repository side by side, and last checks the session with the backend. Wiping clears
 * the settings repository and ends in the reset, which hands this instance to the retire port.
 */
#include "services/app/service/AppService.h"

#include "core/async/Async.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QDebug>

namespace pellum::app {

AppService::AppService(Dependencies dependencies) : Wipe("AppService"), m_deps(std::move(dependencies))
{
    // The neighbours are not checked here: each of their hooks may be empty and is tested where it
    // is used.
    requirePorts("AppService", {{"registry", m_deps.registry != nullptr},
                                {"auth", m_deps.auth != nullptr},
                                {"settings", m_deps.settings != nullptr},
                                {"retire", bool(m_deps.retire)}});
}

// Runs the registry's factories of this priority on each call, so asking may create services. The
// same holds for the four lists below.
std::vector<lifecycle::Initializer*> AppService::servicesEssential() const
{
    return m_deps.registry->servicesByPriority(ServicePriority::essential);
}

std::vector<lifecycle::Initializer*> AppService::servicesCore() const
{
    return m_deps.registry->servicesByPriority(ServicePriority::core);
}

std::vector<lifecycle::Initializer*> AppService::servicesUserRelated() const
{
    return m_deps.registry->servicesByPriority(ServicePriority::userRelated);
}

std::vector<lifecycle::Initializer*> AppService::servicesData() const
{
    return m_deps.registry->servicesByPriority(ServicePriority::data);
}

std::vector<lifecycle::Initializer*> AppService::servicesOptional() const
{
    return m_deps.registry->servicesByPriority(ServicePriority::optional);
}

std::optional<AuthUser> AppService::user() const
{
    // A user confirmed by the backend wins over the one the session carries. Before the check, or
    // after it failed, the session's user answers, so a start without network still counts as
    // signed in while the session names a user.
    if (m_cachedUser)
        return m_cachedUser;
    return m_deps.auth->sessionUser();
}

std::optional<std::string> AppService::currentOrganisation() const
{
    return m_deps.settings->currentOrganisation();
}

Future<void> AppService::setCurrentOrganisation(std::optional<std::string> uid)
{
    return m_deps.settings->setCurrentOrganisation(std::move(uid));
}

bool AppService::aiTermsAccepted() const
{
    return m_deps.settings->aiTermsAccepted();
}

Future<void> AppService::acceptAiTerms()
{
    return m_deps.settings->setAiTermsAccepted();
}

void AppService::setDeviceVerified(bool verified)
{
    // The flag starts empty, and an empty optional equals neither true nor false, so the first
    // call stores its value even when that is false.
    if (m_deviceVerified == verified)
        return;
    m_deviceVerified = verified;
}

Future<void> AppService::onInitialize()
{
    if (m_deps.neighbours.nativeCoreVersion)
        qInfo().noquote() << "APP SERVICE: Native core version" << QString::fromStdString(m_deps.neighbours.nativeCoreVersion());
    if (auto* connectivity = m_deps.neighbours.connectivity) {
        Future<void> started = connectivity->initialize();
        co_await started;
    }
    // Both must have ended before the login check, which reads the session and may write a
    // setting.
    Future<void> both = async::whenAll(std::vector<Future<void>>{
        m_deps.auth->holder().initialize(),
        m_deps.settings->repository().initialize(),
    });
    co_await both;
    Future<void> validated = validateLogin();
    co_await validated;
}

Future<void> AppService::validateLogin()
{
    if (!m_deps.auth->hasSession())
        co_return;
    // co_await is not allowed inside a catch block, so the failure is carried out of it and
    // handled below.
    std::exception_ptr failure;
    try {
        Future<AuthUser> request = m_deps.auth->getUser();
        m_cachedUser = co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;

    std::string code;
    const std::string text = errorText(failure);
    // classify also fills the code, which is read only for API errors. Each kind is logged and the
    // request's failure is not thrown on, so start-up continues; only refresh_token_not_found
    // changes any state.
    switch (m_deps.auth->classify(failure, &code)) {
    case AuthFailureKind::weakPassword:
        qCInfo(lcAppService).noquote() << logging::text("APP SERVICE: Weak password error: " + text);
        break;
    case AuthFailureKind::unknownAuth:
        qCInfo(lcAppService).noquote() << logging::text("APP SERVICE: Unknown auth error: " + text);
        break;
    case AuthFailureKind::authApi:
        qCInfo(lcAppService).noquote() << logging::text("APP SERVICE: Auth API error: " + text);
        if (code == "refresh_token_not_found") {
            m_cachedUser.reset();
            Future<void> cleared = setCurrentOrganisation(std::nullopt);
            co_await cleared;
            // The backend no longer knows this session: end it here too, so start-up
            // goes to sign-in instead of carrying on with a session every call refuses.
            try {
                Future<void> local = m_deps.auth->signOutLocally();
                co_await local;
            } catch (...) {
                qCCritical(lcAppService).noquote()
                    << logging::text("APP SERVICE: Could not end the stale session", std::current_exception());
            }
        }
        break;
    case AuthFailureKind::retryableFetch:
        qCInfo(lcAppService).noquote() << logging::text("APP SERVICE: Retryable auth error: " + text);
        break;
    case AuthFailureKind::sessionMissing:
        qCInfo(lcAppService).noquote() << logging::text("APP SERVICE: Session missing: " + text);
        break;
    case AuthFailureKind::other:
        qCInfo(lcAppService).noquote() << logging::text("APP SERVICE: Unexpected login validation error: " + text);
        break;
    }
}

Future<void> AppService::onWipe()
{
    Future<bool> wiped = m_deps.settings->repository().wipe();
    co_await wiped;
    reset();
}

void AppService::reset()
{
    // The cached user is not touched here; sign-out clears it itself before it calls this.
    m_deps.settings->resetRepository();
    m_deviceVerified.reset();
    // A dropped service may still have operations running on its lock: it is retired, not destroyed.
    m_deps.retire(this);
}

} // namespace pellum::app
