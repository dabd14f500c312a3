/*
 * Turns a JSON description of a room into real accounts, memberships and events by calling the
 * homeserver step by step. Accounts come first, then the room, then its members, then the events
 * in the order listed. Each event kind is translated into a type and content and sent, and the id
 * that comes back is kept under the fixture's own label. Replies, edits, reactions and redactions
 * look their target up among those labels, so the order of the list matters. A malformed fixture
 * is refused with a bad JSON error.
 */
#include "testing/homeserver/RoomFixture.h"

#include "testing/homeserver/Homeserver.h"
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/MatrixIds.h"

#include <map>

namespace pellum::homeserver {

namespace {

// Reads an optional string member. Only an absent key gives the fallback; a present value of
// another type, null included, is refused.
std::string text(const Json& item, const char* key, const std::string& fallback = {})
{
    if (!item.contains(key))
        return fallback;
    if (!item[key].is_string())
        badJson(std::string("The fixture's '") + key + "' must be a string");
    return item[key].get<std::string>();
}

// The smallest valid PNG (one transparent pixel) serves for every kind: clients only
// need the address to resolve.
const unsigned char kPixelPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                                   0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06,
                                   0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44,
                                   0x41, 0x54, 0x78, 0x9c, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0d,
                                   0x0a, 0x2d, 0xb4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
                                   0x60, 0x82};

//! A stored stand-in file for media kinds without a "url".
std::string storedMedia(Homeserver& hs, const std::string& uploader, const std::string& mime, const std::string& name)
{
    // The generator always puts a sigil in front, and media ids have none, so the first character
    // is dropped and 24 letters and digits remain.
    const std::string mediaId = ids::make('m').substr(1);
    hs.locked([&](Homeserver::Parts& p) {
        // The explicit length matters: the picture contains zero bytes, and a string built from
        // the pointer alone would stop at the first one.
        p.store.putMedia(mediaId, uploader, mime, name,
                         std::string(reinterpret_cast<const char*>(kPixelPng), sizeof kPixelPng));
    });
    return "mxc://" + hs.serverName() + "/" + mediaId;
}

// What a media kind declares about itself. An empty msgtype marks the sticker, which is told apart
// by its event type instead.
struct MediaKind
{
    const char* msgtype;
    const char* mime;
    const char* name;
};

const std::map<std::string, MediaKind> kMediaKinds = {
    {"image", {"m.image", "image/png", "image.png"}},    {"video", {"m.video", "video/mp4", "video.mp4"}},
    {"audio", {"m.audio", "audio/ogg", "audio.ogg"}},    {"voice", {"m.audio", "audio/ogg", "voice.ogg"}},
    {"file", {"m.file", "application/pdf", "file.pdf"}}, {"vcard", {"m.file", "text/vcard", "contact.vcf"}},
    {"sticker", {"", "image/png", "sticker.png"}},
};

} // namespace

