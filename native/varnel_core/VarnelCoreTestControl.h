#ifndef VARNEL_CORE_TEST_CONTROL_H
#define VARNEL_CORE_TEST_CONTROL_H

/*
 * The test control surface of our stand-in core. Tests reach these functions with dlsym
 * on the same library file the bridge opened. Buffers returned here are freed with
 * vc_free_result. Nothing of the program calls them.
 */

#include "native/varnel_core/VarnelCoreAbi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes a scripted sync failure carries; the code word opens the message. */
#define VC_ERROR_SYNC_FAILED 0
#define VC_ERROR_CRYPTO_STORE_OTHER_USER 1
#define VC_ERROR_CRYPTO_STORE_OTHER_DEVICE 2

/* Back to the state of a fresh process: sync stopped, connections closed, scripts,
 * delays, logs, the backend session and the write queue cleared. */
VC_EXPORT void vc_test_reset(void);
/* The hash vc_content_hash reports from now on. */
VC_EXPORT void vc_test_set_content_hash(uint32_t hash);
/* Every later asynchronous call with this id waits ms before it is handled. */
VC_EXPORT void vc_test_set_delay_ms(int32_t func_id, int32_t ms);
/* Delay before a sync session reports initialised; -1: never. Default 0. */
VC_EXPORT void vc_test_set_initialized_delay_ms(int32_t ms);
/* The next call with this id answers exactly this reply frame (queued per id). */
VC_EXPORT void vc_test_script_reply(int32_t func_id, const uint8_t* frame, int32_t len);

/* Sync script, consumed in order by the running session (or the next one). An item is
 * an encoded SyncUpdate (tag and fields); it is announced after its rows are written
 * under the core's own write turn. An error or an end finishes the session. */
VC_EXPORT void vc_test_sync_push_item(const uint8_t* update, int32_t len);
/* As vc_test_sync_push_item; before the item is announced the core runs app_rows (SQL,
 * one transaction) on its own app.sqlite connection. A failing write ends the stream. */
VC_EXPORT void vc_test_sync_push_rows(const uint8_t* update, int32_t len, const char* app_rows);
/* Runs app_rows on the core's app.sqlite connection under the core's own write turn, now.
 * Returns 0 on success; otherwise SQLite's message is kept for vc_test_last_exec_error. */
VC_EXPORT int32_t vc_test_core_exec(const char* app_rows);
VC_EXPORT vc_buf vc_test_last_exec_error(void);
VC_EXPORT void vc_test_sync_push_error(int32_t code, const char* text);
VC_EXPORT void vc_test_sync_push_panic(const char* text);
VC_EXPORT void vc_test_sync_push_end(void);

/* Call log: i32 id, string name, byte list request, list of strings decoded arguments. */
VC_EXPORT int32_t vc_test_call_log_count(void);
VC_EXPORT vc_buf vc_test_call_log_entry(int32_t index);
VC_EXPORT void vc_test_call_log_clear(void);

/* Write turn log: i32 count, then per event i32 kind (0 granted, 1 released),
 * i64 ticket, i32 owner (0 program, 1 core). */
VC_EXPORT vc_buf vc_test_turn_log(void);
/* One writer of the core's own: waits for a turn, holds it hold_ms, releases it. */
VC_EXPORT void vc_test_core_write(int32_t hold_ms);

/* Invokes a program callback; returns the call id. The output (kind byte and payload)
 * is readable once delivered; len -1 until then. */
VC_EXPORT int64_t vc_test_invoke_callback(int64_t handle, const uint8_t* inputs, int32_t len);
VC_EXPORT vc_buf vc_test_callback_output(int64_t call_id);
VC_EXPORT void vc_test_release_handle(int64_t handle);
VC_EXPORT int32_t vc_test_live_handles(void);

/* Status: bool started, bool syncing, i32 init count, opt string app path, opt string
 * matrix path, opt string backend url, opt string anon key, opt string access token,
 * i32 busy timeout (ms, of the core's app connection, 0 when closed), string journal
 * mode of the core's app connection. */
VC_EXPORT vc_buf vc_test_status(void);

#ifdef __cplusplus
}
#endif

#endif
