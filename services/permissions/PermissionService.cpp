/*
 * Runs the permission prompts the program needs at two moments: after onboarding and before a
 * voice recording. The startup path goes through askGuarded, which turns a failure into an empty
 * result; the microphone path lets failures reach the caller and adds its own exception for a
 * refusal.
 */
#include "services/permissions/PermissionService.h"

#include "core/errors/ErrorReporting.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/permissions/MicrophonePermissionException.h"

namespace pellum::permissions {

namespace {

// The name is kept as a bare pointer across the wait, so callers must pass text that outlives the
// request, such as a literal.
Future<std::optional<PermissionStatus>> askGuarded(BasePermissionRepository& repository, const char* name)
{
    std::exception_ptr failure;
    try {
        Future<PermissionStatus> asking = repository.requestAccessOnce(QStringLiteral("onboarding"));
        const PermissionStatus status = co_await asking;
        co_return status;
    } catch (...) {
        failure = std::current_exception();
    }
    qCCritical(lcPermissions).noquote() << logging::text(std::string(name) + " permission request failed", failure);
    ErrorReporting::captureException(failure);
    co_return std::nullopt;
}

} // namespace

// section drops the text up to the first dot, so a status text of the form "Type.value" leaves
// "value" in the message.
MicrophonePermissionException::MicrophonePermissionException(corelink::host::PermissionStatus status)
    : RecoverableError("MicrophonePermissionException(" + corelink::host::toString(status).section(u'.', 1).toStdString() + ")")
    , m_status(status)
{
}

PermissionService::PermissionService(corelink::host::HostMessenger& messenger,
                                     std::shared_ptr<PermissionAnalytics> analytics)
    : m_lock(std::make_shared<BasePermissionRepository::PromptLock>())
    , m_contacts(QStringLiteral("contacts"), messenger, m_lock, analytics)
    , m_microphone(QStringLiteral("microphone"), messenger, m_lock, analytics)
    , m_notification(QStringLiteral("notification"), messenger, m_lock, analytics)
{
}

Future<StartupPermissions> PermissionService::requestStartupPermissions()
{
    StartupPermissions result;
    Future<std::optional<PermissionStatus>> notification = askGuarded(m_notification, "notification");
    // Awaited before contacts are asked, which fixes the order of the two prompts. An empty result
    // here does not stop the second one.
    result.notification = co_await notification;
    Future<std::optional<PermissionStatus>> contacts = askGuarded(m_contacts, "contacts");
    result.contacts = co_await contacts;
    co_return result;
}

Future<void> PermissionService::requireMicrophone()
{
    Future<PermissionStatus> asking = m_microphone.requestAccess(QStringLiteral("voice_message"));
    const PermissionStatus status = co_await asking;
    // Limited access is refused as well; the caller can read the exact state from the exception.
    if (status != PermissionStatus::authorised)
        throw MicrophonePermissionException(status);
}

} // namespace pellum::permissions
