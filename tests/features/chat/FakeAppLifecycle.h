/*
 * Lets a test set the application's state by hand and passes each change to the registered
 * watchers.
 */
#pragma once

#include "features/chat/configuration/AppLifecycle.h"

#include <cstdint>
#include <map>
#include <utility>

namespace pellum::test {

//! \brief The application's lifecycle as a test sets it: every watcher hears each change.
class FakeAppLifecycle : public chat::AppLifecycle
{
public:
    chat::AppLifecycleState state() const override { return current; }
    std::uint64_t watch(Watcher watcher) override
    {
        // Counts up before use, so handles start at 1 and are not reused.
        watchers[++next] = std::move(watcher);
        return next;
    }
    void unwatch(std::uint64_t handle) override { watchers.erase(handle); }
    void set(chat::AppLifecycleState state)
    {
        current = state;
        // Goes through a copy, so a watcher may call watch() or unwatch() while it is being told.
        // One removed during the round still hears this change.
        const auto all = watchers;
        for (const auto& [handle, watcher] : all)
            watcher(state);
    }

    chat::AppLifecycleState current = chat::AppLifecycleState::resumed;
    std::map<std::uint64_t, Watcher> watchers;
    std::uint64_t next = 0;
};

} // namespace pellum::test
