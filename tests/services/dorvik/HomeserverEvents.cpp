/*
 * Turns the JSON events of a Matrix homeserver into chat events. roomTimeline reads a room, picks
 * out its messages and fills a map of display names on the way; chatEventOf then converts one
 * event with the help of that map. The map is owned by the caller and links the two, so a sender
 * gets a name once the timeline holding the member event has been read.
 */
#include "HomeserverEvents.h"

#include "tests/testing/homeserver/SignedInHomeserver.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace pellum::dorvik::test {

// The data holds zero bytes, so the length is passed explicitly; a plain C string would end at the
// first one. The literal is split before "c" and "B" because a hex escape swallows every hex digit
// after it.
const std::string kOnePixelPng = std::string(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
    "c\0\x01\0\0\x05\0\x01\r\n-\xb4\0\0\0\0IEND\xae" "B`\x82",
    68);

using WireJson = nlohmann::json;

namespace homeserver_events {

chat::ChatContentType contentTypeOf(const WireJson& event)
{
    // A sticker is known by its event type, so this comes before the look at msgtype.
    if (textAt(event, "type") == "m.sticker")
        return chat::ChatContentType::sticker;
    const std::string msgtype = textAt(event["content"], "msgtype");
    static const std::map<std::string, chat::ChatContentType> kinds = {
        {"m.text", chat::ChatContentType::text},   {"m.image", chat::ChatContentType::image},
        {"m.video", chat::ChatContentType::video}, {"m.audio", chat::ChatContentType::audio},
        {"m.file", chat::ChatContentType::file},   {"m.location", chat::ChatContentType::location},
    };
    // A msgtype outside the table, such as m.notice, or a missing one gives other.
    const auto kind = kinds.find(msgtype);
    return kind == kinds.end() ? chat::ChatContentType::other : kind->second;
}

QJsonObject qjson(const WireJson& value)
{
    // Goes through text to cross from one JSON library to the other; a value that is not an object
    // comes out as an empty object.
    return QJsonDocument::fromJson(QByteArray::fromStdString(value.dump())).object();
}

} // namespace homeserver_events

std::string textAt(const WireJson& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

chat::ChatEventPtr chatEventOf(const WireJson& event, const std::map<std::string, std::string>& names)
{
    using namespace homeserver_events;
    // The event is const, so operator[] cannot add a missing key: content, event_id, room_id and
    // sender must be present.
    const WireJson& content = event["content"];
    chat::ChatEvent::Fields fields;
    if (const auto name = names.find(textAt(event, "sender")); name != names.end())
        fields.senderName = QString::fromStdString(name->second);
    fields.id = QString::fromStdString(event["event_id"].get<std::string>());
    fields.roomId = QString::fromStdString(event["room_id"].get<std::string>());
    fields.senderId = QString::fromStdString(event["sender"].get<std::string>());
    fields.content = QString::fromStdString(textAt(content, "body"));
    fields.contentType = contentTypeOf(event);
    fields.serverTs = QDateTime::fromMSecsSinceEpoch(event.value("origin_server_ts", 0LL));
    fields.sendStatus = chat::ChatSendStatus::sent;
    fields.isForwarded = content.value("is_forwarded", false);
    if (content.contains("url"))
        fields.mediaUrl = QString::fromStdString(content["url"].get<std::string>());
    // A location keeps geo_uri directly in its content, while the other kinds describe their media
    // under info.
    if (fields.contentType == chat::ChatContentType::location)
        fields.mediaInfo = chat::ChatEvent::deserializeMediaInfo(
            fields.contentType, QJsonObject{{QStringLiteral("geo_uri"), QString::fromStdString(textAt(content, "geo_uri"))}});
    else if (content.contains("info"))
        fields.mediaInfo = chat::ChatEvent::deserializeMediaInfo(fields.contentType, qjson(content["info"]));
    return std::make_shared<const chat::ChatEvent>(std::move(fields));
}

std::vector<WireJson> roomTimeline(pellum::test::SignedInHomeserver& server, const std::string& roomId,
                                   std::map<std::string, std::string>& names)
{
    std::vector<WireJson> events;
    // One page is read: at most 100 events, with member and other state events counting towards
    // that limit.
    const WireJson page = server.get("/_matrix/client/v3/rooms/" + roomId + "/messages?dir=f&limit=100");
    for (const WireJson& event : page.at("chunk")) {
        // The state_key is the user the membership is about. Later events overwrite earlier ones,
        // so after a rename the newest name applies to old messages too.
        if (textAt(event, "type") == "m.room.member" && event["content"].contains("displayname"))
            names[textAt(event, "state_key")] = textAt(event["content"], "displayname");
        if (textAt(event, "type") == "m.room.message" || textAt(event, "type") == "m.sticker")
            events.push_back(event);
    }
    return events;
}

} // namespace pellum::dorvik::test
