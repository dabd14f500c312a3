#pragma once

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace pellum::files {
class AppFile;
} // namespace pellum::files

namespace pellum::chat {

class ChatEvent;
using ChatEventPtr = std::shared_ptr<const ChatEvent>;

//! A mention typed into the composer: the member and where its name stands in the text.
struct DraftMention
{
    QString displayName;
    int start = 0;
    int end = 0;
    QString userId;
    bool operator==(const DraftMention&) const = default;
};

//! \brief What the user left unsent in a room's composer. Kept in memory only.
struct ChatDraft
{
    std::vector<std::shared_ptr<files::AppFile>> attachments;
    std::vector<DraftMention> mentions;
    //! The message answered; null for none.
    ChatEventPtr replyTo;
    QString text;

    //! Text, a reply target or an attachment; mentions alone are not worth keeping.
    bool isWorthKeeping() const { return !text.isEmpty() || replyTo != nullptr || !attachments.empty(); }
};

} // namespace pellum::chat
