#include "corelink/host/NotificationPermissionApi.h"

namespace pellum::corelink::host {

NotificationPermissionApi::NotificationPermissionApi(HostMessenger& messenger, QString suffix)
    : HostApiClient(QStringLiteral("NotificationPermissionApi"), messenger, std::move(suffix))
{
}

// The client may be gone once the reply arrives: nothing of it is touched after co_await.
Future<PermissionStatus> NotificationPermissionApi::getStatus() const
{
    auto calling = call(QStringLiteral("getStatus"), std::nullopt, false);
    const std::optional<HostValue> result = co_await calling;
    co_return requirePermissionStatus(result);
}

Future<PermissionStatus> NotificationPermissionApi::requestAccess() const
{
    auto calling = call(QStringLiteral("requestAccess"), std::nullopt, false);
    const std::optional<HostValue> result = co_await calling;
    co_return requirePermissionStatus(result);
}

} // namespace pellum::corelink::host