// Items are checked as they are reached, not up front, so when a later one is refused the room and
// the events before it have already been made.
Json seedRoom(Homeserver& hs, const Json& fixture)
{
    if (!fixture.is_object())
        badJson("The fixture must be an object");
    // Remembers the full user id of each localpart, so an account is ensured once per call however
    // often it is named.
    std::map<std::string, std::string> users;
    auto user = [&](const std::string& localpart) {
        auto it = users.find(localpart);
        if (it == users.end())
            it = users.emplace(localpart, hs.ensureUser(localpart)).first;
        return it->second;
    };
    const std::string creator = user(text(fixture, "creator", "alice"));
    std::string roomId = text(fixture, "room_id");
    // Name, topic and encryption go into the creation request alone, so they have no effect when
    // the fixture names an existing room.
    if (roomId.empty()) {
        Json request = {{"preset", "private_chat"}};
        if (fixture.contains("name"))
            request["name"] = text(fixture, "name");
        if (fixture.contains("topic"))
            request["topic"] = text(fixture, "topic");
        // As part of the initial state, encryption is on before any fixture event is sent.
        if (fixture.value("encrypted", false))
            request["initial_state"] = Json::array(
                {{{"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        roomId = hs.createRoom(creator, request);
    }
    for (const auto& member : fixture.value("members", Json::array())) {
        if (!member.is_string())
            badJson("Fixture members are localparts");
        const std::string id = user(member.get<std::string>());
        // A private chat is joined by invitation, so the creator has to invite before the member
        // can join.
        hs.setMembership(creator, roomId, id, "invite");
        hs.setMembership(id, roomId, id, "join");
    }

    // Fixture label to event id. An entry is added after its event is sent, so an item cannot
    // target itself or a later one. A repeated label points to the latest event carrying it.
    std::map<std::string, std::string> labelled;
    auto target = [&](const Json& item) {
        const auto it = labelled.find(text(item, "target"));
        if (it == labelled.end())
            badJson("The fixture's 'target' names no earlier event");
        return it->second;
    };
    for (const auto& item : fixture.value("events", Json::array())) {
        if (!item.is_object())
            badJson("Fixture events are objects");
        const std::string kind = text(item, "kind", "text");
        // Naming a sender makes the account but does not put it in the room; that is what the
        // members list is for.
        const std::string sender = user(text(item, "sender", text(fixture, "creator", "alice")));
        // Without a body the kind's own name is the text, so a bare notice says "notice".
        const std::string body = text(item, "body", kind);
        std::string type = "m.room.message";
        std::optional<std::string> stateKey;
        Json content;
        if (kind == "text" || kind == "emote" || kind == "notice") {
            content = {{"msgtype", "m." + kind}, {"body", body}};
        } else if (kind == "html") {
            content = {{"msgtype", "m.text"}, {"body", body}, {"format", "org.matrix.custom.html"},
                       {"formatted_body", text(item, "html", "<b>" + body + "</b>")}};
        } else if (const auto media = kMediaKinds.find(kind); media != kMediaKinds.end()) {
            // A given address is used as it stands and nothing is stored for it.
            const std::string url = item.contains("url") ? text(item, "url")
                                                         : storedMedia(hs, sender, media->second.mime, media->second.name);
            // Here the default body is the file name, not the kind: a bare image says "image.png".
            content = {{"body", text(item, "body", media->second.name)},
                       {"url", url},
                       // A stored file declares its own length; a given "url" keeps the old 68.
                       {"info", {{"mimetype", media->second.mime},
                                 {"size", item.contains("url") ? 68 : int(sizeof kPixelPng)}}}};
            // Stickers have an event type of their own and carry no msgtype.
            if (kind == "sticker")
                type = "m.sticker";
            else
                content["msgtype"] = media->second.msgtype;
            // Matches the one-pixel picture. The update merges into info, so the mimetype and size
            // set above stay.
            if (kind == "image" || kind == "sticker")
                content["info"].update({{"w", 1}, {"h", 1}});
            if (kind == "video" || kind == "audio" || kind == "voice")
                content["info"]["duration"] = item.value("duration_ms", 3000);
            // Voice shares m.audio with plain audio; these two extra blocks are what lets a client
            // show it as a voice message.
            if (kind == "voice") {
                content["org.matrix.msc3245.voice"] = Json::object();
                content["org.matrix.msc1767.audio"] = {{"duration", item.value("duration_ms", 3000)},
                                                       {"waveform", Json::array({0, 256, 512, 256, 0})}};
            }
        } else if (kind == "location") {
            content = {{"msgtype", "m.location"}, {"body", body}, {"geo_uri", text(item, "geo_uri", "geo:51.5008,0.1247")}};
        } else if (kind == "reply") {
            content = {{"msgtype", "m.text"}, {"body", body}, {"m.relates_to", {{"m.in_reply_to", {{"event_id", target(item)}}}}}};
        } else if (kind == "edit") {
            // The outer body is the fallback for clients that don't know edits, and m.new_content
            // holds the replacement. A body of "Hi" is sent as "* Hi" outside and "Hi" inside.
            content = {{"msgtype", "m.text"},
                       {"body", "* " + body},
                       {"m.new_content", {{"msgtype", "m.text"}, {"body", body}}},
                       {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", target(item)}}}};
        } else if (kind == "reaction") {
            type = "m.reaction";
            content = {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target(item)}, {"key", text(item, "key", "+1")}}}};
        } else if (kind == "redaction") {
            // Resolved before the lock is taken, so an unknown target is refused without entering
            // the locked section.
            const std::string redacted = target(item);
            const std::string id = hs.locked([&](Homeserver::Parts& p) {
                Json reason = Json::object();
                if (item.contains("reason"))
                    reason["reason"] = text(item, "reason");
                return p.graph.redact(sender, roomId, redacted, reason).eventId;
            });
            // A redaction goes through the room graph instead of the common send below, so it
            // records its label here and then skips the rest of the loop.
            if (item.contains("id"))
                labelled[text(item, "id")] = id;
            continue;
        } else if (kind == "encrypted") {
            // Opaque to the server, as every encrypted event is.
            type = "m.room.encrypted";
            content = {{"algorithm", "m.megolm.v1.aes-sha2"},
                       {"ciphertext", text(item, "ciphertext", "AwgAEnAC0mTt4lHk3ag8jsOVSO0kZRnM")},
                       {"device_id", "FIXTUREDEV"},
                       {"sender_key", "fixture+sender+key"},
                       {"session_id", text(item, "session_id", "fixture-session")}};
        } else if (kind == "event") {
            type = text(item, "type");
            content = item.value("content", Json::object());
            // Presence decides, not the value: an empty "state_key" still makes a state event,
            // while leaving it out makes an ordinary one.
            if (item.contains("state_key"))
                stateKey = text(item, "state_key");
        } else {
            badJson("Unknown fixture kind " + kind);
        }
        Origin origin;
        // Zero, negative and fractional values are refused, even 1000.0, since that is parsed as a
        // floating-point number.
        if (item.contains("ts")) {
            if (!item["ts"].is_number_integer() || item["ts"].get<std::int64_t>() <= 0)
                badJson("The fixture's 'ts' must be a positive integer of milliseconds");
            origin.originTs = item["ts"].get<std::int64_t>();
        }
        const std::string id = hs.send(sender, roomId, type, content, stateKey, origin);
        if (item.contains("id"))
            labelled[text(item, "id")] = id;
    }
    // Starts as an object so that a fixture without labels answers {} and not null. Unlabelled
    // events are left out.
    Json events = Json::object();
    for (const auto& [label, id] : labelled)
        events[label] = id;
    return {{"room_id", roomId}, {"events", events}};
}

} // namespace pellum::homeserver
