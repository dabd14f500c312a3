#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/DraftMessages.h"

#include <QtCore/QJsonObject>

#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::test {

//! One chat message of a drafting test.
struct EventSpec
{
    explicit EventSpec(std::string id, std::string content = {}) : id(std::move(id)), content(std::move(content)) {}
    EventSpec& inRoom(std::string value) { room = std::move(value); return *this; }
    EventSpec& from(std::string value, std::optional<std::string> name = std::nullopt)
    {
        sender = std::move(value);
        senderName = std::move(name);
        return *this;
    }
    EventSpec& kind(chat::ChatContentType value) { type = value; return *this; }
    EventSpec& media(std::optional<std::string> url, QJsonObject value = {})
    {
        mediaUrl = std::move(url);
        info = std::move(value);
        return *this;
    }

    std::string id;
    std::string room = "!room:pellum.test";
    std::string sender = "@whatsapp_12025550111:pellum.test";
    std::string content;
    chat::ChatContentType type = chat::ChatContentType::text;
    std::optional<std::string> mediaUrl;
    //! The attachment's information as the message content carries it.
    QJsonObject info;
    std::optional<std::string> senderName;
};

chat::ChatEventPtr chatEvent(const EventSpec& spec);
//! The event as a model message, its rendered text the event's content.
RoomMessagePtr roomMessage(const EventSpec& spec);
DraftMessages draftMessages(const std::vector<EventSpec>& specs);

//! A fetched file \a name whose stored form lies under the record's uid.
DownloadedFile fileNamed(const std::string& name, files::FileType type, const std::string& mime);

} // namespace pellum::dorvik::test
