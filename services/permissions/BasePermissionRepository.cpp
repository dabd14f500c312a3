/*
 * Turns a permission's two host calls, reading the state and asking, into requests with analytics
 * and a limit of one ask per object. requestAccess reads the state, prompts under the lock and
 * then reports; requestAccessOnce wraps it and keeps the running request in m_pending for callers
 * that arrive meanwhile. A direct call to requestAccess touches neither m_asked nor m_pending.
 */
#include "services/permissions/BasePermissionRepository.h"

#include "services/permissions/PermissionAnalytics.h"

#include <exception>

namespace pellum::permissions {

QString promptResult(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::authorised: return QStringLiteral("granted");
    case PermissionStatus::limited: return QStringLiteral("limited");
    case PermissionStatus::unauthorised: return QStringLiteral("dismissed");
    case PermissionStatus::blocked:
    case PermissionStatus::restricted: break;
    }
    return QStringLiteral("denied");
}

BasePermissionRepository::BasePermissionRepository(QString analyticsName, std::shared_ptr<PromptLock> lock,
                                                   std::shared_ptr<PermissionAnalytics> analytics)
    : m_name(std::move(analyticsName))
    , m_lock(std::move(lock))
    , m_analytics(std::move(analytics))
{
}

Future<PermissionStatus> BasePermissionRepository::requestAccess(QString surface)
{
    Future<PermissionStatus> reading = getStatus();
    // Read before the prompt, since the answer overwrites the state: a permission that was already
    // authorised is asked again but sends no event.
    const PermissionStatus before = co_await reading;
    Future<PermissionStatus> asking = m_lock->run([this] { return performRequestAccess(); });
    const PermissionStatus after = co_await asking;
    if (before == PermissionStatus::unauthorised && m_analytics) {
        m_analytics->track(analytics::AnalyticsEvent::permissionRequested, {{QStringLiteral("permission"), m_name},
                                                    {QStringLiteral("result"), promptResult(after)},
                                                    {QStringLiteral("surface"), surface}});
        m_analytics->syncPermissionProperties();
    }
    co_return after;
}

Future<PermissionStatus> BasePermissionRepository::requestAccessOnce(QString surface)
{
    if (m_pending) {
        Future<PermissionStatus> pending = *m_pending;
        co_return co_await pending;
    }
    Future<PermissionStatus> reading = getStatus();
    const PermissionStatus status = co_await reading;
    // Checked again because another caller may have started a request during the read above. If A
    // and B both read unauthorised and A resumes first, B finds A's request here and waits for it.
    if (m_pending) {
        Future<PermissionStatus> pending = *m_pending;
        co_return co_await pending;
    }
    if (status != PermissionStatus::unauthorised || m_asked)
        co_return status;
    // Set before asking, so a request that fails also uses up the one ask.
    m_asked = true;
    Future<PermissionStatus> request = requestAccess(std::move(surface));
    m_pending = request;
    std::exception_ptr failure;
    PermissionStatus result = PermissionStatus::unauthorised;
    try {
        result = co_await request;
    } catch (...) {
        // Held back until m_pending is cleared, so that a failed request does not stay there for
        // later callers.
        failure = std::current_exception();
    }
    m_pending.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace pellum::permissions
