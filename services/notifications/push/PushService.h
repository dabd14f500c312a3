#pragma once

#include "core/lifecycle/Wipe.h"

#include <QtCore/QVariantMap>

namespace pellum::notifications {

//! \brief The registry's place for remote push. This desktop receives no remote push, so
//! every operation does nothing (its wipe too).
class PushService : public lifecycle::Wipe
{
public:
    PushService() : Wipe("PushService") {}

    //! Starts background push handling at program start: nothing to start here.
    static void startBackgroundHandling() {}
    //! The handler of a push received in the background: ignores it.
    static void handleBackgroundMessage(const QVariantMap&) {}

protected:
    Future<void> onInitialize() override { return Future<void>::ready(); }
    Future<void> onWipe() override { return Future<void>::ready(); }
};

} // namespace pellum::notifications
