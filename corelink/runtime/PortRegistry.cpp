/*
 * Keeps the open ports in one process-wide table behind a mutex and turns a post from a core
 * thread into a handler call on the UI thread. post checks the port, copies the bytes and queues a
 * task; the task looks the handler up again by number and calls it outside the lock.
 */
#include "corelink/runtime/PortRegistry.h"

#include "core/async/Scheduler.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace pellum::corelink {

namespace {

struct Ports
{
    std::mutex mutex;
    std::unordered_map<int64_t, std::shared_ptr<PortRegistry::Handler>> handlers;
    int64_t next = 1000;
};

Ports& ports()
{
    static Ports p;
    return p;
}

// Returns shared ownership, so the lock is released before the handler is called. A handler may
// therefore open or close ports, even its own, without a deadlock and without being destroyed
// while it runs.
std::shared_ptr<PortRegistry::Handler> handlerOf(int64_t port)
{
    auto& p = ports();
    std::lock_guard lock(p.mutex);
    auto it = p.handlers.find(port);
    return it == p.handlers.end() ? nullptr : it->second;
}

} // namespace

int64_t PortRegistry::open(Handler handler)
{
    auto& p = ports();
    std::lock_guard lock(p.mutex);
    const auto port = p.next++;
    p.handlers.emplace(port, std::make_shared<Handler>(std::move(handler)));
    return port;
}

void PortRegistry::close(int64_t port)
{
    auto& p = ports();
    std::lock_guard lock(p.mutex);
    p.handlers.erase(port);
}

bool PortRegistry::isOpen(int64_t port)
{
    return handlerOf(port) != nullptr;
}

std::size_t PortRegistry::openCount()
{
    auto& p = ports();
    std::lock_guard lock(p.mutex);
    return p.handlers.size();
}

int32_t PortRegistry::post(int64_t port, const uint8_t* data, int32_t length)
{
    if (length < 0 || (length > 0 && !data) || !isOpen(port))
        return 0;
    std::vector<uint8_t> message(data, data + length);
    async::Scheduler::post([port, message = std::move(message)]() mutable {
        // Looked up again: the port may have closed while the message waited.
        if (auto handler = handlerOf(port))
            (*handler)(std::move(message));
    });
    return 1;
}

} // namespace pellum::corelink
