#pragma once

#include "bridge/chat/MediaContent.h"
#include "bridge/chat/MessageSegment.h"
#include "bridge/chat/SyncUpdate.h"
#include "bridge/runtime/NativeStream.h"
#include "core/async/Future.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellum::bridge {

//! \brief The call interface of the native core: one operation per call, arguments in
//! wire order. Synchronous calls block the UI thread; asynchronous ones return a Future.
//!
//! Calls without core errors fail only with NativeCorePanic (or the unexpected-reply
//! error); calls with core errors also fail with NativeCoreException.
class NativeCoreApi
{
public:
    virtual ~NativeCoreApi() = default;

    // init
    //! Starts the core on both files (application database first). Synchronous.
    virtual void init(const std::string& appDbPath, const std::string& matrixDbPath) = 0;
    //! Stops sync and closes the core's connections.
    virtual Future<void> shutdown() = 0;
    virtual std::string version() = 0;

    // supabase
    virtual void initSupabase(const std::string& url, const std::string& anonKey) = 0;
    //! Absent when nobody is signed in.
    virtual void refreshSupabaseToken(const std::optional<std::string>& accessToken) = 0;

    // write_queue
    //! Completes with a ticket once the write turn is the caller's.
    virtual Future<int64_t> dbWriteQueueAcquire() = 0;
    //! Gives the turn back. Synchronous.
    virtual void dbWriteQueueRelease(int64_t ticket) = 0;

    // chat
    //! The stream comes back at once; stream errors are NativeCoreException.
    virtual NativeStream<chat::SyncUpdate> startSync(const std::string& userId, const std::string& deviceId,
                                                     const std::string& homeserverUrl,
                                                     const std::string& accessToken) = 0;
    virtual Future<void> stopSync() = 0;
    //! Completes with the transaction id: \a existingTxnId when given, else a new one.
    virtual Future<std::string> sendMessage(const std::string& roomId, const std::string& body,
                                            const std::vector<chat::MessageSegment>& segments,
                                            const std::string& kind, const std::optional<std::string>& replyToEventId,
                                            const std::optional<std::string>& editOriginalEventId,
                                            const std::optional<std::string>& existingTxnId,
                                            const std::optional<std::string>& linkPreviewsJson,
                                            const std::optional<chat::MediaContent>& media,
                                            const std::optional<std::string>& contentExtrasJson) = 0;
    virtual Future<std::string> sendReaction(const std::string& roomId, const std::string& targetEventId,
                                             const std::string& key) = 0;
    virtual Future<void> redactEvent(const std::string& roomId, const std::string& eventId) = 0;
    virtual Future<void> setReadMarker(const std::string& roomId, const std::string& eventId, bool readReceipts) = 0;
    virtual Future<void> setActiveRoom(const std::optional<std::string>& roomId) = 0;
};

} // namespace pellum::bridge
