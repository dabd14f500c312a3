#pragma once

namespace pellum::lifecycle {

//! \brief Drops an object's in-memory state.
//!
//! A `reset` that drops a process-wide singleton retires the instance instead of
//! destroying it: operations queued on its lock may still be running, so the holder
//! hands out a fresh instance and keeps the old one alive until the process ends.
class Reset
{
public:
    virtual ~Reset() = default;
    virtual void reset() = 0;
};

} // namespace pellum::lifecycle
