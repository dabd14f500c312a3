#pragma once

#include "services/chat/models/ChatTimeline.h"
#include "services/chat/models/MessageActions.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::chatui {

//! \brief The per-kind view that shows one timeline item.
enum class MessageViewKind {
    actionNotice,
    album,
    text,
    image,
    sticker,
    audio,
    video,
    contactCard,
    file,
    location,
    encrypted,
};

//! "text", "contactCard", …: the name the message list's delegates switch on.
QString toString(MessageViewKind kind);

//! \brief What every message view and the row around it need to know of one item.
struct MessageFlags
{
    bool isOwn = false;
    bool groupChat = false;
    //! The sender label: only for another user's message in a group chat.
    std::optional<QString> senderName;
    //! The name behind the avatar; empty when neither member nor event names the sender.
    QString avatarName;
    bool selectionMode = false;
    bool isSelected = false;
    bool reactionsPresent = false;
    bool showAvatar = false;
    bool reserveAvatarSlot = false;
    bool canSwipeToReply = false;
    //! The footline sits under a media bubble.
    bool isMedia = false;

    bool operator==(const MessageFlags&) const = default;
};

//! \brief Turns one album or single-message item of a chat's timeline into the choice of
//! view, its flags and actions, and carries out the row's selection toggle. Holds no
//! state: the list asks again whenever the selection or the newest own message changes.
class MessageBuilder
{
public:
    //! What a toggle does: the item's events to flip in the selection, and the events to
    //! attach to or remove from the assistant's next turn, each by its new state.
    struct SelectionToggle
    {
        std::vector<chat::ChatEvent> toggled;
        std::vector<chat::ChatEvent> attach;
        std::vector<chat::ChatEvent> detach;
    };

    //! The view of \a item, which holds at least one event. A vCard is recognised by its
    //! MIME type exactly as written ("text/vcard", "text/x-vcard"), never by another case.
    static MessageViewKind viewKind(const chat::ChatTimelineItem& item);
    //! The event a text view shows for \a event: emotes, notices and unknown kinds become a
    //! text copy; the event itself is not changed.
    static chat::ChatEvent displayedEvent(const chat::ChatEvent& event);
    static MessageFlags flags(const chat::ChatTimelineItem& item, bool groupChat, const std::optional<QString>& userId,
                              bool isLastInGroup, const QSet<QString>& selection);
    //! The actions of the item's first event; an album keeps only delete, forward, select
    //! and ask-the-assistant.
    static chat::MessageActions actions(const chat::ChatTimelineItem& item, const chat::ChatRoom& room,
                                        const std::optional<QString>& userId,
                                        const QDateTime& now = QDateTime::currentDateTimeUtc());
    static chat::MessageActions narrowForAlbum(chat::MessageActions actions);
    //! Each event flips on its own; each is attached when it becomes selected and removed
    //! when it stops being selected, so a partly selected album stays in step with the
    //! assistant's context.
    static SelectionToggle toggleSelection(const chat::ChatTimelineItem& item, const QSet<QString>& selection);
    //! The checkbox toggles only when its new value (none counts as false) differs.
    static bool checkboxToggles(std::optional<bool> value, bool isSelected);
};

} // namespace pellum::chatui
