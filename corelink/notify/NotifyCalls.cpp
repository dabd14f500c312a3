#include "corelink/notify/NotifyCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::notify {

Future<std::optional<PushNotification>> renderNotification(const std::string& eventId, const PushLabels& labels)
{
    return calls::guarded<std::optional<PushNotification>>(
        [&] { return NativeCore::instance().api().renderNotification(eventId, labels); });
}

} // namespace pellum::corelink::notify
