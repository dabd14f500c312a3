// The test control surface (VarnelCoreTestControl.h).
#include "native/varnel_core/VarnelCoreTestControl.h"

#include "native/varnel_core/CallbackOutputs.h"
#include "native/varnel_core/Core.h"
#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/Runtime.h"

#include <atomic>
#include <map>
#include <mutex>

namespace varnel {

namespace {

std::atomic<int64_t> s_nextCallId{1};
std::mutex s_execErrorMutex;
std::string s_execError;

const char* codeWord(int32_t code)
{
    switch (code) {
    case VC_ERROR_CRYPTO_STORE_OTHER_USER:
        return "crypto_store_other_user";
    case VC_ERROR_CRYPTO_STORE_OTHER_DEVICE:
        return "crypto_store_other_device";
    default:
        return "sync_failed";
    }
}

} // namespace

} // namespace varnel

using varnel::Core;

extern "C" {

void vc_test_reset(void)
{
    Core::get().reset();
    auto& outputs = varnel::callbackOutputs();
    std::lock_guard lock(outputs.mutex);
    outputs.outputs.clear();
}

void vc_test_set_content_hash(uint32_t hash)
{
    Core::get().contentHash = hash;
}

void vc_test_set_delay_ms(int32_t func_id, int32_t ms)
{
    Core::get().setDelay(func_id, ms);
}

void vc_test_set_initialized_delay_ms(int32_t ms)
{
    Core::get().script().setInitializedDelay(ms);
}

void vc_test_script_reply(int32_t func_id, const uint8_t* frame, int32_t len)
{
    Core::get().scriptReply(func_id, std::vector<uint8_t>(frame, frame + (len > 0 ? len : 0)));
}

void vc_test_sync_push_item(const uint8_t* update, int32_t len)
{
    using Step = varnel::SyncScript::Step;
    Core::get().script().push({Step::Kind::Item, std::vector<uint8_t>(update, update + (len > 0 ? len : 0)), {}});
}

void vc_test_sync_push_rows(const uint8_t* update, int32_t len, const char* app_rows)
{
    using Step = varnel::SyncScript::Step;
    Core::get().script().push(
        {Step::Kind::Item, std::vector<uint8_t>(update, update + (len > 0 ? len : 0)), app_rows ? app_rows : ""});
}

int32_t vc_test_core_exec(const char* app_rows)
{
    auto error = Core::get().coreExec(app_rows ? app_rows : "");
    std::lock_guard lock(varnel::s_execErrorMutex);
    varnel::s_execError = error;
    return error.empty() ? 0 : 1;
}

vc_buf vc_test_last_exec_error(void)
{
    std::lock_guard lock(varnel::s_execErrorMutex);
    return varnel::toBuf(std::vector<uint8_t>(varnel::s_execError.begin(), varnel::s_execError.end()));
}

void vc_test_sync_push_error(int32_t code, const char* text)
{
    using Step = varnel::SyncScript::Step;
    // The code word leads, so that the program can tell the kind without searching text
    // that may quote outside input.
    Core::get().script().push({Step::Kind::Error, {}, std::string(varnel::codeWord(code)) + ": " + text});
}

void vc_test_sync_push_panic(const char* text)
{
    using Step = varnel::SyncScript::Step;
    Core::get().script().push({Step::Kind::Panic, {}, text});
}

void vc_test_sync_push_end(void)
{
    using Step = varnel::SyncScript::Step;
    Core::get().script().push({Step::Kind::End, {}, {}});
}

int32_t vc_test_call_log_count(void)
{
    return static_cast<int32_t>(Core::get().log().entries().size());
}

vc_buf vc_test_call_log_entry(int32_t index)
{
    const auto entries = Core::get().log().entries();
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return {nullptr, -1};
    const auto& e = entries[static_cast<std::size_t>(index)];
    varnel::Writer w;
    w.i32(e.id);
    w.str(e.name);
    w.bytes(e.request);
    w.i32(static_cast<int32_t>(e.args.size()));
    for (const auto& a : e.args)
        w.str(a);
    return varnel::toBuf(w.data());
}

void vc_test_call_log_clear(void)
{
    Core::get().log().clear();
}

vc_buf vc_test_turn_log(void)
{
    const auto events = Core::get().turns().events();
    varnel::Writer w;
    w.i32(static_cast<int32_t>(events.size()));
    for (const auto& e : events) {
        w.i32(e.kind);
        w.i64(e.ticket);
        w.i32(static_cast<int32_t>(e.owner));
    }
    return varnel::toBuf(w.data());
}

void vc_test_core_write(int32_t hold_ms)
{
    Core::get().coreWrite(hold_ms);
}

int64_t vc_test_invoke_callback(int64_t handle, const uint8_t* inputs, int32_t len)
{
    const auto callId = varnel::s_nextCallId++;
    const auto port = varnel::Runtime::portOf(handle);
    if (!port)
        return -1;
    varnel::Writer w;
    w.i32(1);
    w.i64(handle);
    w.i64(callId);
    if (inputs && len > 0)
        w.raw(inputs, static_cast<std::size_t>(len));
    varnel::Runtime::post(*port, w.data());
    return callId;
}

vc_buf vc_test_callback_output(int64_t call_id)
{
    auto& outputs = varnel::callbackOutputs();
    std::lock_guard lock(outputs.mutex);
    auto it = outputs.outputs.find(call_id);
    if (it == outputs.outputs.end())
        return {nullptr, -1};
    return varnel::toBuf(it->second);
}

void vc_test_release_handle(int64_t handle)
{
    const auto port = varnel::Runtime::portOf(handle);
    if (!port)
        return;
    varnel::Writer w;
    w.i32(0);
    w.i64(handle);
    varnel::Runtime::post(*port, w.data());
}

int32_t vc_test_live_handles(void)
{
    return varnel::Runtime::liveHandles();
}

vc_buf vc_test_status(void)
{
    return varnel::toBuf(Core::get().status());
}

} // extern "C"
