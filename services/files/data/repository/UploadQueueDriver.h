#pragma once

#include "core/async/Future.h"

namespace pellum::files {

//! \brief The persistent upload queue as the file service drives it: started once, drained
//! by `sync` (at start and whenever the network returns), emptied at sign-out and dropped
//! by `reset`. It serialises its own work, so overlapping `sync` calls are safe.
class UploadQueueDriver
{
public:
    virtual ~UploadQueueDriver() = default;
    virtual Future<void> initialize() = 0;
    virtual Future<bool> sync() = 0;
    virtual Future<bool> wipe() = 0;
    virtual void reset() = 0;
};

} // namespace pellum::files
