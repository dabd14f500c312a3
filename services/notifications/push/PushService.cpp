/*
 * Keeps the shared PushService in a retiring holder that gets a builder on request; reset retires
 * whichever object is current, a wipe this very one.
 */
#include "services/notifications/push/PushService.h"

#include "core/lifecycle/RetiringSingleton.h"

namespace pellum::notifications {

namespace {
using Holder = lifecycle::RetiringSingleton<PushService>;
}

PushService& PushService::instance()
{
    return Holder::get([] { return new PushService; });
}

void PushService::reset()
{
    Holder::retireCurrent();
}

Future<void> PushService::onWipe()
{
    Holder::retire(this);
    return Future<void>::ready();
}

} // namespace pellum::notifications
