#pragma once

#include "core/lifecycle/Initializer.h"

namespace pellum::files {

//! \brief The one-time set-up of the video playback library, run once by the service
//! registry among the optional services. The program builds one.
class MediaKitService : public lifecycle::Initializer
{
public:
    MediaKitService();
    //! How many times a set-up ran in this process (once for each service started).
    static int setUpCount();

protected:
    Future<void> onInitialize() override;
};

} // namespace pellum::files
