#include "corelink/host/MicrophonePermissionApi.h"

namespace pellum::corelink::host {

MicrophonePermissionApi::MicrophonePermissionApi(HostMessenger& messenger, QString suffix)
    : HostApiClient(QStringLiteral("MicrophonePermissionApi"), messenger, std::move(suffix))
{
}

// The client may be gone once the reply arrives: nothing of it is touched after co_await.
Future<PermissionStatus> MicrophonePermissionApi::getStatus() const
{
    auto calling = call(QStringLiteral("getStatus"), std::nullopt, false);
    const std::optional<HostValue> result = co_await calling;
    co_return requirePermissionStatus(result);
}

Future<PermissionStatus> MicrophonePermissionApi::requestAccess() const
{
    auto calling = call(QStringLiteral("requestAccess"), std::nullopt, false);
    const std::optional<HostValue> result = co_await calling;
    co_return requirePermissionStatus(result);
}

} // namespace pellum::corelink::host
