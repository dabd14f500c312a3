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

// Guards s_execError, which vc_test_core_exec writes and vc_test_last_exec_error reads.
std::mutex s_execErrorMutex;
std::string s_execError;

// Gives the word that leads a scripted error's message. Only the two crypto store kinds have their
// own; every other kind, known or not, reads "sync_failed".
const char* codeWord(int32_t kind)
{
    switch (kind) {
    case VC_ERROR_KIND_CRYPTO_STORE_OTHER_USER:
        return "crypto_store_other_user";
    case VC_ERROR_KIND_CRYPTO_STORE_OTHER_DEVICE:
        return "crypto_store_other_device";
    default:
        return "sync_failed";
    }
}

} // namespace

// Keeps NULL and "" apart across the C interface: NULL becomes no value, while "" becomes a value
// that is present but empty.
std::optional<std::string> optionalText(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace varnel

using varnel::Core;

extern "C" {

void vc_test_reset(void)
{
    // The callback outputs live outside Core, so they are cleared separately, and their lock is
    // taken only once the core's reset has returned.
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
    // The bytes are copied, so the caller may free its frame at once. A negative len counts as 0
    // and queues an empty frame, where frame + len would otherwise give an end before the start.
    Core::get().scriptReply(func_id, std::vector<uint8_t>(frame, frame + (len > 0 ? len : 0)));
}

void vc_test_sync_push_item(const uint8_t* update, int32_t len)
{
    using Step = varnel::SyncScript::Step;
    Core::get().script().push(
        {Step::Kind::Item, std::vector<uint8_t>(update, update + (len > 0 ? len : 0)), {}, VC_ERROR_KIND_OTHER});
}

void vc_test_sync_push_rows(const uint8_t* update, int32_t len, const char* app_rows)
{
    using Step = varnel::SyncScript::Step;
    Core::get().script().push({Step::Kind::Item, std::vector<uint8_t>(update, update + (len > 0 ? len : 0)),
                               app_rows ? app_rows : "", VC_ERROR_KIND_OTHER});
}

int32_t vc_test_core_exec(const char* app_rows)
{
    // The SQL runs before the lock is taken, so a slow write does not hold up a reader of the last
    // error. Each call replaces the stored text, and a success leaves it empty.
    auto error = Core::get().coreExec(app_rows ? app_rows : "");
    std::lock_guard lock(varnel::s_execErrorMutex);
    varnel::s_execError = error;
    return error.empty() ? 0 : 1;
}

vc_buf vc_test_last_exec_error(void)
{
    std::lock_guard lock(varnel::s_execErrorMutex);
    // The message goes out as its plain bytes, not through Writer, so the length of the buffer is
    // the length of the text.
    return varnel::toBuf(std::vector<uint8_t>(varnel::s_execError.begin(), varnel::s_execError.end()));
}

void vc_test_sync_push_error(int32_t kind, const char* text)
{
    using Step = varnel::SyncScript::Step;
    // The frame carries the kind; the code word leads the message as in the core's own.
    Core::get().script().push({Step::Kind::Error, {}, std::string(varnel::codeWord(kind)) + ": " + text, kind});
}

void vc_test_sync_push_panic(const char* text)
{
    using Step = varnel::SyncScript::Step;
    // Unlike an error, a panic carries its text as given, with no code word in front.
    Core::get().script().push({Step::Kind::Panic, {}, text, VC_ERROR_KIND_OTHER});
}

void vc_test_sync_push_end(void)
{
    using Step = varnel::SyncScript::Step;
    Core::get().script().push({Step::Kind::End, {}, {}, VC_ERROR_KIND_OTHER});
}

void vc_test_use_scripted_sync(int32_t on)
{
    Core::get().useScriptedSync(on != 0);
}

void vc_test_set_verification_timeout_ms(int32_t ms)
{
    if (ms <= 0)
        return;
    // The options start from their defaults and only the flow timeout is changed, so any other
    // option is handed over at its default.
    varnel::E2eeAccount::Options options;
    options.flowTimeout = std::chrono::milliseconds(ms);
    Core::get().setE2eeOptions(options);
}

void vc_test_set_sync_timing(int32_t poll_timeout_ms, int32_t first_backoff_ms, int32_t max_failures,
                             int32_t timeline_limit)
{
    // Each call starts from a fresh Options, so an argument of 0 or less passes on the default,
    // not the value of an earlier call. For example, (50, 0, 0, 0) followed by (0, 10, 0, 0) hands
    // over the default poll timeout the second time, with a first back-off of 10 ms.
    varnel::MatrixSyncBackend::Options options;
    if (poll_timeout_ms > 0)
        options.pollTimeout = std::chrono::milliseconds(poll_timeout_ms);
    if (first_backoff_ms > 0)
        options.firstBackoff = std::chrono::milliseconds(first_backoff_ms);
    if (max_failures > 0)
        options.maxFailures = max_failures;
    if (timeline_limit > 0)
        options.timelineLimit = timeline_limit;
    Core::get().setSyncOptions(options);
}

void vc_test_fail_row_writes(int32_t count)
{
    Core::get().sqlRows().failNextWrites(count);
}

void vc_test_crash_after_rows(void)
{
    Core::get().sqlRows().crashAfterNextRows();
}

int32_t vc_test_call_log_count(void)
{
    return static_cast<int32_t>(Core::get().log().entries().size());
}

vc_buf vc_test_call_log_entry(int32_t index)
{
    // Held as a local value, so the reference taken below stays valid while the entry is encoded.
    // The log may have grown or been cleared since the caller asked for the count, hence the range
    // check here.
    const auto entries = Core::get().log().entries();
    // The negative test must come before the cast, which would turn -1 into a huge index. A len of
    // -1 in the answer tells "no such entry" from an empty buffer.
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
    // The id is drawn before the handle is looked up, so a call with an unknown handle uses one up
    // as well; ids seen by a test can have gaps.
    const auto callId = varnel::nextCallId();
    const auto port = varnel::Runtime::portOf(handle);
    if (!port)
        return -1;
    // This is the invoke message of the callback port: kind 1, handle, call id, inputs. The
    // returned id only says that the message was handed to post; the result is fetched later with
    // vc_test_callback_output.
    varnel::Writer w;
    w.i32(1);
    w.i64(handle);
    w.i64(callId);
    // The inputs are already encoded, so they are appended raw. With NULL or no length the message
    // ends after the call id, as for a callback without arguments.
    if (inputs && len > 0)
        w.raw(inputs, static_cast<std::size_t>(len));
    varnel::Runtime::post(*port, w.data());
    return callId;
}

vc_buf vc_test_callback_output(int64_t call_id)
{
    auto& outputs = varnel::callbackOutputs();
    std::lock_guard lock(outputs.mutex);
    // Reading does not remove the output, so a test can poll until len is no longer -1 and then
    // read the same result again.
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
    // Posts the release message, kind 0 and the handle, and removes nothing itself. A test that
    // checks vc_test_live_handles has to allow for the program handling the message first.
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

void vc_test_crypto_set_account(const char* user_id, int32_t has_secret_storage, int32_t has_key_backup,
                                int32_t reset_supported, const char* recovery_key)
{
    Core::get().crypto().setAccount(user_id ? user_id : "", has_secret_storage != 0, has_key_backup != 0,
                                    reset_supported != 0, varnel::optionalText(recovery_key));
}

void vc_test_crypto_set_local_key(const char* recovery_key)
{
    Core::get().crypto().setLocalKey(varnel::optionalText(recovery_key));
}

void vc_test_crypto_set_verified(int32_t verified)
{
    Core::get().crypto().setVerified(verified != 0);
}

void vc_test_crypto_set_pending_keys(int32_t count)
{
    // Negative counts are cut to 0 before the cast; -1 would otherwise become 4294967295 pending
    // keys.
    Core::get().crypto().setPendingKeys(static_cast<uint32_t>(count < 0 ? 0 : count));
}

void vc_test_crypto_add_device(const char* user_id, const char* device_id, const char* display_name,
                               int32_t verified, int32_t cross_signed)
{
    Core::get().crypto().addDevice({user_id ? user_id : "", device_id ? device_id : "",
                                    varnel::optionalText(display_name), verified != 0, cross_signed != 0});
}

vc_buf vc_test_crypto_status(void)
{
    // One snapshot feeds all the fields, so they belong together. They are read back by position
    // alone, so a change of order or type here must also be made in the reader and in the layout
    // given in the header.
    const auto s = Core::get().crypto().status();
    varnel::Writer w;
    w.boolean(s.secretStorage);
    w.boolean(s.serverBackup);
    w.optStr(s.localKey);
    w.boolean(s.verified);
    w.i32(static_cast<int32_t>(s.pendingKeys));
    w.i32(s.retries);
    w.boolean(s.keysUploaded);
    w.i32(static_cast<int32_t>(s.sessions.size()));
    for (const auto& session : s.sessions)
        w.str(session);
    return varnel::toBuf(w.data());
}

vc_buf vc_test_verification_request(const char* user_id, const char* device_id)
{
    const auto flow = Core::get().crypto().incomingRequest(user_id ? user_id : "", device_id ? device_id : "");
    return varnel::toBuf(std::vector<uint8_t>(flow.begin(), flow.end()));
}

int32_t vc_test_verification_peer(const char* flow_id, int32_t action, const char* reason)
{
    using Action = varnel::CryptoState::PeerAction;
    // The range test guards the cast and relies on the VC_PEER values running without a gap from 0
    // to 2, with PeerAction numbered the same way. An action of 3 answers 0 without reaching the
    // crypto state.
    if (action < VC_PEER_ACCEPT || action > VC_PEER_CANCEL)
        return 0;
    return Core::get().crypto().peer(flow_id ? flow_id : "", static_cast<Action>(action), reason ? reason : "") ? 1
                                                                                                            : 0;
}

int32_t vc_test_verification_end_stream(const char* error)
{
    // NULL ends the stream without an error, while "" still counts as an error, one with an empty
    // text.
    return Core::get().crypto().endStream(varnel::optionalText(error)) ? 1 : 0;
}

int64_t vc_test_phonebook_puller(void)
{
    return Core::get().contacts().puller().value_or(-1);
}

vc_buf vc_test_synced_contacts(const char* organisation_uid)
{
    const auto lines = Core::get().contacts().synced(organisation_uid ? organisation_uid : "");
    varnel::Writer w;
    w.i32(static_cast<int32_t>(lines.size()));
    for (const auto& line : lines)
        w.str(line);
    return varnel::toBuf(w.data());
}

} // extern "C"
