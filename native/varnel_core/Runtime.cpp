/*
 * Holds one process-wide post function and one process-wide table from integer handles to a port
 * and an object id. The function pointer is atomic and the table is used under its mutex, so
 * callers on different threads need no lock of their own.
 */
#include "native/varnel_core/Runtime.h"

#include <atomic>
#include <map>
#include <mutex>

namespace varnel {

namespace {

std::atomic<vc_post_fn> s_post{nullptr};

struct Handles
{
    std::mutex mutex;
    std::map<int64_t, std::pair<int64_t, int64_t>> entries; // handle -> (port, object)
    // clearHandles does not reset this, so the number of a dropped handle is not given out again.
    int64_t next = 1;
};

Handles& handles()
{
    static Handles h;
    return h;
}

} // namespace

void Runtime::setPost(vc_post_fn post)
{
    s_post.store(post);
}

bool Runtime::post(int64_t port, const std::vector<uint8_t>& frame)
{
    // Loaded once, so the null check and the call use the same pointer even if setPost runs in
    // between.
    auto fn = s_post.load();
    return fn && fn(port, frame.data(), static_cast<int32_t>(frame.size())) != 0;
}

int64_t Runtime::newHandle(int64_t port, int64_t objectId)
{
    auto& h = handles();
    std::lock_guard lock(h.mutex);
    const auto handle = h.next++;
    h.entries[handle] = {port, objectId};
    return handle;
}

int64_t Runtime::objectOf(int64_t handle)
{
    auto& h = handles();
    std::lock_guard lock(h.mutex);
    auto it = h.entries.find(handle);
    // An unknown or dropped handle gives 0 here, while portOf reports it as an empty optional.
    return it == h.entries.end() ? 0 : it->second.second;
}

std::optional<int64_t> Runtime::portOf(int64_t handle)
{
    auto& h = handles();
    std::lock_guard lock(h.mutex);
    auto it = h.entries.find(handle);
    if (it == h.entries.end())
        return std::nullopt;
    return it->second.first;
}

void Runtime::dropHandle(int64_t handle)
{
    auto& h = handles();
    std::lock_guard lock(h.mutex);
    h.entries.erase(handle);
}

int32_t Runtime::liveHandles()
{
    auto& h = handles();
    std::lock_guard lock(h.mutex);
    return static_cast<int32_t>(h.entries.size());
}

void Runtime::clearHandles()
{
    auto& h = handles();
    std::lock_guard lock(h.mutex);
    h.entries.clear();
}

} // namespace varnel
