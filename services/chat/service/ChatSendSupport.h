#pragma once

#include "corelink/chat/MessageSegment.h"
#include "services/chat/service/ChatSendOptions.h"

#include <QtCore/QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

class QJsonObject;

namespace pellum::chat {

class ChatLinkPreview;
struct FileTypeConfig;

namespace sending {

//! \a object as compact JSON text, the form the core takes for event content.
QString compactJson(const QJsonObject& object);

//! The body cut into plain runs, mentions and web links, in order; empty when the text
//! has neither. Mentions outside the text or empty are dropped; of two overlapping
//! ranges the one that starts first wins (a mention before a link at the same start).
std::vector<corelink::chat::MessageSegment> buildSegments(const QString& text, const std::vector<MentionInput>& mentions);

//! A one-element JSON array of \a preview when it belongs to the text's first web link.
std::optional<QString> linkPreviewsJson(const QString& text, const ChatLinkPreview* preview);

//! The analytics kind of a send failure: "unknown", "network", "bridge_retriable",
//! "bridge_permanent", "too_large" or "rejected".
QString sendErrorType(const std::exception_ptr& error);

//! The support level of \a mimeType under \a rule: the type, the type without
//! parameters, its major type with "/*", then "*/*"; -2 when none is listed, 2 when the
//! rule lists no types.
std::int64_t supportOf(const FileTypeConfig& rule, const QString& mimeType);

//! Fails with the room's message when a file of \a mimeType and \a size may not be sent.
void validateFile(const FileTypeConfig* rule, const QString& mimeType, std::int64_t size);

//! "<transaction id>_<name>" where the name is the last path segment of \a fileName with
//! separators, control characters and dot-only segments taken out; "file" when nothing
//! is left.
QString localCopyName(const QString& transactionId, const QString& fileName);

} // namespace sending
} // namespace pellum::chat
