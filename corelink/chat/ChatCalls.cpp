/*
 * Offers the chat operations as free functions that take the NativeCore and forward to its API
 * object. The calls that return a Future run inside calls::guarded, so a throw while fetching the
 * API or starting the call becomes a failed Future. startSync returns a stream and has no such
 * wrapper, so the same throw reaches its caller directly.
 */
#include "corelink/chat/ChatCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::chat {

namespace {

// Call this inside the guarded lambda, not before it: core.api() may throw, and outside the lambda
// that would escape as an exception.
NativeCoreApi& api(NativeCore& core)
{
    return core.api();
}

} // namespace

NativeStream<SyncUpdate> startSync(NativeCore& core, const std::string& userId, const std::string& deviceId,
                                   const std::string& homeserverUrl, const std::string& accessToken)
{
    // guarded can produce only a Future, so callers of this function need their own try block.
    return api(core).startSync(userId, deviceId, homeserverUrl, accessToken);
}

Future<void> stopSync(NativeCore& core)
{
    return calls::guarded<void>([&core] { return api(core).stopSync(); });
}

Future<std::string> sendMessage(NativeCore& core, const std::string& roomId, const std::string& body,
                                const std::vector<MessageSegment>& segments, const std::string& kind,
                                const std::optional<std::string>& replyToEventId,
                                const std::optional<std::string>& editOriginalEventId,
                                const std::optional<std::string>& existingTxnId,
                                const std::optional<std::string>& linkPreviewsJson,
                                const std::optional<MediaContent>& media,
                                const std::optional<std::string>& contentExtrasJson)
{
    // Capturing by reference is fine here because guarded runs the lambda before it returns.
    // Failures that come later are already inside the returned Future and pass through unchanged.
    return calls::guarded<std::string>([&] {
        return api(core).sendMessage(roomId, body, segments, kind, replyToEventId, editOriginalEventId, existingTxnId,
                                 linkPreviewsJson, media, contentExtrasJson);
    });
}

Future<std::string> sendReaction(NativeCore& core,
                                 const std::string& roomId, const std::string& targetEventId, const std::string& key)
{
    return calls::guarded<std::string>([&] { return api(core).sendReaction(roomId, targetEventId, key); });
}

Future<void> redactEvent(NativeCore& core, const std::string& roomId, const std::string& eventId)
{
    return calls::guarded<void>([&] { return api(core).redactEvent(roomId, eventId); });
}

Future<void> setReadMarker(NativeCore& core, const std::string& roomId, const std::string& eventId, bool readReceipts)
{
    return calls::guarded<void>([&] { return api(core).setReadMarker(roomId, eventId, readReceipts); });
}

Future<void> setActiveRoom(NativeCore& core, const std::optional<std::string>& roomId)
{
    // An absent room id is forwarded as it is; nothing here replaces it with an empty string.
    return calls::guarded<void>([&] { return api(core).setActiveRoom(roomId); });
}

} // namespace pellum::corelink::chat
