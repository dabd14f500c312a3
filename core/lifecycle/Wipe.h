#pragma once

#include "core/lifecycle/Initializer.h"

#include <optional>

namespace pellum::lifecycle {

//! \brief Clears an object's user data, one wipe at a time, under the object's own lock.
//!
//! `wipe` returns as soon as `onWipe` has finished: true on success, false on failure
//! (never an error). A failure is logged, reported to error tracking without waiting,
//! and followed by `reset` when the object takes Reset. With a hold, the lock stays
//! closed until the hold completes, so no later operation of the object (its
//! `initialize` included) runs before then; a wipe asked for meanwhile joins this one
//! and finishes when the hold is released.
class Wipe : public Initializer
{
public:
    Future<bool> wipe(std::optional<Future<void>> hold = std::nullopt);

    //! The object's own lock: initialisation, wipes and its state-changing operations.
    SequentialLock<void>& lock() { return m_lock; }

protected:
    using Initializer::Initializer;

    virtual Future<void> onWipe() = 0;
    SequentialLock<void>* initializationLock() override { return &m_lock; }

private:
    Future<void> runWipe(std::optional<Future<void>> hold, Completer<bool> remembered, Completer<bool> caller);

    SequentialLock<void> m_lock;
    std::optional<Completer<bool>> m_wipe;
};

} // namespace pellum::lifecycle
