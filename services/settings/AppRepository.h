#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"

namespace pellum::settings {

//! \brief The settings store as the service registry sees it: starts LocalAppRepository,
//! and at sign-out empties it and retires both instances. Holds no data.
class AppRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    static AppRepository& instance();
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    AppRepository();
};

} // namespace pellum::settings
