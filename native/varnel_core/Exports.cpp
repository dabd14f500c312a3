// The library's C entry points: thin forwards into the core.
#include "native/varnel_core/VarnelCoreAbi.h"

#include "native/varnel_core/CallbackOutputs.h"
#include "native/varnel_core/Core.h"
#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

using varnel::Core;
using varnel::Runtime;

namespace varnel {

// The one table of delivered callback results in the process. Being a local static, it is created
// on first use, and the language makes that creation thread-safe.
CallbackOutputs& callbackOutputs()
{
    static CallbackOutputs outputs;
    return outputs;
}

// Ids start at 1 and the atomic counter gives every caller a different one, whichever thread it
// runs on.
int64_t nextCallId()
{
    static std::atomic<int64_t> s_next{1};
    return s_next++;
}

// Copies into malloc memory because vc_free_result releases it with free. An empty result still
// gets a one-byte block with length 0, so a null pointer means that the allocation failed.
vc_buf toBuf(const std::vector<uint8_t>& bytes)
{
    auto* ptr = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!ptr)
        return {nullptr, 0};
    if (!bytes.empty())
        std::memcpy(ptr, bytes.data(), bytes.size());
    return {ptr, static_cast<int32_t>(bytes.size())};
}

namespace {

// Takes ownership of the caller's buffer: it is copied and then freed, even when the length is
// zero or negative, so the caller must not touch it again. It has to come from malloc, as
// vc_vec_new provides.
std::vector<uint8_t> takeRequest(uint8_t* ptr, int32_t len)
{
    std::vector<uint8_t> request;
    if (ptr && len > 0)
        request.assign(ptr, ptr + len);
    std::free(ptr);
    return request;
}

void shutdownRuntime()
{
    Core::get().shutdownRuntime();
}

} // namespace

} // namespace varnel

extern "C" {

uint32_t vc_content_hash(void)
{
    return Core::get().contentHash.load();
}

void vc_store_post_fn(vc_post_fn post)
{
    Runtime::setPost(post);
}

void vc_init_runtime_access(void*)
{
    // Nothing to bind: the post function is all this core needs of the runtime.
}

vc_shutdown_fn vc_shutdown_callback(void)
{
    return &varnel::shutdownRuntime;
}

vc_vec vc_vec_new(int32_t capacity)
{
    capacity = std::max<int32_t>(capacity, 1);
    auto* ptr = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
    return {ptr, ptr ? capacity : 0, 0};
}

// Returns 1 when the capacity suffices and 0 on failure. It at least doubles: from 64, a need of
// 65 gives 128 and a need of 200 gives 200. The sum is done in 64 bits and capped at INT32_MAX.
int32_t vc_vec_resize(vc_vec* vec, int32_t needed)
{
    if (!vec || needed < 0)
        return 0;
    if (needed <= vec->capacity)
        return 1;
    const int64_t doubled = static_cast<int64_t>(vec->capacity) * 2;
    const auto capacity = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(doubled, needed), INT32_MAX));
    auto* ptr = static_cast<uint8_t*>(std::realloc(vec->ptr, static_cast<std::size_t>(capacity)));
    // A failed realloc leaves the old block valid, so the vector keeps its pointer and capacity.
    if (!ptr)
        return 0;
    vec->ptr = ptr;
    vec->capacity = capacity;
    return 1;
}

void vc_vec_free(vc_vec* vec)
{
    if (!vec)
        return;
    // The fields are cleared after the free, so freeing the same vector again does nothing.
    std::free(vec->ptr);
    *vec = {nullptr, 0, 0};
}

void vc_dispatch_async(int32_t func_id, int64_t reply_port, uint8_t* ptr, int32_t, int32_t len)
{
    Core::get().dispatchAsync(func_id, reply_port, varnel::takeRequest(ptr, len));
}

vc_buf vc_dispatch_sync(int32_t func_id, uint8_t* ptr, int32_t, int32_t len)
{
    return varnel::toBuf(Core::get().dispatchSync(func_id, varnel::takeRequest(ptr, len)));
}

void vc_free_result(vc_buf buf)
{
    std::free(buf.ptr);
}

int64_t vc_handle_new(int64_t callback_port, int64_t object_id)
{
    return Runtime::newHandle(callback_port, object_id);
}

int64_t vc_handle_object(int64_t handle)
{
    return Runtime::objectOf(handle);
}

void vc_handle_drop(int64_t handle)
{
    Runtime::dropHandle(handle);
}

void vc_deliver_callback_output(int64_t call_id, uint8_t* ptr, int32_t, int32_t len)
{
    auto output = varnel::takeRequest(ptr, len);
    auto& outputs = varnel::callbackOutputs();
    // The buffer is copied before the lock is taken, which keeps the locked part short. All
    // waiters are woken because they share one condition variable and the result belongs to one
    // call id.
    std::lock_guard lock(outputs.mutex);
    outputs.outputs[call_id] = std::move(output);
    outputs.delivered.notify_all();
}

} // extern "C"
