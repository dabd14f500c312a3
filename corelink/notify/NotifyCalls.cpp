/*
 * Runs the core's renderNotification inside calls::guarded with the event id and labels captured
 * by reference, and returns a future whose value may be an empty optional.
 */
#include "corelink/notify/NotifyCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::notify {

Future<std::optional<PushNotification>> renderNotification(NativeCore& core,
                                                           const std::string& eventId, const PushLabels& labels)
{
    return calls::guarded<std::optional<PushNotification>>(
        [&] { return core.api().renderNotification(eventId, labels); });
}

} // namespace pellum::corelink::notify
