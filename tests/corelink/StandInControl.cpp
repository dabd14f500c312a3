#include "tests/corelink/StandInControl.h"

#include "corelink/codec/WireReader.h"
#include "native/varnel_core/VarnelCoreTestControl.h"

#include <dlfcn.h>

#include <stdexcept>

namespace pellum::test {

namespace {

// Copies first, then hands the buffer back to the core's own free function. A negative length
// marks an absent buffer, which is not freed.
std::vector<uint8_t> takeBuffer(vc_buf buf)
{
    if (buf.len < 0)
        return {};
    std::vector<uint8_t> bytes(buf.ptr, buf.ptr + buf.len);
    reinterpret_cast<vc_free_result_t>(StandInControl::get().symbol("vc_free_result"))(buf);
    return bytes;
}

} // namespace

StandInControl& StandInControl::get()
{
    // The library is opened on first use. If the constructor throws, the static stays
    // unconstructed and the next call tries again.
    static StandInControl control;
    return control;
}

std::string StandInControl::libraryPath()
{
    return PELLUM_TEST_VARNEL_CORE_PATH;
}

// Opening a path that is already loaded gives the same library instance, so the controls act on
// the state that the core link uses. RTLD_NOW makes unresolved symbols fail here instead of at a
// later call; RTLD_LOCAL keeps the names out of global lookup, so they are reached through this
// handle. The handle stays open until the process ends.
StandInControl::StandInControl() : m_library(::dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (!m_library)
        throw std::runtime_error(std::string("cannot open the stand-in core: ") + ::dlerror());
}

void* StandInControl::symbol(const char* name) const
{
    void* s = ::dlsym(m_library, name);
    if (!s)
        throw std::runtime_error(std::string("stand-in core lacks ") + name);
    return s;
}

// This variant calls the member symbol() directly, so it works only inside the class; takeBuffer
// above goes through get() instead.
#define VC_CALL(name, ...) reinterpret_cast<decltype(&::name)>(symbol(#name))(__VA_ARGS__)

void StandInControl::reset() const
{
    VC_CALL(vc_test_reset);
    // Most tests script their sync; the homeserver tests switch to the real one.
    VC_CALL(vc_test_use_scripted_sync, 1);
}

void StandInControl::useHomeserverSync() const
{
    VC_CALL(vc_test_use_scripted_sync, 0);
}

void StandInControl::setSyncTiming(int32_t pollTimeoutMs, int32_t firstBackoffMs, int32_t maxFailures,
                                   int32_t timelineLimit) const
{
    VC_CALL(vc_test_set_sync_timing, pollTimeoutMs, firstBackoffMs, maxFailures, timelineLimit);
}

void StandInControl::failRowWrites(int32_t count) const
{
    VC_CALL(vc_test_fail_row_writes, count);
}

void StandInControl::crashAfterRows() const
{
    VC_CALL(vc_test_crash_after_rows);
}

void StandInControl::setContentHash(uint32_t hash) const
{
    VC_CALL(vc_test_set_content_hash, hash);
}

void StandInControl::setDelay(int32_t funcId, int32_t ms) const
{
    VC_CALL(vc_test_set_delay_ms, funcId, ms);
}

void StandInControl::setInitializedDelay(int32_t ms) const
{
    VC_CALL(vc_test_set_initialized_delay_ms, ms);
}

void StandInControl::scriptReply(int32_t funcId, const std::vector<uint8_t>& frame) const
{
    VC_CALL(vc_test_script_reply, funcId, frame.data(), static_cast<int32_t>(frame.size()));
}

void StandInControl::pushItem(const std::vector<uint8_t>& encodedUpdate) const
{
    VC_CALL(vc_test_sync_push_item, encodedUpdate.data(), static_cast<int32_t>(encodedUpdate.size()));
}

void StandInControl::pushError(int32_t kind, const std::string& text) const
{
    VC_CALL(vc_test_sync_push_error, kind, text.c_str());
}

void StandInControl::pushPanic(const std::string& text) const
{
    VC_CALL(vc_test_sync_push_panic, text.c_str());
}

void StandInControl::pushEnd() const
{
    VC_CALL(vc_test_sync_push_end);
}

std::vector<StandInControl::LoggedCall> StandInControl::calls() const
{
    std::vector<LoggedCall> out;
    // The count is read once, so calls logged while the loop runs are left out of the result.
    const auto count = VC_CALL(vc_test_call_log_count);
    for (int32_t i = 0; i < count; ++i) {
        const auto bytes = takeBuffer(VC_CALL(vc_test_call_log_entry, i));
        corelink::WireReader r(bytes);
        LoggedCall call;
        call.id = r.readI32();
        call.name = r.readString();
        call.request = r.readBytes();
        call.args = r.readStringList();
        out.push_back(std::move(call));
    }
    return out;
}

void StandInControl::clearCalls() const
{
    VC_CALL(vc_test_call_log_clear);
}

std::vector<StandInControl::TurnEvent> StandInControl::turnLog() const
{
    const auto bytes = takeBuffer(VC_CALL(vc_test_turn_log));
    corelink::WireReader r(bytes);
    // The buffer starts with the number of events, which sizes the vector; then kind, ticket and
    // owner follow for each event in turn.
    std::vector<TurnEvent> out(static_cast<std::size_t>(r.readI32()));
    for (auto& e : out) {
        e.kind = r.readI32();
        e.ticket = r.readI64();
        e.owner = r.readI32();
    }
    return out;
}

void StandInControl::coreWrite(int32_t holdMs) const
{
    VC_CALL(vc_test_core_write, holdMs);
}

int64_t StandInControl::invokeCallback(int64_t handle, const std::vector<uint8_t>& inputs) const
{
    return VC_CALL(vc_test_invoke_callback, handle, inputs.data(), static_cast<int32_t>(inputs.size()));
}

std::optional<std::vector<uint8_t>> StandInControl::callbackOutput(int64_t callId) const
{
    const auto buf = VC_CALL(vc_test_callback_output, callId);
    // This check must come before takeBuffer, which would turn a missing output into an empty
    // vector. As it stands, nullopt means no output, while an output of length 0 gives an empty
    // vector.
    if (buf.len < 0)
        return std::nullopt;
    return takeBuffer(buf);
}

void StandInControl::releaseHandle(int64_t handle) const
{
    VC_CALL(vc_test_release_handle, handle);
}

int32_t StandInControl::liveHandles() const
{
    return VC_CALL(vc_test_live_handles);
}

StandInControl::Status StandInControl::status() const
{
    const auto bytes = takeBuffer(VC_CALL(vc_test_status));
    corelink::WireReader r(bytes);
    Status s{};
    // The reads follow the order of the core's encoding; swapping two of them would shift the
    // meaning of the bytes that follow.
    s.started = r.readBool();
    s.syncing = r.readBool();
    s.initCount = r.readI32();
    s.appPath = r.readOptionalString();
    s.matrixPath = r.readOptionalString();
    s.backendUrl = r.readOptionalString();
    s.anonKey = r.readOptionalString();
    s.accessToken = r.readOptionalString();
    s.busyTimeout = r.readI32();
    s.journalMode = r.readString();
    return s;
}

} // namespace pellum::test
