#pragma once

#include "corelink/host/PermissionStatus.h"
#include "core/async/Future.h"
#include "core/async/SequentialLock.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

namespace pellum::permissions {

class PermissionAnalytics;
using corelink::host::PermissionStatus;

//! The analytics result of a prompt that ended in \a status.
QString promptResult(PermissionStatus status);

//! \brief One operating-system permission: reads its state from the host and asks for it.
//!
//! Prompts of all permissions share one lock, so at most one system prompt is open at a
//! time. The state is never cached; every decision reads the host.
class BasePermissionRepository
{
public:
    using PromptLock = async::SequentialLock<PermissionStatus>;

    BasePermissionRepository(QString analyticsName, std::shared_ptr<PromptLock> lock,
                             std::shared_ptr<PermissionAnalytics> analytics);
    virtual ~BasePermissionRepository() = default;
    BasePermissionRepository(const BasePermissionRepository&) = delete;
    BasePermissionRepository& operator=(const BasePermissionRepository&) = delete;

    const QString& analyticsName() const { return m_name; }

    virtual Future<PermissionStatus> getStatus() const = 0;
    //! Asks the host; the state after the user's answer.
    virtual Future<PermissionStatus> performRequestAccess() const = 0;

    //! Asks under the shared lock; a prompt over an undecided state is reported with \a surface.
    Future<PermissionStatus> requestAccess(QString surface);
    //! Asks at most once per run and only while undecided; callers arriving while a request
    //! runs share its result.
    Future<PermissionStatus> requestAccessOnce(QString surface);

    bool asked() const { return m_asked; }

private:
    QString m_name;
    std::shared_ptr<PromptLock> m_lock;
    std::shared_ptr<PermissionAnalytics> m_analytics;
    bool m_asked = false;
    std::optional<Future<PermissionStatus>> m_pending;
};

} // namespace pellum::permissions
