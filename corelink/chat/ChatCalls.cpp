#include "corelink/chat/ChatCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::chat {

namespace {

NativeCoreApi& api()
{
    return NativeCore::instance().api();
}

} // namespace

NativeStream<SyncUpdate> startSync(const std::string& userId, const std::string& deviceId,
                                   const std::string& homeserverUrl, const std::string& accessToken)
{
    return api().startSync(userId, deviceId, homeserverUrl, accessToken);
}

Future<void> stopSync()
{
    return calls::guarded<void>([] { return api().stopSync(); });
}

Future<std::string> sendMessage(const std::string& roomId, const std::string& body,
                                const std::vector<MessageSegment>& segments, const std::string& kind,
                                const std::optional<std::string>& replyToEventId,
                                const std::optional<std::string>& editOriginalEventId,
                                const std::optional<std::string>& existingTxnId,
                                const std::optional<std::string>& linkPreviewsJson,
                                const std::optional<MediaContent>& media,
                                const std::optional<std::string>& contentExtrasJson)
{
    return calls::guarded<std::string>([&] {
        return api().sendMessage(roomId, body, segments, kind, replyToEventId, editOriginalEventId, existingTxnId,
                                 linkPreviewsJson, media, contentExtrasJson);
    });
}

Future<std::string> sendReaction(const std::string& roomId, const std::string& targetEventId, const std::string& key)
{
    return calls::guarded<std::string>([&] { return api().sendReaction(roomId, targetEventId, key); });
}

Future<void> redactEvent(const std::string& roomId, const std::string& eventId)
{
    return calls::guarded<void>([&] { return api().redactEvent(roomId, eventId); });
}

Future<void> setReadMarker(const std::string& roomId, const std::string& eventId, bool readReceipts)
{
    return calls::guarded<void>([&] { return api().setReadMarker(roomId, eventId, readReceipts); });
}

Future<void> setActiveRoom(const std::optional<std::string>& roomId)
{
    return calls::guarded<void>([&] { return api().setActiveRoom(roomId); });
}

} // namespace pellum::corelink::chat
