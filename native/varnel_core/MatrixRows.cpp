/*
 * Turns the homeserver's sync responses and history pages, and the messages and reactions sent
 * from here, into SQL statements with bound values in a RowBatch, along with notices of what
 * changed. Both forms of syncResponse walk the rooms by section and hand each to syncRoom, which
 * passes state to stateEvent and timeline events to timelineEvent; one builds the rows at once,
 * the other leaves a producer that decodes a room at a time. Power levels and the bridge bot are
 * remembered per room across calls, so the order of events matters. A local send is stored under
 * its transaction id and renamed once its event id is known.
 */
#include "native/varnel_core/MatrixRows.h"

#include "core/json/BoundedJson.h"
#include "native/varnel_core/JsonSpans.h"
#include "native/varnel_core/RowWriter.h"
#include "native/varnel_core/SyncUpdates.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace varnel {

using nlohmann::json;

namespace {

// Statement texts. Everything from the homeserver is bound, never spliced in.
const char* const kEnsureRoom = "INSERT INTO chat_rooms (room_id, type) VALUES (?1, 'group') ON CONFLICT(room_id) DO NOTHING";
// The room updates from here on change nothing, and raise no error, when the room has no row yet.
// That is why syncRoom adds kEnsureRoom before the others.
const char* const kRoomName = "UPDATE chat_rooms SET name = ?2, name_ts = ?3 WHERE room_id = ?1";
const char* const kRoomTopic = "UPDATE chat_rooms SET topic = ?2, topic_ts = ?3 WHERE room_id = ?1";
const char* const kRoomAvatar = "UPDATE chat_rooms SET avatar = ?2, avatar_ts = ?3 WHERE room_id = ?1";
// Encryption is a one-way switch: no statement here sets the flag back to 0.
const char* const kRoomEncrypted = "UPDATE chat_rooms SET is_encrypted = 1 WHERE room_id = ?1";
const char* const kRoomHistory = "UPDATE chat_rooms SET history_visibility = ?2 WHERE room_id = ?1";
// The program marks a bridge's management room itself; sync never takes that back.
const char* const kRoomType =
    "UPDATE chat_rooms SET type = ?2 WHERE room_id = ?1 AND type IS NOT 'management_room'";
const char* const kRoomMembership = "UPDATE chat_rooms SET membership_state = ?2 WHERE room_id = ?1";
// The homeserver sends just the counts that changed. A summary with a joined count of 5 and no
// invited count binds 5 and NULL: member_count becomes 5 and invite_count stays as it was.
const char* const kRoomCounts = "UPDATE chat_rooms SET member_count = COALESCE(?2, member_count), "
                                "invite_count = COALESCE(?3, invite_count) WHERE room_id = ?1";
const char* const kRoomUnread = "UPDATE chat_rooms SET unread_count = COALESCE(?2, unread_count), "
                                "unread_mentions = COALESCE(?3, unread_mentions) WHERE room_id = ?1";
const char* const kRoomBridge =
    "UPDATE chat_rooms SET bot_id = ?2, bridge_chat_id = ?3, bridge_account_id = ?4 WHERE room_id = ?1";
const char* const kRoomSpecRef = "UPDATE chat_rooms SET room_spec_id = ?2 WHERE room_id = ?1";
// The two tokens move differently: the oldest is kept once set, the newest is replaced whenever
// there is a new one. From an empty row, p1 and n1 give p1 and n1; a later p2 and n2 then give p1
// and n2.
const char* const kRoomTokens = "UPDATE chat_rooms SET oldest_known_token = COALESCE(oldest_known_token, ?2), "
                                "newest_known_token = COALESCE(?3, newest_known_token) WHERE room_id = ?1";
// With equal times the statement that runs later wins, which fits syncRoom, where the later of two
// messages with one timestamp counts as the newer.
const char* const kRoomLatest =
    "UPDATE chat_rooms SET last_activity = ?2, latest_event_id = ?3, last_message_sender = ?4 "
    "WHERE room_id = ?1 AND last_activity <= ?2";
const char* const kRoomReadMarker = "UPDATE chat_rooms SET last_read_event_id = ?2 WHERE room_id = ?1";
// The time of the event that was read counts when that event is stored, otherwise the receipt's
// own time, and the result does not go back. With read_ts 500, a stored event of 700 and a receipt
// of 900 the value becomes 700; without the stored event it becomes 900.
const char* const kRoomReadTs =
    "UPDATE chat_rooms SET read_ts = MAX(COALESCE(read_ts, 0), COALESCE((SELECT server_ts FROM chat_events "
    "WHERE id = ?2), ?3)) WHERE room_id = ?1";
const char* const kRoomMarkedUnread = "UPDATE chat_rooms SET marked_unread = ?2 WHERE room_id = ?1";
const char* const kRoomPinned = "UPDATE chat_rooms SET is_pinned = ?2 WHERE room_id = ?1";
const char* const kRoomDisappearing = "UPDATE chat_rooms SET disappearing_timer = ?2 WHERE room_id = ?1";

const char* const kPowerLevels = "INSERT INTO chat_room_power_levels (id, content) VALUES (?1, ?2) "
                                 "ON CONFLICT(id) DO UPDATE SET content = excluded.content";
const char* const kMembersDefaultPower = "UPDATE chat_room_members SET power = ?2 WHERE room_id = ?1";
const char* const kMemberPower = "UPDATE chat_room_members SET power = ?3 WHERE room_id = ?1 AND user_id = ?2";
// Upserts, never REPLACE: a replaced spec row would null room_spec_id in every room.
const char* const kRoomSpec = "INSERT INTO chat_room_specs (id, content) VALUES (?1, ?2) "
                              "ON CONFLICT(id) DO UPDATE SET content = excluded.content";
// A relation that is already there keeps its added_at; just the suggested flag is refreshed.
const char* const kSpaceChild = "INSERT INTO chat_space_relations (space_id, child_room_id, suggested, added_at) "
                                "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(space_id, child_room_id) "
                                "DO UPDATE SET suggested = excluded.suggested";
const char* const kSpaceChildGone = "DELETE FROM chat_space_relations WHERE space_id = ?1 AND child_room_id = ?2";

// One bound time, ?5, serves as name_ts, avatar_ts and last_updated, and the last of these guards
// the whole row. With last_updated 200 stored, a member event of 150 changes nothing, while one of
// 200 or later replaces every column of the update list.
const char* const kMember =
    "INSERT INTO chat_room_members (room_id, user_id, membership, name, name_ts, avatar, avatar_ts, power, "
    "service_member, last_updated) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?5, ?7, ?8, ?5) "
    "ON CONFLICT(room_id, user_id) DO UPDATE SET membership = excluded.membership, name = excluded.name, "
    "name_ts = excluded.name_ts, avatar = excluded.avatar, avatar_ts = excluded.avatar_ts, power = excluded.power, "
    "service_member = excluded.service_member, last_updated = excluded.last_updated "
    "WHERE chat_room_members.last_updated <= excluded.last_updated";
const char* const kIdentifiersGone = "DELETE FROM chat_room_member_identifiers WHERE room_id = ?1 AND user_id = ?2";
const char* const kIdentifier = "INSERT INTO chat_room_member_identifiers (room_id, user_id, scheme, value) "
                                "VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO NOTHING";
// Search documents and message search rows are written set-wise (RowBatch::addDeferred):
// ?1 is a JSON array of rows, each an array of the values in the order named.
const char* const kSearchDocs = "room_search_docs";
// [room, member, source, details, searchable content]
const char* const kSearchDoc =
    "INSERT INTO room_search_docs (room_mxid, member_mxid, source, contact_id, details, searchable_content) "
    "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'), 0, "
    "json_extract(value, '$[3]'), json_extract(value, '$[4]') FROM json_each(?1) WHERE true "
    "ON CONFLICT(room_mxid, member_mxid, source, contact_id) "
    "DO UPDATE SET details = excluded.details, searchable_content = excluded.searchable_content "
    "WHERE details IS NOT excluded.details OR searchable_content IS NOT excluded.searchable_content";
// [room, member, source]
const char* const kSearchDocGone =
    "DELETE FROM room_search_docs WHERE contact_id = 0 AND (room_mxid, member_mxid, source) IN "
    "(SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]') FROM json_each(?1))";

// A bridge that is already known keeps what it has: just the columns that are still NULL are
// filled in, so a later event with other values, or with none, does not overwrite them. The
// account id bound as ?1 serves as both id and bridge_id.
const char* const kBridge =
    "INSERT INTO chat_bridges (id, network, network_name, url, icon, bridge_bot, bridge_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?1) ON CONFLICT DO UPDATE SET "
    "network_name = COALESCE(chat_bridges.network_name, excluded.network_name), "
    "url = COALESCE(chat_bridges.url, excluded.url), icon = COALESCE(chat_bridges.icon, excluded.icon), "
    "bridge_bot = COALESCE(chat_bridges.bridge_bot, excluded.bridge_bot)";

// An echo becomes the event the homeserver made of it; a leftover echo (the event row
// arrived first) goes.
const char* const kEchoToEvent = "UPDATE OR IGNORE chat_events SET id = ?2, transaction_id = ?1 WHERE id = ?1";
// kEchoRow puts the transaction id into both id and transaction_id. After a successful
// kEchoToEvent the row's id is the event's, so this matches nothing; after an ignored one both
// still hold the transaction id and the echo is removed. It has to run after the rename, or it
// would delete the echo before that could become the event.
const char* const kEchoLeftover = "DELETE FROM chat_events WHERE id = ?1 AND transaction_id = ?1";
// Confirms a send without taking a status back: 'pending' and 'failed' become 'sent', while
// 'bridging' or 'delivered', which may have arrived first, stay. An error left from an earlier
// attempt is cleared.
const char* const kEventSent =
    "UPDATE chat_events SET transaction_id = COALESCE(transaction_id, ?2), send_error = NULL, send_status = "
    "CASE WHEN send_status IN ('pending', 'failed') THEN 'sent' ELSE send_status END WHERE id = ?1";
// An event that arrives again keeps its first row, with any edit or delivery status that row has
// gathered since. When ?4 is NULL the sender's name is read from the member table as this runs, so
// the member rows should be written before the events of those members.
const char* const kEvent =
    "INSERT INTO chat_events (id, room_id, sender_id, sender_name, content, content_type, matrix_event_type, "
    "server_ts, received_ts, transaction_id, send_status, reply_to_id, decryption_failed, encrypted_payload, "
    "session_id, is_forwarded, mentions, media_url, media_info, link_previews, formatted_body, metadata) "
    "VALUES (?1, ?2, ?3, COALESCE(?4, (SELECT name FROM chat_room_members WHERE room_id = ?2 AND user_id = ?3)), "
    "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22) "
    "ON CONFLICT(id) DO NOTHING";
// The transaction id is bound to both id and transaction_id, which is how the echo is found again
// later. Sending once more under the same transaction id turns a 'failed' row back to 'pending'
// and clears its error; a row in another state is left alone.
const char* const kEchoRow = "INSERT INTO chat_events (id, room_id, sender_id, sender_name, content, content_type, "
                             "matrix_event_type, server_ts, received_ts, transaction_id, send_status, reply_to_id, "
                             "is_forwarded, mentions, media_url, media_info, link_previews, formatted_body) "
                             "VALUES (?1, ?2, ?3, (SELECT name FROM chat_room_members WHERE room_id = ?2 AND "
                             "user_id = ?3), ?4, ?5, ?6, ?7, ?8, ?1, 'pending', ?9, ?10, ?11, ?12, ?13, ?14, ?15) "
                             "ON CONFLICT(id) DO UPDATE SET send_status = 'pending', send_error = NULL "
                             "WHERE send_status = 'failed'";
// The status test keeps a late failure from overriding a success. Once the echo has been renamed
// to its event id, ?1 finds no row at all.
const char* const kEchoFailed =
    "UPDATE chat_events SET send_status = 'failed', send_error = ?2 WHERE id = ?1 AND send_status = 'pending'";
// Search rows share the event row's rowid, so that edits and redactions find them by key.
const char* const kMessageSearch =
    "INSERT INTO message_search (rowid, event_id, room_id, server_ts, sender, content) "
    "SELECT e.rowid, e.id, e.room_id, CAST(e.server_ts AS TEXT), e.sender_id, e.content FROM chat_events e "
    "WHERE e.id = ?1 AND e.content != '' AND NOT EXISTS (SELECT 1 FROM message_search s WHERE s.rowid = e.rowid)";
const char* const kMessageSearchTable = "message_search";
// The same, set-wise: [event id]
const char* const kMessageSearchRows =
    "INSERT INTO message_search (rowid, event_id, room_id, server_ts, sender, content) "
    "SELECT e.rowid, e.id, e.room_id, CAST(e.server_ts AS TEXT), e.sender_id, e.content "
    "FROM (SELECT DISTINCT json_extract(value, '$[0]') AS id FROM json_each(?1)) j JOIN chat_events e ON e.id = j.id "
    "WHERE e.content != '' AND NOT EXISTS (SELECT 1 FROM message_search s WHERE s.rowid = e.rowid)";
// The same for rows this batch inserted, found by the rowid the insert gave them rather than
// through the id index: [rowid]. In the order they were inserted, the rows are read page by
// page instead of all over the table.
const char* const kMessageSearchInserted =
    "INSERT INTO message_search (rowid, event_id, room_id, server_ts, sender, content) "
    "SELECT e.rowid, e.id, e.room_id, CAST(e.server_ts AS TEXT), e.sender_id, e.content "
    "FROM json_each(?1) j JOIN chat_events e ON e.rowid = json_extract(j.value, '$[0]') "
    "WHERE e.content != '' AND NOT EXISTS (SELECT 1 FROM message_search s WHERE s.rowid = e.rowid)";
// Whatever the edit made of the row (a refused edit made nothing of it) goes to search.
const char* const kMessageSearchEdit =
    "UPDATE message_search SET content = (SELECT content FROM chat_events WHERE id = ?1) "
    "WHERE rowid = (SELECT rowid FROM chat_events WHERE id = ?1)";
// The conditions on room and sender must stay the same as in kRedactEvent. If they differed, a
// refused redaction could take a message out of search while the message itself stays.
const char* const kMessageSearchGone = "DELETE FROM message_search WHERE rowid = (SELECT rowid FROM chat_events "
                                       "WHERE id = ?1 AND room_id = ?2 AND (sender_id = ?3 OR ?4))";
// Only the original sender edits a message; an older edit never undoes a newer one.
const char* const kEdit =
    "UPDATE chat_events SET content = ?3, formatted_body = ?4, mentions = ?5, media_url = COALESCE(?6, media_url), "
    "media_info = COALESCE(?7, media_info), is_edited = 1, edited_ts = ?8 "
    "WHERE id = ?1 AND sender_id = ?2 AND (edited_ts IS NULL OR edited_ts <= ?8)";
// ?4 is 1 when the sender may redact the events of others and 0 otherwise; with 1 the sender test
// passes for every row. The room test holds either way, so a redaction in one room cannot remove
// an event of another.
const char* const kRedactEvent = "DELETE FROM chat_events WHERE id = ?1 AND room_id = ?2 AND (sender_id = ?3 OR ?4)";
const char* const kRedactReaction =
    "DELETE FROM chat_reactions WHERE id = ?1 AND room_id = ?2 AND (sender_id = ?3 OR ?4)";
// Runs after kRedactEvent and uses its outcome: if the event is still there, the redaction was
// refused and its reactions stay too.
const char* const kReactionsOfGone = "DELETE FROM chat_reactions WHERE target_event_id = ?1 AND room_id = ?2 "
                                     "AND NOT EXISTS (SELECT 1 FROM chat_events WHERE id = ?1)";
// The conflict is met by an own reaction whose echo already carries the event id: it then changes
// from 'pending' to 'sent' instead of being stored twice.
const char* const kReaction =
    "INSERT INTO chat_reactions (id, room_id, target_event_id, sender_id, key, server_ts, send_status) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'sent') ON CONFLICT(id) DO UPDATE SET send_status = 'sent'";
const char* const kReactionToEvent = "UPDATE OR IGNORE chat_reactions SET id = ?2 WHERE id = ?1";
const char* const kReactionLeftover = "DELETE FROM chat_reactions WHERE id = ?1";
// 'delivered' is final here: a failure reported after it leaves the row as it is.
const char* const kDeliveryStatus =
    "UPDATE chat_events SET send_status = ?2, send_error = ?3 WHERE id = ?1 AND send_status != 'delivered'";
// Marks the own messages up to a point in time, not just the one the receipt names. If the receipt
// names an event with server_ts 700, 'sent' messages of 650 and 700 become 'delivered' and one of
// 710 does not. An event that is not stored is replaced by the receipt's time, and 'pending' and
// 'failed' rows are left out.
const char* const kDeliveredUpTo =
    "UPDATE chat_events SET send_status = 'delivered' WHERE room_id = ?1 AND sender_id = ?2 "
    "AND send_status IN ('sent', 'bridging') AND server_ts <= COALESCE((SELECT server_ts FROM chat_events "
    "WHERE id = ?3), ?4)";
// Public and private receipts share these columns, so the newer of the two is what a member has
// read; a NULL time counts as 0 and gives way to the first receipt.
const char* const kMemberReceipt =
    "UPDATE chat_room_members SET last_read_event_id = ?3, last_read_ts = ?4, last_read_is_private = ?5 "
    "WHERE room_id = ?1 AND user_id = ?2 AND COALESCE(last_read_ts, 0) <= ?4";
// A gap is a token from which older history can be fetched, with the time just before the oldest
// event known on this side of it. The same gap reported twice stays one row.
const char* const kGap = "INSERT INTO chat_gap_infos (room_id, direction, from_token, oldest_timestamp) "
                         "VALUES (?1, 'b', ?2, ?3) ON CONFLICT(room_id, direction, from_token) DO NOTHING";
const char* const kGapFilled = "DELETE FROM chat_gap_infos WHERE room_id = ?1 AND direction = 'b' AND from_token = ?2";

// A missing key, a value that is not a string and a parent that is not an object all give the
// empty string. Use optText where an empty string and an absent one must be told apart.
std::string text(const json& object, const char* key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> optText(const json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Numbers with a fraction are cut towards zero, 12.9 to 12. A number sent as text, such as "50",
// is not read and gives the fallback.
int64_t integer(const json& object, const char* key, int64_t fallback = 0)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return fallback;
    return it->is_number_float() ? static_cast<int64_t>(it->get<double>()) : it->get<int64_t>();
}

// A missing step gives a shared null instead of an exception, so calls can be nested through
// levels that may be absent. The result is a reference into the object passed in: that object must
// outlive it, so do not pass a temporary and keep the result.
const json& member(const json& object, const char* key)
{
    static const json kNull;
    if (!object.is_object())
        return kNull;
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// An absent value is bound as NULL, which the COALESCE statements take as "keep the stored one";
// an empty string is bound as a string and would replace it.
SqlValue value(const std::optional<std::string>& s)
{
    return s ? SqlValue(*s) : SqlValue();
}

//! Sizes, widths, heights and durations as the chat models read them: whole numbers. A
//! fractional or textual one from some client is dropped rather than failing the row.
json mediaInfo(const json& info)
{
    json out = json::object();
    if (!info.is_object())
        return out;
    for (auto it = info.begin(); it != info.end(); ++it) {
        const auto& key = it.key();
        const auto& v = it.value();
        if (key == "size" || key == "w" || key == "h" || key == "duration") {
            // A whole number written with a fraction part is accepted: 800.0 is stored as 800,
            // while 800.5 fails the round trip through int64_t and the key is left out.
            if (v.is_number_integer() || v.is_number_unsigned())
                out[key] = v.get<int64_t>();
            else if (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<int64_t>(v.get<double>())))
                out[key] = static_cast<int64_t>(v.get<double>());
        } else if (key == "thumbnail_info") {
            // The thumbnail's own size and type go through the same filter, one level down.
            if (v.is_object())
                out[key] = mediaInfo(v);
        } else if (key == "mimetype" || key == "thumbnail_url") {
            if (v.is_string())
                out[key] = v;
        } else if (key == "thumbnail_file" || key == "animated") {
            // These two are copied whatever their type. Keys named in none of these branches are
            // dropped, so a new field must be added here to reach the stored media info.
            out[key] = v;
        }
    }
    return out;
}

std::optional<std::pair<double, double>> geoPoint(const std::string& uri)
{
    // Takes the prefix in all lower or all upper case. For "geo:52.5,13.4;u=35" the part between
    // the prefix and the first ';' is "52.5,13.4", which gives latitude 52.5 and longitude 13.4.
    // In "geo:1,2,3" the altitude is ignored, because stod stops at the second comma.
    if (uri.size() < 5 || (uri.compare(0, 4, "geo:") != 0 && uri.compare(0, 4, "GEO:") != 0))
        return std::nullopt;
    const auto rest = uri.substr(4, uri.find(';') == std::string::npos ? std::string::npos : uri.find(';') - 4);
    const auto comma = rest.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    // stod throws on text that is no number and on one out of range; both mean that there is no
    // point, not that the event fails.
    try {
        std::size_t used = 0;
        const double lat = std::stod(rest.substr(0, comma), &used);
        const double lon = std::stod(rest.substr(comma + 1));
        return std::make_pair(lat, lon);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

//! The reply fallback some clients put in front of a reply's body.
std::string withoutReplyFallback(const std::string& body)
{
    if (body.rfind("> ", 0) != 0)
        return body;
    // Skips each leading line that begins with '>', then one blank line. "> <@ann:x> lunch?\n>
    // today\n\nyes" becomes "yes". A body that is all quote, with no line end after it, becomes
    // empty.
    std::size_t pos = 0;
    while (pos < body.size() && body.compare(pos, 1, ">") == 0) {
        const auto end = body.find('\n', pos);
        if (end == std::string::npos)
            return {};
        pos = end + 1;
    }
    if (pos < body.size() && body[pos] == '\n')
        ++pos;
    return body.substr(pos);
}

std::string withoutReplyHtml(const std::string& html)
{
    const auto start = html.find("<mx-reply>");
    const auto end = html.find("</mx-reply>");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return html;
    // 11 is the length of "</mx-reply>". What stands before and after the block is kept; without
    // both tags in this order the text is returned unchanged.
    return html.substr(0, start) + html.substr(end + 11);
}

const char* contentTypeOf(const std::string& msgtype)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {"m.text", "text"},   {"m.emote", "emote"}, {"m.notice", "notice"}, {"m.image", "image"},
        {"m.file", "file"},   {"m.audio", "audio"}, {"m.video", "video"},   {"m.location", "location"},
    };
    for (const auto& [type, name] : kTypes)
        if (msgtype == type)
            return name;
    // An unknown or missing msgtype still gets a row, as "other", so the message shows up in the
    // timeline with its body.
    return "other";
}

std::string displayName(const json& content, const std::string& userId)
{
    auto name = text(content, "displayname");
    return name.empty() ? userId : name;
}

//! "Bob joined", "Ann changed the room name to Lunch": what a state event says in the timeline.
std::optional<std::string> stateNotice(const json& event)
{
    const auto type = text(event, "type");
    const auto& content = member(event, "content");
    const auto sender = text(event, "sender");
    // The content this state replaced. Membership notices need it twice: to tell a profile change
    // from a join, and for the name of someone who left, since a leave event need not carry one.
    const auto& prev = member(member(event, "unsigned"), "prev_content");
    if (type == "m.room.member") {
        const auto target = text(event, "state_key");
        const auto who = displayName(content, target);
        const auto membership = text(content, "membership");
        const auto before = text(prev, "membership");
        // The homeserver sends a new join event when a member changes name or picture, so join
        // after join is no arrival.
        if (membership == "join" && before == "join")
            return who + " updated their profile";
        if (membership == "join")
            return who + " joined";
        if (membership == "invite")
            return sender + " invited " + who;
        // Leaving and being removed are the same membership and differ in who sent the event: the
        // member, or someone else.
        if (membership == "leave")
            return sender == target ? displayName(prev, target) + " left" : displayName(prev, target) + " was removed";
        if (membership == "ban")
            return displayName(prev, target) + " was banned";
        return std::nullopt;
    }
    if (type == "m.room.name")
        return sender + " changed the room name to " + text(content, "name");
    if (type == "m.room.topic")
        return sender + " changed the topic to " + text(content, "topic");
    if (type == "m.room.avatar")
        return sender + " changed the room picture";
    if (type == "m.room.create")
        return sender + " created the room";
    if (type == "m.room.encryption")
        return sender + " turned on end-to-end encryption";
    // No text means no timeline row: timelineEvent drops state events that have no notice here.
    return std::nullopt;
}

bool isState(const json& event)
{
    // The presence of the key decides, not its value: a room name has the empty state key and is
    // state all the same.
    return event.is_object() && event.contains("state_key");
}

//! The search row goes before the event row: it is found through the event's rowid.
void redaction(RowBatch& rows, const std::string& roomId, const std::string& target, const std::string& sender,
               int64_t mayRedactOthers)
{
    // The search row is found through the event row, before that goes.
    rows.settle();
    rows.add(kMessageSearchGone, {target, roomId, sender, mayRedactOthers});
    // A redaction names an event id without telling its kind, so the event table and the reaction
    // table are both tried, and the one without such a row is unaffected. kReactionsOfGone has to
    // follow the deletion of the event, whose absence it tests.
    rows.add(kRedactEvent, {target, roomId, sender, mayRedactOthers});
    rows.add(kReactionsOfGone, {target, roomId});
    rows.add(kRedactReaction, {target, roomId, sender, mayRedactOthers});
}

//! A counter the homeserver sent, or NULL (keep the stored one) when it left it out.
SqlValue present(const json& object, const char* key)
{
    // A counter that is there but is not a number is written as 0, the fallback of integer, and
    // not as NULL.
    return object.contains(key) ? SqlValue(integer(object, key)) : SqlValue();
}

//! The event a redaction removes: in its content from room version 11, beside it before.
std::string redactedBy(const json& redaction)
{
    const auto inContent = text(member(redaction, "content"), "redacts");
    return inContent.empty() ? text(redaction, "redacts") : inContent;
}

//! The room's newest message, unless it knows a newer one.
void latest(RowBatch& rows, const std::string& roomId, int64_t ts, const std::string& eventId, const std::string& sender)
{
    rows.add(kRoomLatest, {roomId, ts, eventId, sender});
}

void latest(RowBatch& rows, const std::string& roomId, const json& event, int64_t nowMs)
{
    latest(rows, roomId, integer(event, "origin_server_ts", nowMs), text(event, "event_id"), text(event, "sender"));
}

//! Timeline events written between two writes of a room's rows while its events are decoded
//! one at a time.
constexpr std::size_t kEventsPerWrite = 64;

} // namespace

// What earlier events of a room decide about later ones: who may redact, the power given to a
// member row, and which member is the bridge's bot. The initial values hold for a room without
// known power levels: everyone has 0 and redacting the events of others takes 50.
struct MatrixRows::Room
{
    bool loaded = false;
    json users = json::object();
    int usersDefault = 0;
    int redact = 50;
    std::optional<std::string> bot;
};

MatrixRows::MatrixRows(std::string ownUserId, StoredPowerLevels stored)
    : m_ownUserId(std::move(ownUserId)), m_stored(std::move(stored))
{
}

MatrixRows::~MatrixRows() = default;

// The stored power levels are asked for once per room, on first use. Setting the flag before
// reading means that a room with no levels, or with unreadable ones, keeps the defaults and is not
// asked about again. The result refers to a separately allocated Room, so it stays valid when
// further rooms are added.
MatrixRows::Room& MatrixRows::room(const std::string& roomId)
{
    auto& slot = m_rooms[roomId];
    if (!slot)
        slot = std::make_unique<Room>();
    if (!slot->loaded) {
        slot->loaded = true;
        if (m_stored) {
            if (auto text = m_stored(roomId)) {
                auto content = pellum::json::parseOrDiscard(*text);
                if (content.is_object()) {
                    slot->users = member(content, "users").is_object() ? member(content, "users") : json::object();
                    slot->usersDefault = static_cast<int>(integer(content, "users_default", 0));
                    slot->redact = static_cast<int>(integer(content, "redact", 50));
                }
            }
        }
    }
    return *slot;
}

// A user without an entry of their own has the room's default. With users {"@ann:x": 100} and a
// default of 0, Ann has 100 and everyone else 0.
int MatrixRows::powerOf(const std::string& roomId, const std::string& userId)
{
    auto& r = room(roomId);
    return static_cast<int>(integer(r.users, userId.c_str(), r.usersDefault));
}

// Works out the content columns of a message from its type and content alone, with no access to
// the room. Received messages, edits and local echoes share it, so an echo gets the columns its
// event would get.
EventColumns MatrixRows::messageColumns(const std::string& type, const json& content)
{
    EventColumns c;
    c.matrixEventType = type;
    if (type == "m.room.encrypted") {
        c.contentType = "encrypted";
        // This core holds no room keys: it will not decrypt the event later either.
        c.metadata = json{{"utd_pending", false}}.dump();
        return c;
    }
    // Stickers are an event type of their own and carry no msgtype, so the event type stands in
    // for it.
    const auto msgtype = type == "m.sticker" ? std::string("m.sticker") : text(content, "msgtype");
    c.contentType = type == "m.sticker" ? "sticker" : contentTypeOf(msgtype);
    const auto& relates = member(content, "m.relates_to");
    if (auto reply = optText(member(relates, "m.in_reply_to"), "event_id"))
        c.replyToId = reply;
    auto body = text(content, "body");
    // Quoted lines are removed only when the event is a reply; in any other message a leading "> "
    // is something the sender wrote and stays.
    if (c.replyToId)
        body = withoutReplyFallback(body);
    if (text(content, "format") == "org.matrix.custom.html") {
        if (auto html = optText(content, "formatted_body"))
            c.formattedBody = c.replyToId ? withoutReplyHtml(*html) : *html;
    }
    const bool media = c.contentType == "image" || c.contentType == "file" || c.contentType == "audio"
                       || c.contentType == "video" || c.contentType == "sticker";
    if (media || c.contentType == "location") {
        json info = mediaInfo(member(content, "info"));
        if (media) {
            // A file name beside the body makes the body a caption; otherwise the body is the name.
            auto fileName = optText(content, "filename");
            // With body "Look!" and filename "a.jpg" the text is "Look!" and the name "a.jpg".
            // With body "a.jpg" and no filename, or the same one, the name is "a.jpg" and the text
            // is empty, so the message shows no caption and gets no search row.
            if (fileName && *fileName != body) {
                info["fileName"] = *fileName;
            } else {
                info["fileName"] = body;
                body.clear();
            }
            if (auto url = optText(content, "url"))
                c.mediaUrl = url;
            else if (auto url = optText(member(content, "file"), "url")) {
                // An encrypted attachment has its address inside "file", next to the key and
                // hashes needed to decrypt it. The whole object is kept for that, since the
                // address alone would give unreadable data.
                c.mediaUrl = url;
                info["file"] = member(content, "file");
            }
            const auto& waveform = member(member(content, "org.matrix.msc1767.audio"), "waveform");
            if (waveform.is_array())
                info["waveform"] = waveform;
        } else {
            const auto geo = text(content, "geo_uri");
            // The address is kept even when no coordinates can be read from it; latitude and
            // longitude are then absent.
            info["geo_uri"] = geo;
            if (auto point = geoPoint(geo)) {
                info["latitude"] = point->first;
                info["longitude"] = point->second;
            }
        }
        c.mediaInfo = info.dump();
    }
    c.content = body;
    const auto& mentioned = member(member(content, "m.mentions"), "user_ids");
    // A list without usable ids is stored as "[]" and a message without the list as NULL, so the
    // two can still be told apart.
    if (mentioned.is_array()) {
        json ids = json::array();
        for (const auto& id : mentioned)
            if (id.is_string())
                ids.push_back(id);
        c.mentions = ids.dump();
    }
    const auto& previews = member(content, "com.beeper.linkpreviews");
    if (previews.is_array() && !previews.empty()) {
        json list = json::array();
        for (const auto& p : previews)
            if (p.is_object())
                list.push_back(p);
        // If no entry is an object the column stays NULL, unlike the mentions, which are stored
        // even when empty.
        if (!list.empty())
            c.linkPreviews = list.dump();
    }
    // The presence of the key marks a voice message, so an empty object counts and is kept as it
    // came.
    if (const auto& extras = member(content, "org.matrix.msc3245.voice"); !extras.is_null())
        c.metadata = json{{"org.matrix.msc3245.voice", extras}}.dump();
    return c;
}

// Adds the rows for one timeline event and answers whether it was a message. Callers use the
// answer to move the room's latest message, so reactions, edits, redactions and state notices all
// answer false, although they may have added rows.
bool MatrixRows::timelineEvent(RowBatch& rows, const std::string& roomId, const json& event, int64_t nowMs)
{
    const auto type = text(event, "type");
    const auto eventId = text(event, "event_id");
    const auto sender = text(event, "sender");
    // Rows are keyed by event id, and edits and redactions are checked against the sender, so an
    // event without either cannot be stored.
    if (eventId.empty() || sender.empty())
        return false;
    const auto& content = member(event, "content");
    const int64_t ts = integer(event, "origin_server_ts", nowMs);
    const auto txnId = optText(member(event, "unsigned"), "transaction_id");
    const auto& relates = member(content, "m.relates_to");

    // Such an event comes without its original content, so there is no message to store.
    if (member(member(event, "unsigned"), "redacted_because").is_object())
        return false;
    if (type == "m.room.redaction") {
        const auto redacted = redactedBy(event);
        const auto* target = redacted.empty() ? nullptr : &redacted;
        if (!target)
            return false;
        // Uses the power levels known at this point of the timeline. With redact at 50 a sender
        // with 50 may remove anyone's events and one with 49 just their own, which the sender test
        // in the statements lets through.
        const bool mayRedactOthers = powerOf(roomId, sender) >= room(roomId).redact;
        const int64_t others = mayRedactOthers ? 1 : 0;
        redaction(rows, roomId, *target, sender, others);
        return false;
    }
    if (type == "m.reaction") {
        const auto target = optText(relates, "event_id");
        const auto key = optText(relates, "key");
        if (text(relates, "rel_type") != "m.annotation" || !target || !key)
            return false;
        // An own reaction may still be stored under its transaction id. It takes the event id
        // first, so that kReaction below meets that row and marks it as sent instead of adding a
        // second one.
        if (txnId && sender == m_ownUserId) {
            rows.add(kReactionToEvent, {*txnId, eventId});
            rows.add(kReactionLeftover, {*txnId});
        }
        rows.add(kReaction, {eventId, roomId, *target, sender, *key, ts});
        return false;
    }
    if (type == "com.beeper.message_send_status") {
        const auto target = optText(relates, "event_id");
        const auto status = text(content, "status");
        if (!target)
            return false;
        // Other statuses change nothing. Both failure kinds are stored as 'failed', with the
        // readable message as the error when there is one and the reason code otherwise.
        if (status == "SUCCESS")
            rows.add(kDeliveryStatus, {*target, std::string("delivered"), SqlValue()});
        else if (status == "FAIL" || status == "RETRIABLE")
            rows.add(kDeliveryStatus, {*target, std::string("failed"),
                                       text(content, "message").empty() ? text(content, "reason") : text(content, "message")});
        return false;
    }
    if (text(relates, "rel_type") == "m.replace") {
        const auto original = optText(relates, "event_id");
        const auto& replacement = member(content, "m.new_content");
        if (!original || !replacement.is_object())
            return false;
        // The columns come from the replacement; the outer body is a fallback for clients that do
        // not know edits. Apart from encrypted events the replacement is read as m.room.message,
        // whatever the type of the event around it.
        const auto c = messageColumns(type == "m.room.encrypted" ? type : "m.room.message", replacement);
        // The original's search row, if it is still to come, takes the text from before the edit.
        rows.settle();
        rows.add(kEdit, {*original, sender, c.content, value(c.formattedBody), value(c.mentions), value(c.mediaUrl),
                         value(c.mediaInfo), ts});
        // Has to follow kEdit, because it copies the row's text as it is after the edit. If the
        // sender was not the original one, that is the old text.
        rows.add(kMessageSearchEdit, {*original});
        return false;
    }

    EventColumns c;
    bool message = true;
    if (type == "m.room.message" || type == "m.sticker" || type == "m.room.encrypted") {
        c = messageColumns(type, content);
    } else if (isState(event)) {
        auto notice = stateNotice(event);
        if (!notice)
            return false;
        c.content = *notice;
        c.contentType = "actionNotice";
        c.matrixEventType = type;
        // A notice is a timeline row but not a message: it gets no search row and does not become
        // the room's latest message.
        message = false;
    } else {
        return false;
    }
    // The echo takes the event id before the insert, which then meets that row and does nothing.
    // The message shown since sending stays one row and kEventSent marks it as sent.
    if (txnId && sender == m_ownUserId) {
        rows.add(kEchoToEvent, {*txnId, eventId});
        rows.add(kEchoLeftover, {*txnId});
    }
    const bool encrypted = c.contentType == "encrypted";
    // A message row this statement inserts is found for search by its rowid.
    auto inserted = message ? std::make_shared<std::optional<int64_t>>() : nullptr;
    // The values are in the order of ?1 to ?22. The sender's name is bound as NULL, so the
    // statement takes it from the member row. The received time is stored in whole seconds, 5500
    // ms as 5, while server_ts stays in milliseconds. An encrypted event keeps its whole content
    // as text, with its session id.
    rows.add(kEvent, {eventId,
                      roomId,
                      sender,
                      SqlValue(),
                      c.content,
                      c.contentType,
                      c.matrixEventType,
                      ts,
                      nowMs / 1000,
                      value(txnId),
                      std::string("sent"),
                      value(c.replyToId),
                      int64_t(encrypted ? 1 : 0),
                      encrypted ? SqlValue(content.dump()) : SqlValue(),
                      encrypted ? value(optText(content, "session_id")) : SqlValue(),
                      int64_t(c.isForwarded ? 1 : 0),
                      value(c.mentions),
                      value(c.mediaUrl),
                      value(c.mediaInfo),
                      value(c.linkPreviews),
                      value(c.formattedBody),
                      value(c.metadata)},
             inserted);
    if (txnId && sender == m_ownUserId)
        rows.add(kEventSent, {eventId, *txnId});
    // Gives both ways to find the row: by event id, and by the rowid that the insert above may
    // report. Both statements skip a row that is in search already, so an event delivered twice is
    // indexed once.
    if (message)
        rows.addDeferred(kMessageSearchTable, kMessageSearchRows, {eventId}, kMessageSearchInserted, inserted, {});
    return message;
}

// Applies one state event to the room's rows and, for power levels and bridges, to the remembered
// Room as well, so that events after it in the same response already see the change. bridges is
// set to true when a bridge row is added and is not reset here, so one flag can serve many calls.
void MatrixRows::stateEvent(RowBatch& rows, const std::string& roomId, const json& event, bool& bridges)
{
    const auto type = text(event, "type");
    const auto stateKey = text(event, "state_key");
    const auto& content = member(event, "content");
    const int64_t ts = integer(event, "origin_server_ts", 0);
    // A cleared name or topic is none, so that the program falls back to its own.
    auto nonEmpty = [&](const char* key) {
        auto v = optText(content, key);
        return v && v->empty() ? std::nullopt : v;
    };
    if (type == "m.room.name") {
        rows.add(kRoomName, {roomId, value(nonEmpty("name")), ts});
        // The room itself is a search document with an empty member and the source "room". A
        // cleared name overwrites its text with the empty string.
        rows.addDeferred(kSearchDocs, kSearchDoc, {roomId, std::string(), std::string("room"), std::string(), text(content, "name")});
    } else if (type == "m.room.topic") {
        rows.add(kRoomTopic, {roomId, value(nonEmpty("topic")), ts});
    } else if (type == "m.room.avatar") {
        rows.add(kRoomAvatar, {roomId, value(nonEmpty("url")), ts});
    } else if (type == "m.room.encryption") {
        rows.add(kRoomEncrypted, {roomId});
    } else if (type == "m.room.history_visibility") {
        rows.add(kRoomHistory, {roomId, value(optText(content, "history_visibility"))});
    } else if (type == "m.room.create") {
        // Other room types leave the type as it is, such as the 'group' a new row begins with.
        if (text(content, "type") == "m.space")
            rows.add(kRoomType, {roomId, std::string("space")});
    } else if (type == "m.room.power_levels") {
        auto& r = room(roomId);
        r.users = member(content, "users").is_object() ? member(content, "users") : json::object();
        r.usersDefault = static_cast<int>(integer(content, "users_default", 0));
        r.redact = static_cast<int>(integer(content, "redact", 50));
        rows.add(kPowerLevels, {roomId, content.dump()});
        // Everyone gets the default first, then the listed users their own value; in the other
        // order the default would wipe out the listed values. With a default of 0 and Ann at 100,
        // all rows go to 0 and then Ann's to 100. Members whose event comes later get their power
        // from powerOf.
        rows.add(kMembersDefaultPower, {roomId, int64_t(r.usersDefault)});
        for (auto it = r.users.begin(); it != r.users.end(); ++it)
            rows.add(kMemberPower, {roomId, it.key(), integer(r.users, it.key().c_str(), r.usersDefault)});
    } else if ((type == "m.space.child" || type == "m.space.parent") && stateKey.empty()) {
        // The state key names the room at the other end of the relation, so an empty one relates
        // to nothing.
        return;
    } else if (type == "m.space.child") {
        // A relation holds while it names servers to join through. Matrix takes it back by sending
        // the same state key without them, so content {} removes the row.
        if (content.is_object() && member(content, "via").is_array() && !member(content, "via").empty()) {
            const bool suggested = member(content, "suggested").is_boolean() && member(content, "suggested").get<bool>();
            rows.add(kSpaceChild, {roomId, stateKey, int64_t(suggested ? 1 : 0), ts});
        } else {
            rows.add(kSpaceChildGone, {roomId, stateKey});
        }
    } else if (type == "m.space.parent") {
        // The same relation told from the child's side: here the state key is the space and this
        // room the child, so the two ids are bound the other way round.
        if (content.is_object() && member(content, "via").is_array() && !member(content, "via").empty())
            rows.add(kSpaceChild, {stateKey, roomId, int64_t(0), ts});
        else
            rows.add(kSpaceChildGone, {stateKey, roomId});
    } else if (type == "m.bridge" || type == "uk.half-shot.bridge") {
        const auto bot = optText(content, "bridgebot");
        const auto& channel = member(content, "channel");
        const auto& protocol = member(content, "protocol");
        const auto account = optText(channel, "fi.mau.receiver");
        // Remembered for the member events handled after this one, which mark the bot as a service
        // member. A bridge event without a bot clears it.
        room(roomId).bot = bot;
        rows.add(kRoomBridge, {roomId, value(bot), value(optText(channel, "id")), value(account)});
        const auto roomType = text(content, "com.beeper.room_type");
        if (roomType == "dm")
            rows.add(kRoomType, {roomId, std::string("direct")});
        // The bridge row is keyed by the account, so one without a receiver, or without a network
        // id, links the room but adds no bridge.
        if (account && !text(protocol, "id").empty()) {
            rows.add(kBridge, {*account, text(protocol, "id"), value(optText(protocol, "displayname")),
                               value(optText(protocol, "external_url")), value(optText(protocol, "avatar_url")),
                               value(bot)});
            bridges = true;
        }
    } else if (type == "com.beeper.room_features") {
        auto specId = optText(content, "id");
        // Inside this branch the name hides the helper text(). Object keys are dumped in sorted
        // order, so rooms with equal features and no id of their own get the same hash and share
        // one specification row.
        const auto text = content.dump();
        const auto id = specId ? *specId : "features:" + std::to_string(std::hash<std::string>{}(text));
        rows.add(kRoomSpec, {id, text});
        rows.add(kRoomSpecRef, {roomId, id});
    } else if (type == "com.beeper.disappearing_timer") {
        rows.add(kRoomDisappearing, {roomId, integer(content, "timer", 0)});
    } else if (type == "m.room.member" && !stateKey.empty()) {
        const auto membership = text(content, "membership");
        const auto name = optText(content, "displayname");
        const bool service = (member(content, "com.beeper.bridge.is_bot").is_boolean()
                              && member(content, "com.beeper.bridge.is_bot").get<bool>())
                             || (room(roomId).bot && *room(roomId).bot == stateKey);
        // The power comes from the levels known now; a power level event later on corrects it. A
        // member event without a membership counts as having left.
        rows.add(kMember, {roomId, stateKey, membership.empty() ? std::string("leave") : membership, value(name), ts,
                           value(optText(content, "avatar_url")), int64_t(powerOf(roomId, stateKey)),
                           int64_t(service ? 1 : 0)});
        // The identifiers are built anew from each member event, so one that is no longer listed
        // disappears.
        rows.add(kIdentifiersGone, {roomId, stateKey});
        std::string searchable = name.value_or("") + " " + stateKey;
        const auto& identifiers = member(content, "com.beeper.bridge.identifiers");
        if (identifiers.is_array()) {
            for (const auto& uri : identifiers) {
                if (!uri.is_string())
                    continue;
                const auto s = uri.get<std::string>();
                const auto colon = s.find(':');
                // Splits at the first colon and needs something on both sides: "tel:123" gives
                // scheme "tel" and value "123", while "tel:" and ":123" are skipped. The value
                // also joins the searchable text, as in "Ann @ann:x 123".
                if (colon == std::string::npos || colon == 0 || colon + 1 == s.size())
                    continue;
                rows.add(kIdentifier, {roomId, stateKey, s.substr(0, colon), s.substr(colon + 1)});
                searchable += " " + s.substr(colon + 1);
            }
        }
        // Members who are in the room or invited can be found by search; any other membership
        // takes their document out again.
        if (membership == "join" || membership == "invite")
            rows.addDeferred(kSearchDocs, kSearchDoc, {roomId, stateKey, std::string("member"), name.value_or(stateKey), searchable});
        else
            rows.addDeferred(kSearchDocs, kSearchDocGone, {roomId, stateKey, std::string("member")});
        if (stateKey == m_ownUserId) {
            // The flag is read from the own user's membership, where an invitation to a direct
            // chat carries it. Without it the type is left alone, since the account's m.direct
            // list can set it as well.
            if (member(content, "is_direct").is_boolean() && member(content, "is_direct").get<bool>())
                rows.add(kRoomType, {roomId, std::string("direct")});
        }
    }
}

// The content is nested by event id, then receipt kind, then user id, with the time innermost.
// Each receipt updates its member's row; those of others also move the room's read time and the
// delivery status of the own messages.
void MatrixRows::receipts(RowBatch& rows, const std::string& roomId, const json& content)
{
    if (!content.is_object())
        return;
    for (auto ev = content.begin(); ev != content.end(); ++ev) {
        const auto& eventId = ev.key();
        for (const char* kind : {"m.read", "m.read.private"}) {
            const auto& readers = member(ev.value(), kind);
            if (!readers.is_object())
                continue;
            const bool isPrivate = std::string(kind) == "m.read.private";
            for (auto r = readers.begin(); r != readers.end(); ++r) {
                const auto& userId = r.key();
                const int64_t ts = integer(r.value(), "ts", 0);
                rows.add(kMemberReceipt, {roomId, userId, eventId, ts, int64_t(isPrivate ? 1 : 0)});
                // One's own receipt says nothing about the other side, so it must not mark own
                // messages as delivered.
                if (userId == m_ownUserId)
                    continue;
                // Someone on the other side has the message: the bridge delivered it.
                rows.add(kRoomReadTs, {roomId, eventId, ts});
                rows.add(kDeliveredUpTo, {roomId, m_ownUserId, eventId, ts});
            }
        }
    }
}

void MatrixRows::roomAccountData(RowBatch& rows, const std::string& roomId, const json& event)
{
    const auto type = text(event, "type");
    const auto& content = member(event, "content");
    if (type == "m.fully_read") {
        if (auto id = optText(content, "event_id"))
            rows.add(kRoomReadMarker, {roomId, *id});
    } else if (type == "m.marked_unread" || type == "com.famedly.marked_unread") {
        // A flag that is missing or not a boolean counts as read.
        const bool unread = member(content, "unread").is_boolean() && member(content, "unread").get<bool>();
        rows.add(kRoomMarkedUnread, {roomId, int64_t(unread ? 1 : 0)});
    } else if (type == "m.tag") {
        // The event holds the complete set of tags, so a missing favourite tag means that the room
        // was unpinned.
        const bool pinned = member(member(content, "tags"), "m.favourite").is_object();
        rows.add(kRoomPinned, {roomId, int64_t(pinned ? 1 : 0)});
    }
}

// What the rooms of one response have changed, gathered over all of them and turned into notices
// at the end by syncUpdates.
struct MatrixRows::SyncFound
{
    std::vector<std::string> changedRooms;
    std::vector<std::vector<uint8_t>> eventUpdates;
    bool bridges = false;
};

void MatrixRows::syncRoom(RowBatch& rows, SyncFound& found, const std::string& roomId, const json& room,
                          const TimelineTexts* texts, const char* membership, const json& response, bool initial,
                          int64_t nowMs)
{
    rows.add(kEnsureRoom, {roomId});
    rows.add(kRoomMembership, {roomId, std::string(membership)});
    // The state describes the room before the first timeline event, so it goes first and state in
    // the timeline then overrides it. It also puts the member names and power levels in place that
    // the timeline rows depend on.
    for (const auto& ev : member(member(room, "state"), "events"))
        stateEvent(rows, roomId, ev, found.bridges);
    for (const auto& ev : member(member(room, "invite_state"), "events"))
        stateEvent(rows, roomId, ev, found.bridges);
    const auto& summary = member(room, "summary");
    if (summary.is_object())
        rows.add(kRoomCounts, {roomId, present(summary, "m.joined_member_count"),
                               present(summary, "m.invited_member_count")});
    const auto& unread = member(room, "unread_notifications");
    if (unread.is_object())
        rows.add(kRoomUnread,
                 {roomId, present(unread, "notification_count"), present(unread, "highlight_count")});
    const auto& timeline = member(room, "timeline");
    int64_t oldest = -1;
    // The newest message so far: its time, id and sender.
    std::optional<int64_t> newestTs;
    std::string newestId;
    std::string newestSender;
    auto timelineOne = [&](const json& ev) {
        // A state event in the timeline does two things: it changes the room here, and gets its
        // notice from timelineEvent just below.
        if (isState(ev))
            stateEvent(rows, roomId, ev, found.bridges);
        const bool message = timelineEvent(rows, roomId, ev, nowMs);
        const auto ts = integer(ev, "origin_server_ts", nowMs);
        if (oldest < 0 || ts < oldest)
            oldest = ts;
        // With equal times the later event in the timeline wins, in line with the comparison in
        // kRoomLatest.
        if (message && (!newestTs || ts >= *newestTs)) {
            newestTs = ts;
            newestId = text(ev, "event_id");
            newestSender = text(ev, "sender");
        }
        if (initial)
            return;
        const auto eventId = text(ev, "event_id");
        const auto type = text(ev, "type");
        // Past this point come messages, reactions, redactions, and events that relate to another
        // one, such as edits and send statuses. Plain state notices end here and are covered by
        // the notice for the room.
        if (eventId.empty() || (!message && type != "m.reaction" && type != "m.room.redaction"
                                && !member(member(ev, "content"), "m.relates_to").is_object()))
            return;
        const auto& relates = member(member(ev, "content"), "m.relates_to");
        // A reaction, edit or redaction changes the row it points at.
        auto target = message ? eventId : text(relates, "event_id");
        if (type == "m.room.redaction")
            target = redactedBy(ev);
        if (!target.empty())
            found.eventUpdates.push_back(updates::event(roomId, target));
        if (message && text(ev, "sender") != m_ownUserId)
            found.eventUpdates.push_back(updates::incoming(roomId, eventId));
    };
    if (texts) {
        // Each event is decoded just before its rows are made, and the rows go out every
        // few events: a room of any size is then handled while it is still in the cache.
        std::size_t made = 0;
        for (const auto& eventText : texts->events) {
            timelineOne(json::parse(eventText.begin(), eventText.end()));
            // A timeline of 150 events goes out after the 64th and the 128th; the last 22 stay in
            // the batch for the caller to write with the rest of the room.
            if (++made % kEventsPerWrite == 0 && texts->flush)
                (*texts->flush)(rows);
        }
    } else {
        for (const auto& ev : member(timeline, "events"))
            timelineOne(ev);
    }
    if (newestTs)
        latest(rows, roomId, *newestTs, newestId, newestSender);
    // The homeserver left out events between the last sync and this timeline. The gap starts at
    // prev_batch and reaches back from just before the oldest event here: 4999 if that is 5000, or
    // NULL when the timeline is empty.
    if (member(timeline, "limited").is_boolean() && member(timeline, "limited").get<bool>()) {
        if (auto prev = optText(timeline, "prev_batch"))
            rows.add(kGap, {roomId, *prev, oldest >= 0 ? SqlValue(oldest - 1) : SqlValue()});
    }
    rows.add(kRoomTokens, {roomId, value(optText(timeline, "prev_batch")), value(optText(response, "next_batch"))});
    // Receipts come after the timeline because their statements look up the time of the event that
    // was read, and that event may have arrived in this same response.
    for (const auto& ev : member(member(room, "ephemeral"), "events"))
        if (text(ev, "type") == "m.receipt")
            receipts(rows, roomId, member(ev, "content"));
    for (const auto& ev : member(member(room, "account_data"), "events"))
        roomAccountData(rows, roomId, ev);
    found.changedRooms.push_back(roomId);
}

void MatrixRows::syncAccountData(RowBatch& rows, const json& response)
{
    for (const auto& ev : member(member(response, "account_data"), "events")) {
        if (text(ev, "type") != "m.direct")
            continue;
        const auto& content = member(ev, "content");
        if (!content.is_object())
            continue;
        // The content maps each user to a list of rooms. A room listed for two users gets one
        // statement. Rooms missing from the lists keep their type, and ids without a room row
        // change nothing.
        std::set<std::string> seen;
        for (auto it = content.begin(); it != content.end(); ++it)
            if (it.value().is_array())
                for (const auto& id : it.value())
                    if (id.is_string() && seen.insert(id.get<std::string>()).second)
                        rows.add(kRoomType, {id.get<std::string>(), std::string("direct")});
    }
}

// Moves the event notices out of found, so it is called once, after the last room. The changed
// rooms come first, then single events, then the bridges.
std::vector<std::vector<uint8_t>> MatrixRows::syncUpdates(SyncFound& found)
{
    std::vector<std::vector<uint8_t>> out;
    if (!found.changedRooms.empty())
        out.push_back(updates::rooms(found.changedRooms));
    for (auto& u : found.eventUpdates)
        out.push_back(std::move(u));
    if (found.bridges)
        out.push_back(updates::bridges());
    return out;
}

namespace {

// The key of each section in the response and the membership stored for its rooms. The order
// counts: a room found in two sections ends with the membership of the later one.
const std::pair<const char*, const char*> kSyncSections[] = {{"join", "join"}, {"invite", "invite"}, {"leave", "leave"}};

//! Decodes the room \a text into \a room as a whole decode would, except the timeline's
//! events when they are an array: those stay texts, in \a events, and \a room's timeline
//! has no "events". Answers whether they were kept apart. A repeated key counts once, with
//! its last value, as in a decoded document.
bool decodeRoom(std::string_view text, json& room, std::vector<std::string_view>& events)
{
    auto decode = [](std::string_view part) { return json::parse(part.begin(), part.end()); };
    if (!opensWith(text, '{')) {
        room = decode(text);
        return false;
    }
    // From {"timeline":{"events":[A,B],"limited":true}} room becomes {"timeline":{"limited":true}}
    // and events holds the texts A and B. These are views into text, which must stay alive until
    // they have been decoded.
    room = json::object();
    std::optional<std::string_view> timelineText;
    for (const auto& m : objectMembers(text)) {
        if (m.key == "timeline")
            timelineText = m.value;
        else
            room[m.key] = decode(m.value);
    }
    if (!timelineText)
        return false;
    if (!opensWith(*timelineText, '{')) {
        room["timeline"] = decode(*timelineText);
        return false;
    }
    json timeline = json::object();
    std::optional<std::string_view> eventsText;
    for (const auto& m : objectMembers(*timelineText)) {
        if (m.key == "events")
            eventsText = m.value;
        else
            timeline[m.key] = decode(m.value);
    }
    // When "events" is not an array it is decoded into the timeline like any other member, and
    // syncRoom takes its path for decoded events.
    const bool apart = eventsText && opensWith(*eventsText, '[');
    if (apart)
        events = arrayElements(*eventsText);
    else if (eventsText)
        timeline["events"] = decode(*eventsText);
    room["timeline"] = std::move(timeline);
    return apart;
}

} // namespace

// The form for a response that is already decoded: rows and notices are complete when it returns.
// Account data comes after the rooms, since marking a room as direct needs its row.
SyncChange MatrixRows::syncResponse(const json& response, bool initial, int64_t nowMs)
{
    SyncChange change;
    SyncFound found;
    const auto& rooms = member(response, "rooms");
    for (const auto& [section, membership] : kSyncSections) {
        const auto& list = member(rooms, section);
        if (!list.is_object())
            continue;
        for (auto it = list.begin(); it != list.end(); ++it)
            syncRoom(change.rows, found, it.key(), it.value(), nullptr, membership, response, initial, nowMs);
    }
    syncAccountData(change.rows, response);
    change.updates = syncUpdates(found);
    if (auto next = optText(response, "next_batch"))
        change.syncState.emplace_back(kSinceTokenKey, *next);
    return change;
}

// Returns before any room has been decoded: the rows and the notices come from produce, and
// updates on the returned change stays empty. This object and the text behind body must both live
// until produce has run, as it holds just a pointer to the one and a view of the other.
SyncChange MatrixRows::syncResponse(std::string_view body, const json& head, bool initial, int64_t nowMs)
{
    SyncChange change;
    // What the rooms' rows read of the rest of the response.
    const json rest = {{"next_batch", member(head, "next_batch")}, {"account_data", member(head, "account_data")}};
    change.stream = std::make_shared<SyncChange::Stream>();
    // The stream owns this function, so the function holds a plain pointer back to it. A shared
    // pointer would keep the stream alive through itself and it would not be freed.
    change.stream->produce = [this, body, rest, initial, nowMs,
                              stream = change.stream.get()](const std::function<void(RowBatch&)>& write) {
        // The rooms in the order a decoded document has them: by section, then by id; a
        // repeated key counts once, with its last value.
        std::string_view roomsText;
        for (const auto& m : objectMembers(body))
            if (m.key == "rooms")
                roomsText = m.value;
        std::map<std::string, std::string_view> sections;
        for (auto& m : objectMembers(roomsText))
            sections[std::move(m.key)] = m.value;
        RowBatch rows;
        SyncFound found;
        for (const auto& [section, membership] : kSyncSections) {
            const auto list = sections.find(section);
            if (list == sections.end())
                continue;
            std::map<std::string, std::string_view> byId;
            for (auto& m : objectMembers(list->second))
                byId[std::move(m.key)] = m.value;
            // One room decoded at a time, its rows written before the next.
            for (const auto& [roomId, text] : byId) {
                json room;
                TimelineTexts timeline{{}, &write};
                const bool apart = decodeRoom(text, room, timeline.events);
                syncRoom(rows, found, roomId, room, apart ? &timeline : nullptr, membership, rest, initial, nowMs);
                write(rows);
            }
        }
        syncAccountData(rows, rest);
        // Brings in the search rows that are still deferred, so that the last write takes them
        // along.
        rows.settle();
        write(rows);
        stream->updates = syncUpdates(found);
    };
    // The token is known at once, but it stands for rows that produce has yet to make. Stored
    // before them, it would let the next sync start past events that were not written if the
    // stream failed halfway.
    if (auto next = optText(head, "next_batch"))
        change.syncState.emplace_back(kSinceTokenKey, *next);
    return change;
}

SyncChange MatrixRows::messagesPage(const std::string& roomId, const std::string& fromToken, const json& page,
                                    int64_t nowMs)
{
    SyncChange change;
    auto& rows = change.rows;
    bool bridges = false;
    for (const auto& ev : member(page, "state"))
        stateEvent(rows, roomId, ev, bridges);
    int64_t oldest = -1;
    const auto& chunk = member(page, "chunk");
    // State events in the chunk get just their notice. Unlike in syncRoom they do not reach
    // stateEvent, so a room name from old history does not replace the present one.
    for (const auto& ev : chunk) {
        // Older history: the room's latest message only moves when it had none.
        if (timelineEvent(rows, roomId, ev, nowMs))
            latest(rows, roomId, ev, nowMs);
        const auto ts = integer(ev, "origin_server_ts", nowMs);
        if (oldest < 0 || ts < oldest)
            oldest = ts;
    }
    // The gap that was asked for is closed before the next one is added. If the page ends at the
    // token it began with, the gap is then put back; the other way round it would be deleted. A
    // page without events or without an end token leaves no new gap.
    rows.add(kGapFilled, {roomId, fromToken});
    const auto end = optText(page, "end");
    if (end && chunk.is_array() && !chunk.empty())
        rows.add(kGap, {roomId, *end, oldest >= 0 ? SqlValue(oldest - 1) : SqlValue()});
    change.updates.push_back(updates::rooms({roomId}));
    if (bridges)
        change.updates.push_back(updates::bridges());
    return change;
}

// Stores a message before the homeserver has it, as 'pending' and with the local time as its
// server time. It gets no search row yet; accepted adds that. The room's latest message points at
// the transaction id until then.
void MatrixRows::echo(RowBatch& rows, const std::string& roomId, const std::string& txnId, const std::string& type,
                      const json& content, int64_t nowMs) const
{
    const auto c = messageColumns(type, content);
    rows.add(kEchoRow, {txnId, roomId, m_ownUserId, c.content, c.contentType, c.matrixEventType, nowMs, nowMs / 1000,
                        value(c.replyToId), int64_t(c.isForwarded ? 1 : 0), value(c.mentions), value(c.mediaUrl),
                        value(c.mediaInfo), value(c.linkPreviews), value(c.formattedBody)});
    rows.add(kRoomLatest, {roomId, nowMs, txnId, m_ownUserId});
}

// Works whether the answer to the send or the synced event comes first. If sync was first, the
// echo is already renamed or its rename is ignored and the leftover goes, and the rest finds the
// event by its id. The last statement moves the latest message from the transaction id to the
// event id, unless a newer message has taken its place.
void MatrixRows::accepted(RowBatch& rows, const std::string& roomId, const std::string& txnId,
                          const std::string& eventId) const
{
    rows.add(kEchoToEvent, {txnId, eventId});
    rows.add(kEchoLeftover, {txnId});
    rows.add(kEventSent, {eventId, txnId});
    rows.add(kMessageSearch, {eventId});
    rows.add("UPDATE chat_rooms SET latest_event_id = ?3 WHERE room_id = ?1 AND latest_event_id = ?2",
             {roomId, txnId, eventId});
}

void MatrixRows::sendFailed(RowBatch& rows, const std::string& txnId, const std::string& error) const
{
    rows.add(kEchoFailed, {txnId, error});
}

void MatrixRows::reactionEcho(RowBatch& rows, const std::string& roomId, const std::string& txnId,
                              const std::string& targetEventId, const std::string& key, int64_t nowMs) const
{
    // Stored under the transaction id, as with a message echo, until reactionAccepted or the
    // synced reaction gives it its event id. A second call with the same transaction id changes
    // nothing.
    rows.add("INSERT INTO chat_reactions (id, room_id, target_event_id, sender_id, key, server_ts, send_status) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending') ON CONFLICT(id) DO NOTHING",
             {txnId, roomId, targetEventId, m_ownUserId, key, nowMs});
}

void MatrixRows::reactionAccepted(RowBatch& rows, const std::string& txnId, const std::string& eventId) const
{
    rows.add(kReactionToEvent, {txnId, eventId});
    rows.add(kReactionLeftover, {txnId});
    rows.add("UPDATE chat_reactions SET send_status = 'sent' WHERE id = ?1", {eventId});
}

void MatrixRows::redacted(RowBatch& rows, const std::string& roomId, const std::string& eventId) const
{
    // The 1 lets the sender test pass for anyone's event; the power levels that timelineEvent
    // compares are not consulted on this path.
    redaction(rows, roomId, eventId, m_ownUserId, 1);
}

void MatrixRows::readUpTo(RowBatch& rows, const std::string& roomId, const std::string& eventId) const
{
    // Clears the counters and the unread mark right away, without waiting for a sync to report
    // them.
    rows.add("UPDATE chat_rooms SET last_read_event_id = ?2, unread_count = 0, unread_mentions = 0, marked_unread = 0 "
             "WHERE room_id = ?1",
             {roomId, eventId});
}

void MatrixRows::reactionFailed(RowBatch& rows, const std::string& txnId) const
{
    // A reaction that failed is removed altogether, unlike a message, which stays as 'failed' with
    // its error.
    rows.add(kReactionLeftover, {txnId});
}

} // namespace varnel
