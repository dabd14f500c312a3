#pragma once

#include "core/async/Future.h"

#include <functional>

namespace pellum::chat {

//! \brief Runs a write of the program inside a write turn shared with the native core, so
//! that the two never write the shared files at once.
//!
//! The database service's write queue is the production implementation: it takes a turn
//! from the core, runs the action, and always gives the turn back, also when the action
//! fails (the action's error then reaches the caller). An action started while the caller
//! already holds the turn runs straight through.
class ChatWriteTurn
{
public:
    virtual ~ChatWriteTurn() = default;
    virtual Future<void> run(std::function<Future<void>()> action) = 0;
};

} // namespace pellum::chat
