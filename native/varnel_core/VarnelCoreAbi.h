#ifndef VARNEL_CORE_ABI_H
#define VARNEL_CORE_ABI_H

/*
 * The C interface of libvarnel_core, shared by the library and the program's core link.
 *
 * Every call travels as bytes: the program fills a request buffer that the library
 * allocated (vc_vec_new / vc_vec_resize) and hands it over with the function id; the
 * library answers with one reply frame (a kind byte, then the payload). Asynchronous
 * answers, stream items and callback invocations are posted to program ports through
 * the post function the program stores first. The library never calls into the program
 * in any other way.
 *
 * Callback-port messages (the library asks the program to run one of its callbacks):
 *   invoke:  i32 kind = 1, i64 handle, i64 call id, then the encoded inputs
 *   release: i32 kind = 0, i64 handle
 * The program answers an invoke with vc_deliver_callback_output(call id, buffer), the
 * buffer holding byte 0 + encoded result or byte 1 + encoded error message.
 *
 * Reply frames: byte 0 + the value; byte 1, an i32 error kind (VC_ERROR_KIND_*) and the
 * error message; byte 2 (a stream's end); byte 3 + the panic message. The program acts on
 * the kind alone; the message is for people and logs.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VC_EXPORT __attribute__((visibility("default")))

/* The interface revision both sides were built from. Bump on any change of ids, argument
 * order or value layout. */
#define VC_INTERFACE_HASH 0x5e11c0a4u

/* The kinds of failure an error frame carries. Any kind the program does not know reads as
 * VC_ERROR_KIND_OTHER. */
/* A failure the program only reports. */
#define VC_ERROR_KIND_OTHER 0
/* The crypto store was created by another user. */
#define VC_ERROR_KIND_CRYPTO_STORE_OTHER_USER 1
/* The crypto store was created by another login of this user. */
#define VC_ERROR_KIND_CRYPTO_STORE_OTHER_DEVICE 2
/* setupSecretStorage without force: the server has a key backup but no secret storage. */
#define VC_ERROR_KIND_EXISTING_BACKUP_FOUND 3
/* setupSecretStorage with force: this account type cannot reset cross-signing. */
#define VC_ERROR_KIND_CROSS_SIGNING_RESET_UNSUPPORTED 4

/* A growable buffer owned by the library. */
typedef struct vc_vec
{
    uint8_t* ptr;
    int32_t capacity;
    int32_t len;
} vc_vec;

/* A synchronous result: owned by the library until vc_free_result. */
typedef struct vc_buf
{
    uint8_t* ptr;
    int32_t len;
} vc_buf;

/* Posts a copy of [data, data + len) to a program port; false when the port is closed.
 * Callable from any thread. */
typedef int32_t (*vc_post_fn)(int64_t port, const uint8_t* data, int32_t len);

/* Run by the program once, when its runtime goes down. */
typedef void (*vc_shutdown_fn)(void);

typedef uint32_t (*vc_content_hash_t)(void);
typedef void (*vc_store_post_fn_t)(vc_post_fn post);
typedef void (*vc_init_runtime_access_t)(void* data);
typedef vc_shutdown_fn (*vc_shutdown_callback_t)(void);
typedef vc_vec (*vc_vec_new_t)(int32_t capacity);
typedef int32_t (*vc_vec_resize_t)(vc_vec* vec, int32_t needed);
typedef void (*vc_vec_free_t)(vc_vec* vec);
typedef void (*vc_dispatch_async_t)(int32_t func_id, int64_t reply_port, uint8_t* ptr, int32_t capacity,
                                    int32_t len);
typedef vc_buf (*vc_dispatch_sync_t)(int32_t func_id, uint8_t* ptr, int32_t capacity, int32_t len);
typedef void (*vc_free_result_t)(vc_buf buf);
typedef int64_t (*vc_handle_new_t)(int64_t callback_port, int64_t object_id);
typedef int64_t (*vc_handle_object_t)(int64_t handle);
typedef void (*vc_handle_drop_t)(int64_t handle);
typedef void (*vc_deliver_callback_output_t)(int64_t call_id, uint8_t* ptr, int32_t capacity, int32_t len);

VC_EXPORT uint32_t vc_content_hash(void);
VC_EXPORT void vc_store_post_fn(vc_post_fn post);
VC_EXPORT void vc_init_runtime_access(void* data);
VC_EXPORT vc_shutdown_fn vc_shutdown_callback(void);

/* Grows to max(2 x capacity, needed); 0 and an unchanged vec when memory runs out. */
VC_EXPORT vc_vec vc_vec_new(int32_t capacity);
VC_EXPORT int32_t vc_vec_resize(vc_vec* vec, int32_t needed);
/* For a request that is abandoned before it is dispatched. */
VC_EXPORT void vc_vec_free(vc_vec* vec);

/* Both take ownership of the request buffer. */
VC_EXPORT void vc_dispatch_async(int32_t func_id, int64_t reply_port, uint8_t* ptr, int32_t capacity,
                                 int32_t len);
VC_EXPORT vc_buf vc_dispatch_sync(int32_t func_id, uint8_t* ptr, int32_t capacity, int32_t len);
VC_EXPORT void vc_free_result(vc_buf buf);

/* Handles name a program object (by the program's own id) bound to its callback port. */
VC_EXPORT int64_t vc_handle_new(int64_t callback_port, int64_t object_id);
VC_EXPORT int64_t vc_handle_object(int64_t handle);
VC_EXPORT void vc_handle_drop(int64_t handle);
/* Takes ownership of the buffer (allocated with vc_vec_new). */
VC_EXPORT void vc_deliver_callback_output(int64_t call_id, uint8_t* ptr, int32_t capacity, int32_t len);

#ifdef __cplusplus
}
#endif

#endif
