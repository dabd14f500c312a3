#pragma once

#include "corelink/chat/MediaContent.h"
#include "corelink/chat/MessageSegment.h"
#include "services/chat/service/ChatSender.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::chat {

//! The named arguments of one call of the core's sendMessage besides body, kind and room.
struct ChatSender::SendArgs
{
    std::vector<corelink::chat::MessageSegment> segments;
    std::optional<QString> replyToEventId;
    std::optional<QString> editOriginalEventId;
    std::optional<QString> existingTxnId;
    std::optional<QString> linkPreviewsJson;
    std::optional<corelink::chat::MediaContent> media;
    QJsonObject contentExtras;
};

} // namespace pellum::chat
