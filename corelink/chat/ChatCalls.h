/*
 * Declares the chat operations as free functions over a NativeCore, so callers need neither the
 * API interface nor the wire code. Functions that return a Future report every failure through it,
 * including a core that is not initialised; startSync is the exception and can throw.
 */
#pragma once

//! \file
//! Module `chat`: sync, sending, reactions, redactions, read markers and the active room.

#include "corelink/chat/MediaContent.h"
#include "corelink/chat/MessageSegment.h"
#include "corelink/chat/SyncUpdate.h"
#include "corelink/runtime/NativeStream.h"
#include "core/async/Future.h"

#include <optional>
#include <string>
#include <vector>

namespace pellum::corelink {
// Declared only, which keeps the core's own header out of every file that includes this one.
class NativeCore;
} // namespace pellum::corelink

namespace pellum::corelink::chat {

//! Returns the stream at once (throws StateError before NativeCore::init).
NativeStream<SyncUpdate> startSync(NativeCore& core, const std::string& userId, const std::string& deviceId,
                                   const std::string& homeserverUrl, const std::string& accessToken);
// Ends through its own Future, separate from the stream that startSync returned.
Future<void> stopSync(NativeCore& core);
// Pass std::nullopt for options that do not apply; an empty string is a present value and is sent
// as one.
Future<std::string> sendMessage(NativeCore& core, const std::string& roomId, const std::string& body,
                                const std::vector<MessageSegment>& segments, const std::string& kind,
                                const std::optional<std::string>& replyToEventId,
                                const std::optional<std::string>& editOriginalEventId,
                                const std::optional<std::string>& existingTxnId,
                                const std::optional<std::string>& linkPreviewsJson,
                                const std::optional<MediaContent>& media,
                                const std::optional<std::string>& contentExtrasJson);
Future<std::string> sendReaction(NativeCore& core,
                                 const std::string& roomId, const std::string& targetEventId, const std::string& key);
Future<void> redactEvent(NativeCore& core, const std::string& roomId, const std::string& eventId);
Future<void> setReadMarker(NativeCore& core, const std::string& roomId, const std::string& eventId, bool readReceipts);
// Pass std::nullopt when no room is active.
Future<void> setActiveRoom(NativeCore& core, const std::optional<std::string>& roomId);

} // namespace pellum::corelink::chat
