#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>

namespace pellum::corelink {

//! \brief An opened native core library and its entry points, each looked up on first use.
//!
//! A missing entry point fails the operation that needs it with an ArgumentError carrying
//! the loader's message. The library is never closed: ports and threads of the core may
//! outlive any owner.
class NativeBinding
{
public:
    //! Opens \a path (an absolute path); \a description says how it was found. Fails with
    //! a RecoverableError carrying the loader's message.
    static std::unique_ptr<NativeBinding> open(const std::string& path, const std::string& description);

    const std::string& path() const { return m_path; }
    //! "by open(<path>)" followed by what was tried before.
    const std::string& description() const { return m_description; }

    //! The address of entry point \a name, cast to \a F.
    template<typename F>
    F entry(const char* name) const
    {
        return reinterpret_cast<F>(lookup(name));
    }

    //! A request buffer allocated by the core; freed by the core once dispatched.
    struct Vector
    {
        uint8_t* ptr = nullptr;
        int32_t capacity = 0;
        int32_t length = 0;
    };
    Vector newVector(int32_t capacity) const;
    //! Grows to max(2 x capacity, needed); throws when the core cannot.
    void resizeVector(Vector& vector, int32_t needed) const;
    void freeVector(Vector& vector) const;

    uint32_t contentHash() const;
    void dispatchAsync(int32_t funcId, int64_t replyPort, Vector request) const;
    //! Calls \a consume with the synchronous result, then frees it, also when \a consume throws.
    template<typename F>
    void dispatchSync(int32_t funcId, Vector request, F consume) const
    {
        auto result = dispatchSyncRaw(funcId, request);
        struct Free
        {
            const NativeBinding* self;
            uint8_t* ptr;
            int32_t length;
            ~Free() { self->freeResult(ptr, length); }
        } guard{this, result.data(), static_cast<int32_t>(result.size())};
        consume(std::span<const uint8_t>(result.data(), result.size()));
    }

    int64_t newHandle(int64_t callbackPort, int64_t objectId) const;
    int64_t handleObject(int64_t handle) const;
    void dropHandle(int64_t handle) const;
    void deliverCallbackOutput(int64_t callId, Vector output) const;

private:
    NativeBinding(void* library, std::string path, std::string description);
    void* lookup(const char* name) const;
    std::span<uint8_t> dispatchSyncRaw(int32_t funcId, Vector request) const;
    void freeResult(uint8_t* ptr, int32_t length) const;

    void* m_library;
    std::string m_path;
    std::string m_description;
    mutable std::mutex m_mutex;
    mutable std::unordered_map<std::string, void*> m_entries;
};

} // namespace pellum::corelink
