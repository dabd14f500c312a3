#include "bridge/notify/NotifyCalls.h"

#include "bridge/NativeCore.h"
#include "bridge/NativeCoreApi.h"
#include "bridge/calls/CallGuard.h"

namespace pellum::bridge::notify {

Future<std::optional<PushNotification>> renderNotification(const std::string& eventId, const PushLabels& labels)
{
    return calls::guarded<std::optional<PushNotification>>(
        [&] { return NativeCore::instance().api().renderNotification(eventId, labels); });
}

} // namespace pellum::bridge::notify
