/*
 * Keeps callbacks in a list searched by name and runs them in order of first registration. A pass
 * starts the callbacks one after another, collects the futures of awaited ones, and waits for
 * those after the last callback has been started.
 */
#include "core/lifecycle/Listener.h"

#include <algorithm>

namespace pellum::lifecycle {

void Listener::storeListener(const std::string& name, bool awaited, Callback callback)
{
    auto it = std::find_if(m_listeners.begin(), m_listeners.end(), [&](const Entry& e) { return e.name == name; });
    // Replacing in place keeps the position and leaves one entry per name.
    if (it != m_listeners.end()) {
        it->awaited = awaited;
        it->callback = std::move(callback);
        return;
    }
    m_listeners.push_back(Entry{name, awaited, std::move(callback)});
}

void Listener::removeListener(const std::string& name)
{
    std::erase_if(m_listeners, [&](const Entry& e) { return e.name == name; });
}

bool Listener::hasListener(const std::string& name) const
{
    return std::any_of(m_listeners.begin(), m_listeners.end(), [&](const Entry& e) { return e.name == name; });
}

Future<void> Listener::callListeners()
{
    // A callback may add or remove listeners; the copy keeps this loop valid, and such changes
    // count from the next pass.
    const std::vector<Entry> pass = m_listeners;
    std::vector<Future<void>> kept;
    for (const Entry& entry : pass) {
        if (entry.awaited && m_skipsAwaited)
            continue;
        Future<void> pending;
        try {
            pending = entry.callback();
        } catch (...) {
            if (!isRecoverable(std::current_exception()))
                throw;
            continue;
        }
        // A callback that returned void yields an empty Future, which is not waited for.
        if (entry.awaited && pending.isValid())
            kept.push_back(pending);
    }
    for (auto& f : kept) {
        try {
            co_await f;
        } catch (...) {
            // Failures of awaited listeners are ignored; the pass only waits for them.
        }
    }
}

} // namespace pellum::lifecycle
