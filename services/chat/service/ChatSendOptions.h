#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {

class ChatLinkPreview;

//! A mention typed in the composer: UTF-16 positions into the text, \a end exclusive.
struct MentionInput
{
    QString displayName;
    qsizetype start = 0;
    qsizetype end = 0;
    QString userId;
};

//! The transaction id and the fraction of the bytes sent; 1.0 once more at the end.
using ChatUploadProgress = std::function<void(const QString& transactionId, double fraction)>;

//! The named arguments of a text send.
struct ChatSendTextOptions
{
    std::vector<MentionInput> mentions;
    std::optional<QString> replyToEventId;
    std::shared_ptr<const ChatLinkPreview> linkPreview;
    std::optional<QString> editOriginalEventId;
};

} // namespace pellum::chat
