#pragma once

#include "core/lifecycle/Initializer.h"

namespace pellum::files {

//! \brief The one-time set-up of the video playback library, run once by the service
//! registry among the optional services.
class MediaKitService : public lifecycle::Initializer
{
public:
    static MediaKitService& instance();
    //! How many times the set-up ran in this process (at most once).
    static int setUpCount();

protected:
    Future<void> onInitialize() override;

private:
    MediaKitService();
};

} // namespace pellum::files
