#include "corelink/host/ContactsPermissionApi.h"

namespace pellum::corelink::host {

ContactsPermissionApi::ContactsPermissionApi(HostMessenger& messenger, QString suffix)
    : HostApiClient(QStringLiteral("ContactsPermissionApi"), messenger, std::move(suffix))
{
}

// The client may be gone once the reply arrives: nothing of it is touched after co_await.
Future<PermissionStatus> ContactsPermissionApi::getStatus() const
{
    auto calling = call(QStringLiteral("getStatus"), std::nullopt, false);
    const std::optional<HostValue> result = co_await calling;
    co_return requirePermissionStatus(result);
}

Future<PermissionStatus> ContactsPermissionApi::requestAccess() const
{
    auto calling = call(QStringLiteral("requestAccess"), std::nullopt, false);
    const std::optional<HostValue> result = co_await calling;
    co_return requirePermissionStatus(result);
}

} // namespace pellum::corelink::host
