/*
 * Wraps the C interface of the dynamically loaded core library. Opening loads the file once; after
 * that each method resolves its entry point by name through a shared, locked cache and calls it.
 * Request buffers are allocated, grown and freed by the core's own functions and pass to the core
 * when dispatched, while synchronous results come back as core memory that must be returned
 * through freeResult.
 */
#include "corelink/runtime/NativeBinding.h"

#include "core/errors/Errors.h"
#include "native/varnel_core/VarnelCoreAbi.h"

#include <dlfcn.h>

namespace pellum::corelink {

namespace {

vc_vec toVec(const NativeBinding::Vector& v)
{
    return vc_vec{v.ptr, v.capacity, v.length};
}

} // namespace

// RTLD_NOW resolves undefined functions while loading, so a library with unmet dependencies fails
// here and not in the middle of a later call.
std::unique_ptr<NativeBinding> NativeBinding::open(const std::string& path, const std::string& description)
{
    // RTLD_LOCAL: the core's symbols must not satisfy anybody else's lookups.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Kept in a local because dlerror clears the message when it is read; a second call would
        // return null.
        const char* error = ::dlerror();
        throw RecoverableError("Failed to load dynamic library '" + path + "': " + (error ? error : "unknown error"));
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<NativeBinding>(new NativeBinding(library, path, description));
}

NativeBinding::NativeBinding(void* library, std::string path, std::string description)
    : m_library(library), m_path(std::move(path)), m_description(std::move(description))
{
}

void* NativeBinding::lookup(const char* name) const
{
    // The lock covers the cache and the symbol search, not the call made later through the
    // returned address. A failed search is not cached, so the next use tries again.
    std::lock_guard lock(m_mutex);
    if (auto it = m_entries.find(name); it != m_entries.end())
        return it->second;
    ::dlerror();
    void* address = ::dlsym(m_library, name);
    if (!address) {
        const char* error = ::dlerror();
        throw ArgumentError(std::string("Failed to lookup symbol '") + name + "': " + (error ? error : "not found"));
    }
    m_entries.emplace(name, address);
    return address;
}

NativeBinding::Vector NativeBinding::newVector(int32_t capacity) const
{
    const auto v = entry<vc_vec_new_t>("vc_vec_new")(capacity);
    // A null pointer is the core's sign of failure; without this check the writer would fill a
    // null buffer.
    if (!v.ptr)
        throw RecoverableError("The native core could not allocate a request buffer of " + std::to_string(capacity)
                               + " bytes");
    return {v.ptr, v.capacity, v.len};
}

void NativeBinding::resizeVector(Vector& vector, int32_t needed) const
{
    auto v = toVec(vector);
    // The core changes the local copy. It is written back only on success, so after a failure the
    // caller's vector still holds its former pointer and sizes. On success the pointer may differ,
    // and addresses taken from the old one must be refreshed.
    if (!entry<vc_vec_resize_t>("vc_vec_resize")(&v, needed))
        throw RecoverableError("The native core could not grow a request buffer to " + std::to_string(needed)
                               + " bytes");
    vector = {v.ptr, v.capacity, v.len};
}

void NativeBinding::freeVector(Vector& vector) const
{
    auto v = toVec(vector);
    entry<vc_vec_free_t>("vc_vec_free")(&v);
    // Clearing the caller's copy leaves a null pointer, the mark by which CoreWireBuffer knows
    // that there is nothing to free.
    vector = {};
}

uint32_t NativeBinding::contentHash() const
{
    return entry<vc_content_hash_t>("vc_content_hash")();
}

void NativeBinding::dispatchAsync(int32_t funcId, int64_t replyPort, Vector request) const
{
    // The request is passed as pointer, capacity and length, in that order; the two sizes have the
    // same type, so the compiler would not notice a swap.
    entry<vc_dispatch_async_t>("vc_dispatch_async")(funcId, replyPort, request.ptr, request.capacity, request.length);
}

std::span<uint8_t> NativeBinding::dispatchSyncRaw(int32_t funcId, Vector request) const
{
    const auto result =
        entry<vc_dispatch_sync_t>("vc_dispatch_sync")(funcId, request.ptr, request.capacity, request.length);
    // A negative length becomes an empty span: cast directly, -1 would turn into the largest
    // size_t.
    return {result.ptr, static_cast<std::size_t>(result.len < 0 ? 0 : result.len)};
}

void NativeBinding::freeResult(uint8_t* ptr, int32_t length) const
{
    entry<vc_free_result_t>("vc_free_result")(vc_buf{ptr, length});
}

int64_t NativeBinding::newHandle(int64_t callbackPort, int64_t objectId) const
{
    return entry<vc_handle_new_t>("vc_handle_new")(callbackPort, objectId);
}

int64_t NativeBinding::handleObject(int64_t handle) const
{
    return entry<vc_handle_object_t>("vc_handle_object")(handle);
}

void NativeBinding::dropHandle(int64_t handle) const
{
    entry<vc_handle_drop_t>("vc_handle_drop")(handle);
}

void NativeBinding::deliverCallbackOutput(int64_t callId, Vector output) const
{
    entry<vc_deliver_callback_output_t>("vc_deliver_callback_output")(callId, output.ptr, output.capacity,
                                                                       output.length);
}

} // namespace pellum::corelink
