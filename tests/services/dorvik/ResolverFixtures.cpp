#include "ResolverFixtures.h"

#include "services/chat/models/ChatMediaInfo.h"

namespace pellum::dorvik::test {

chat::ChatEventPtr chatEvent(const EventSpec& spec)
{
    chat::ChatEvent::Fields fields;
    fields.id = QString::fromStdString(spec.id);
    fields.roomId = QString::fromStdString(spec.room);
    fields.senderId = QString::fromStdString(spec.sender);
    if (spec.senderName)
        fields.senderName = QString::fromStdString(*spec.senderName);
    fields.content = QString::fromStdString(spec.content);
    fields.contentType = spec.type;
    fields.serverTs = QDateTime::fromMSecsSinceEpoch(1767603600000);
    fields.sendStatus = chat::ChatSendStatus::sent;
    if (spec.mediaUrl)
        fields.mediaUrl = QString::fromStdString(*spec.mediaUrl);
    if (!spec.info.isEmpty() || spec.type == chat::ChatContentType::location)
        fields.mediaInfo = chat::ChatEvent::deserializeMediaInfo(spec.type, spec.info);
    return std::make_shared<const chat::ChatEvent>(std::move(fields));
}

RoomMessagePtr roomMessage(const EventSpec& spec)
{
    return std::make_shared<const DorvikRoomMessageExtended>(chatEvent(spec), spec.content);
}

DraftMessages draftMessages(const std::vector<EventSpec>& specs)
{
    DraftMessages messages;
    for (const EventSpec& spec : specs)
        messages.add(spec.id, roomMessage(spec));
    return messages;
}

} // namespace pellum::dorvik::test
