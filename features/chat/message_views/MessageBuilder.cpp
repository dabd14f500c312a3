/*
 * Works out what the message list needs for one timeline item: which view shows it, its flags, its
 * permitted actions and the effect of a selection toggle. All of it is computed from the
 * arguments, and the selection is only read; toggleSelection returns the changes for the caller to
 * apply. An item's first event stands for the whole item in most answers, so an item must hold at
 * least one event.
 */
#include "features/chat/message_views/MessageBuilder.h"

#include "services/chat/models/ChatMediaInfo.h"

namespace pellum::chatui {

using chat::ChatContentType;

QString toString(MessageViewKind kind)
{
    switch (kind) {
    case MessageViewKind::actionNotice: return QStringLiteral("actionNotice");
    case MessageViewKind::album: return QStringLiteral("album");
    case MessageViewKind::text: return QStringLiteral("text");
    case MessageViewKind::image: return QStringLiteral("image");
    case MessageViewKind::sticker: return QStringLiteral("sticker");
    case MessageViewKind::audio: return QStringLiteral("audio");
    case MessageViewKind::video: return QStringLiteral("video");
    case MessageViewKind::contactCard: return QStringLiteral("contactCard");
    case MessageViewKind::file: return QStringLiteral("file");
    case MessageViewKind::location: return QStringLiteral("location");
    case MessageViewKind::encrypted: return QStringLiteral("encrypted");
    }
    // The switch has no default, so compilers can warn when a new kind lacks a name; this line is
    // reached only by a value outside the enumerators.
    return {};
}

namespace {

bool isVCard(const chat::ChatEvent& event)
{
    // Media info can be absent and so can its MIME type; both are tested before the type is read
    // below.
    const auto& info = event.mediaInfo();
    if (!info || info->kind() != chat::ChatMediaInfo::Kind::file || !info->mimetype())
        return false;
    return *info->mimetype() == QLatin1String("text/vcard") || *info->mimetype() == QLatin1String("text/x-vcard");
}

QString memberOrEventName(const chat::ChatEvent& event)
{
    // A display name that is present but empty still wins over the event's own sender name.
    if (event.senderMember() && event.senderMember()->displayName())
        return *event.senderMember()->displayName();
    return event.senderName().value_or(QString());
}

} // namespace

MessageViewKind MessageBuilder::viewKind(const chat::ChatTimelineItem& item)
{
    // Calling front() on an empty list is undefined behaviour, hence the rule that items are never
    // empty.
    const auto& first = item.events().front();
    // Tested before the album check, so an item that starts with an action notice is shown as a
    // notice whatever its kind.
    if (first.contentType() == ChatContentType::actionNotice)
        return MessageViewKind::actionNotice;
    if (item.kind() == chat::ChatTimelineItem::Kind::Album)
        return MessageViewKind::album;
    switch (first.contentType()) {
    case ChatContentType::text: return MessageViewKind::text;
    case ChatContentType::image: return MessageViewKind::image;
    case ChatContentType::sticker: return MessageViewKind::sticker;
    case ChatContentType::audio: return MessageViewKind::audio;
    case ChatContentType::video: return MessageViewKind::video;
    case ChatContentType::file: return isVCard(first) ? MessageViewKind::contactCard : MessageViewKind::file;
    case ChatContentType::location: return MessageViewKind::location;
    case ChatContentType::encrypted: return MessageViewKind::encrypted;
    // Emotes, notices and unknown kinds end here, matching displayedEvent, which gives the text
    // view a copy of them typed as text.
    default: return MessageViewKind::text;
    }
}

chat::ChatEvent MessageBuilder::displayedEvent(const chat::ChatEvent& event)
{
    switch (event.contentType()) {
    case ChatContentType::emote:
    case ChatContentType::notice:
    case ChatContentType::other: {
        chat::ChatEvent::Changes changes;
        // The content type is the only change requested.
        changes.contentType = ChatContentType::text;
        return event.copyWith(changes);
    }
    default: return event;
    }
}

MessageFlags MessageBuilder::flags(const chat::ChatTimelineItem& item, bool groupChat,
                                   const std::optional<QString>& userId, bool isLastInGroup,
                                   const QSet<QString>& selection)
{
    const auto& events = item.events();
    const auto& first = events.front();
    const bool album = item.kind() == chat::ChatTimelineItem::Kind::Album;
    MessageFlags f;
    // With no user id nothing counts as own, and in a group chat each message then gets a sender
    // label and an avatar slot.
    f.isOwn = userId && first.senderId() == *userId;
    f.groupChat = groupChat;
    f.avatarName = memberOrEventName(first);
    // An empty name leaves the label without a value, so no blank label is asked for.
    if (groupChat && !f.isOwn)
        f.senderName = f.avatarName.isEmpty() ? std::optional<QString>() : f.avatarName;
    f.selectionMode = !selection.isEmpty();
    // One selected event is enough to mark a whole album as selected.
    for (const auto& e : events)
        f.isSelected = f.isSelected || selection.contains(e.id());
    // An album reports reactions on any of its events, a single message only its own.
    if (album) {
        for (const auto& e : events)
            f.reactionsPresent = f.reactionsPresent || (e.reactions() && !e.reactions()->isEmpty());
    } else {
        f.reactionsPresent = first.reactions() && !first.reactions()->isEmpty();
    }
    // The slot is reserved even while the avatar is hidden. Of three messages in a row from one
    // other user in a group, all three reserve it but only the last shows the avatar; in selection
    // mode none does.
    f.showAvatar = groupChat && !f.isOwn && !f.selectionMode && isLastInGroup;
    f.reserveAvatarSlot = groupChat && !f.isOwn;
    f.canSwipeToReply = !album && first.contentType() != ChatContentType::encrypted;
    const auto type = first.contentType();
    // Stickers, locations and albums do not count as media here.
    f.isMedia = !album
                && (type == ChatContentType::image || type == ChatContentType::video || type == ChatContentType::audio
                    || type == ChatContentType::file);
    return f;
}

chat::MessageActions MessageBuilder::actions(const chat::ChatTimelineItem& item, const chat::ChatRoom& room,
                                             const std::optional<QString>& userId, const QDateTime& now)
{
    // An album's actions are those of its first event; the others are not consulted.
    const auto actions = chat::MessageActions::of(item.events().front(), room, userId, now);
    return item.kind() == chat::ChatTimelineItem::Kind::Album ? narrowForAlbum(actions) : actions;
}

// Works on its own copy and only switches permissions off, so an action the first event lacked is
// never granted and a second pass changes nothing.
chat::MessageActions MessageBuilder::narrowForAlbum(chat::MessageActions actions)
{
    actions.canReply = false;
    actions.canReact = false;
    actions.canEdit = false;
    actions.canCopy = false;
    actions.canShowInfo = false;
    actions.canSave = false;
    return actions;
}

MessageBuilder::SelectionToggle MessageBuilder::toggleSelection(const chat::ChatTimelineItem& item,
                                                                const QSet<QString>& selection)
{
    SelectionToggle toggle;
    toggle.toggled = item.events();
    // Sorted by the state before the flip. With events a, b, c and only a selected, a goes to
    // detach and b and c to attach, while toggled holds all three.
    for (const auto& e : item.events())
        (selection.contains(e.id()) ? toggle.detach : toggle.attach).push_back(e);
    return toggle;
}

bool MessageBuilder::checkboxToggles(std::optional<bool> value, bool isSelected)
{
    // A checkbox reporting true for an item already selected changes nothing; one reporting no
    // value for a selected item toggles it off.
    return value.value_or(false) != isSelected;
}

} // namespace pellum::chatui
