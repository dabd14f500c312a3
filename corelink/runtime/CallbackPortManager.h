#pragma once

#include "core/async/Future.h"

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace pellum::corelink {

class NativeBinding;

//! \brief Owns the program's callback port: the core asks it to run program callbacks
//! and to release their handles.
//!
//! Port messages: i32 kind 1, i64 handle, i64 call id, encoded inputs (invoke); i32 kind
//! 0, i64 handle (release). A callback's output goes back through the binding: byte 0
//! and the encoded result, or byte 1 and an encoded NativeCoreException message (the
//! error's text, two line feeds, and what is known of where it came from).
class CallbackPortManager
{
public:
    //! Runs on the UI thread with the encoded inputs; completes with the encoded result.
    using Callback = std::function<Future<std::vector<uint8_t>>(std::vector<uint8_t> inputs)>;

    explicit CallbackPortManager(const NativeBinding& binding);
    ~CallbackPortManager();
    CallbackPortManager(const CallbackPortManager&) = delete;
    CallbackPortManager& operator=(const CallbackPortManager&) = delete;

    int64_t port() const { return m_port; }
    //! The handle to send in a request; it lives until the core releases it.
    int64_t registerCallback(Callback callback);
    std::size_t liveCallbacks() const { return m_callbacks.size(); }

    //! Handles one message of the callback port. Failures are thrown (and logged by the
    //! port handler): "Unsupported message: [..]" (UnimplementedError) for an unknown
    //! kind, "Pattern matching error" (StateError) for a message too short for its kind.
    void handleMessage(std::span<const uint8_t> message);

private:
    void invoke(int64_t handle, int64_t callId, std::vector<uint8_t> inputs);

    const NativeBinding& m_binding;
    int64_t m_port = 0;
    int64_t m_nextObjectId = 1;
    std::unordered_map<int64_t, Callback> m_callbacks;
};

} // namespace pellum::corelink
