#pragma once

#include "core/lifecycle/Wipe.h"

#include <QtCore/QVariantMap>

namespace pellum::notifications {

//! \brief The registry's place for remote push. This desktop receives no remote push, so
//! every operation does nothing.
class PushService : public lifecycle::Wipe
{
public:
    static PushService& instance();
    //! Drops the process-wide service, so that the next use builds a fresh one.
    static void reset();

    PushService() : Wipe("PushService") {}

    //! Starts background push handling at program start: nothing to start here.
    static void startBackgroundHandling() {}
    //! The handler of a push received in the background: ignores it.
    static void handleBackgroundMessage(const QVariantMap&) {}

protected:
    Future<void> onInitialize() override { return Future<void>::ready(); }
    Future<void> onWipe() override;
};

} // namespace pellum::notifications
