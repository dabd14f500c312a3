/*
 * Decides the allowed actions in one pass over event, room and user. The levels and the delete and
 * copy rules are worked out first, because several of the exits share them: one for encrypted
 * events, one for events not yet sent, one for the rest. The flags start as false, so each path
 * only switches on what it grants.
 */
#include "services/chat/models/MessageActions.h"

namespace pellum::chat {

// The limit itself still counts as within age: for 60 seconds, 60000 ms passes and 60001 ms does
// not.
bool MessageActions::withinAge(const ChatEvent& event, std::optional<std::int64_t> maxAgeSeconds, const QDateTime& now)
{
    if (!maxAgeSeconds || *maxAgeSeconds <= 0)
        return true;
    // Times carry milliseconds; an age in milliseconds compares exactly with a limit in
    // whole seconds.
    return event.serverTs().msecsTo(now) <= *maxAgeSeconds * 1000;
}

MessageActions MessageActions::of(const ChatEvent& event, const ChatRoom& room, const std::optional<QString>& userId,
                                  const QDateTime& now)
{
    const RoomSpec& spec = room.roomSpec();
    const RoomPowerLevels& power = room.roomPowerLevels();
    const std::int64_t level = userId ? power.getUserLevel(*userId) : 0;
    const bool own = userId && event.senderId() == *userId;
    // A room that sets no level for an event type falls back to its general event level; the next
    // two lines do the same.
    const std::int64_t messageLevel = power.messageLevel().value_or(power.eventsDefault());
    const std::int64_t reactionLevel = power.reactionLevel().value_or(power.eventsDefault());
    const std::int64_t redactionLevel = power.redactionLevel().value_or(power.eventsDefault());
    // Deletion needs the room to support it and the event to be young enough. After that, one's
    // own event is measured against the redaction level, and another sender's against
    // canRedactOthers.
    const bool canDelete = spec.fields().deletion && withinAge(event, spec.fields().deleteMaxAge, now)
                           && (own ? level >= redactionLevel : power.canRedactOthers(level));
    const bool canCopy = !event.clipboardText().isEmpty();
    const ChatContentType type = event.contentType();
    const bool hasMedia = event.mediaUrl().has_value();

    MessageActions a;
    if (type == ChatContentType::encrypted) {
        a.canDelete = canDelete;
        a.canSelect = true;
        return a;
    }
    const auto status = event.sendStatus();
    // Any other state, pending and failed included, leaves copying as the one possible action.
    if (status != ChatSendStatus::bridging && status != ChatSendStatus::sent && status != ChatSendStatus::delivered) {
        a.canCopy = canCopy;
        return a;
    }
    a.canReply = spec.fields().reply && level >= messageLevel;
    a.canReact = spec.fields().reaction && level >= reactionLevel;
    // Power alone does not allow editing someone else's message; a high level has no effect when
    // own is false.
    a.canEdit = own && type == ChatContentType::text && spec.fields().edit && level >= messageLevel
                && withinAge(event, spec.fields().editMaxAge, now);
    a.canDelete = canDelete;
    a.canCopy = canCopy;
    switch (type) {
    case ChatContentType::text:
        a.canForward = canCopy;
        break;
    case ChatContentType::image:
    case ChatContentType::video:
    case ChatContentType::audio:
    case ChatContentType::file:
        a.canForward = hasMedia;
        break;
    default:
        break;
    }
    a.canShowInfo = own && room.type() != QStringLiteral("direct");
    a.canSelect = true;
    a.canAskAi = type != ChatContentType::other;
    a.canSave = (type == ChatContentType::image || type == ChatContentType::video || type == ChatContentType::file)
                && hasMedia;
    return a;
}

} // namespace pellum::chat
