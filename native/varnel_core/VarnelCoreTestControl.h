#ifndef VARNEL_CORE_TEST_CONTROL_H
#define VARNEL_CORE_TEST_CONTROL_H

/*
 * The test control surface of our stand-in core. Tests reach these functions with dlsym
 * on the same library file the core link opened. Buffers returned here are freed with
 * vc_free_result. Nothing of the program calls them.
 */

#include "native/varnel_core/VarnelCoreAbi.h"

#ifdef __cplusplus
extern "C" {
#endif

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
/* Ends the session with an error of kind (VC_ERROR_KIND_*); the message is the kind's code
 * word ("sync_failed" for VC_ERROR_KIND_OTHER), ": " and text. */
VC_EXPORT void vc_test_sync_push_error(int32_t kind, const char* text);
VC_EXPORT void vc_test_sync_push_panic(const char* text);
VC_EXPORT void vc_test_sync_push_end(void);

/* A verification flow with no message from the other device for this long is cancelled
 * with m.timeout (default ten minutes; 0 or less keeps the value). Cleared by vc_test_reset. */
VC_EXPORT void vc_test_set_verification_timeout_ms(int32_t ms);

/* startSync with a homeserver address runs the client-server sync against it; with this
 * on, the scripted sync runs instead (cleared by vc_test_reset). */
VC_EXPORT void vc_test_use_scripted_sync(int32_t on);
/* Later client-server syncs: the long-poll timeout, the first back-off step, the transient
 * failures in a row before the stream fails and the timeline limit of the sync filter.
 * 0 or less keeps a value. */
VC_EXPORT void vc_test_set_sync_timing(int32_t poll_timeout_ms, int32_t first_backoff_ms, int32_t max_failures,
                                       int32_t timeline_limit);
/* The next count row writes of the core fail before anything is written. */
VC_EXPORT void vc_test_fail_row_writes(int32_t count);
/* The next row write commits its rows and then fails before the sync position is stored,
 * as if the process died between the two. */
VC_EXPORT void vc_test_crash_after_rows(void);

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

/* Encryption account: the server side of secret storage and key backup. recovery_key
 * (letters and digits count, NULL for none) is the key that opens both. */
VC_EXPORT void vc_test_crypto_set_account(const char* user_id, int32_t has_secret_storage, int32_t has_key_backup,
                                          int32_t reset_supported, const char* recovery_key);
/* The backup key this device holds (NULL: none), whether it counts as verified, and how
 * many room keys wait for the backup. */
VC_EXPORT void vc_test_crypto_set_local_key(const char* recovery_key);
VC_EXPORT void vc_test_crypto_set_verified(int32_t verified);
VC_EXPORT void vc_test_crypto_set_pending_keys(int32_t count);
VC_EXPORT void vc_test_crypto_add_device(const char* user_id, const char* device_id, const char* display_name,
                                         int32_t verified, int32_t cross_signed);
/* Crypto status: bool secret storage, bool key backup, opt string local key, bool
 * verified, i32 pending keys, i32 decryption retries, bool keys uploaded, list of
 * strings sessions. */
VC_EXPORT vc_buf vc_test_crypto_status(void);

/* The other device of a verification. A request from it answers the new flow id (text). */
#define VC_PEER_ACCEPT 0
#define VC_PEER_CONFIRM 1
#define VC_PEER_CANCEL 2
VC_EXPORT vc_buf vc_test_verification_request(const char* user_id, const char* device_id);
/* 1 when the action applied; 0 for an unknown flow or an action out of turn. */
VC_EXPORT int32_t vc_test_verification_peer(const char* flow_id, int32_t action, const char* reason);
/* Ends the open verification stream, failing it with error when not NULL; 1 when one was
 * open. */
VC_EXPORT int32_t vc_test_verification_end_stream(const char* error);

/* The registered phone-book callback handle, -1 when none; the contacts the last sync of
 * a workspace merged (list of strings "id|name|numbers...|emails..."). */
VC_EXPORT int64_t vc_test_phonebook_puller(void);
VC_EXPORT vc_buf vc_test_synced_contacts(const char* organisation_uid);

#ifdef __cplusplus
}
#endif

#endif
