#pragma once

#include "core/async/Future.h"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellum::lifecycle {

//! \brief Named callbacks that an object calls after its data changed.
//!
//! Names keep their first place in the order; registering a present name replaces its
//! callback. `callListeners` calls a copy of the list in order: an ordinary error in a
//! callback is ignored, a programming error ends the pass with that error. Callbacks
//! registered as awaited may return a Future, which the pass waits for at its end
//! (failures ignored).
class Listener
{
public:
    using Callback = std::function<Future<void>()>;

    virtual ~Listener() = default;

    //! \a callback may return void or Future<void>.
    template<typename F>
    void setListener(const std::string& name, F callback, bool awaited = false)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            storeListener(name, awaited, [cb = std::move(callback)]() mutable -> Future<void> {
                cb();
                return {};
            });
        } else {
            storeListener(name, awaited, Callback(std::move(callback)));
        }
    }

    void removeListener(const std::string& name);
    bool hasListener(const std::string& name) const;
    std::size_t listenerCount() const { return m_listeners.size(); }

    Future<void> callListeners();

protected:
    //! When set, the pass leaves out awaited pairs (the services' form).
    void setSkipsAwaited(bool skip) { m_skipsAwaited = skip; }

private:
    struct Entry
    {
        std::string name;
        bool awaited = false;
        Callback callback;
    };

    void storeListener(const std::string& name, bool awaited, Callback callback);

    std::vector<Entry> m_listeners;
    bool m_skipsAwaited = false;
};

//! \brief The services' form of Listener: callbacks are registered without the awaited
//! flag, and a pass calls every one and waits for none.
class ServiceListener : public Listener
{
public:
    ServiceListener() { setSkipsAwaited(true); }

    template<typename F>
    void setListener(const std::string& name, F callback)
    {
        Listener::setListener(name, std::move(callback), false);
    }
};

} // namespace pellum::lifecycle
