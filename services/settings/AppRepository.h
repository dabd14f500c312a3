#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"

#include <functional>

namespace pellum::settings {

class LocalAppRepository;

//! \brief The settings store as the service registry sees it: starts the current
//! LocalAppRepository, and at sign-out empties it and retires both instances. Holds no data.
//!
//! Built by its holder (SettingsStore), which keeps the current one.
class AppRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    struct Dependencies
    {
        //! The current local store (a wipe replaces it). Required.
        std::function<LocalAppRepository&()> local;
        //! Called by `reset` with this instance: its holder lets it go with the current
        //! local store. Required.
        std::function<void(const AppRepository*)> retire;
    };

    //! ArgumentError when a required dependency is unset.
    explicit AppRepository(Dependencies dependencies);
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    Dependencies m_dependencies;
};

} // namespace pellum::settings
