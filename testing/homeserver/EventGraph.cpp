/*
 * Builds and guards the events of rooms: it creates rooms, decides who may send what, stores
 * events and writes them in the form clients receive. Requests from users pass through send,
 * setMembership or redact, which check the sender against the room's current state and then call
 * append; createRoom calls append directly. append assigns the stream position, updates current
 * state and membership, and tells the listener. Checking and storing happen under one Write,
 * committed last. Errors leave as exceptions, and the code relies on helpers such as forbidden()
 * and notFound() not returning.
 */
#include "testing/homeserver/EventGraph.h"

#include "testing/homeserver/JsonText.h"
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/MatrixIds.h"

#include <chrono>
#include <limits>
#include <map>
#include <set>

namespace pellum::homeserver {

namespace {

const char* const kRoomVersion = "10";

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

//! A power level as written in the content (a number, or a numeric text as old rooms did).
std::optional<int> levelOf(const Json& value)
{
    // A fractional number is not an integer to this test and ends up as no level.
    if (value.is_number_integer())
        return value.get<int>();
    if (value.is_string()) {
        // std::stoi throws for text without a leading number and for one too large for int; both
        // count as no level. "50" gives 50.
        try {
            return std::stoi(value.get<std::string>());
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

int levelIn(const Json& content, const char* key, int fallback)
{
    // A null content takes this path too, so callers can pass the result of powerLevels() without
    // checking whether the room has such an event.
    if (!content.is_object() || !content.contains(key))
        return fallback;
    return levelOf(content[key]).value_or(fallback);
}

Json defaultPowerLevels(const std::string& creator)
{
    // The creator gets 100 and everybody else 0. With these numbers a newcomer can send messages
    // and invite, since both need 0, but needs 50 to set a name, kick, ban or redact others, and
    // 100 to change the levels themselves.
    return {{"users", {{creator, 100}}},
            {"users_default", 0},
            {"events",
             {{"m.room.name", 50},
              {"m.room.power_levels", 100},
              {"m.room.history_visibility", 100},
              {"m.room.canonical_alias", 50},
              {"m.room.avatar", 50},
              {"m.room.tombstone", 100},
              {"m.room.server_acl", 100},
              {"m.room.encryption", 100}}},
            {"events_default", 0},
            {"state_default", 50},
            {"ban", 50},
            {"kick", 50},
            {"redact", 50},
            {"invite", 0},
            {"historical", 100},
            {"notifications", {{"room", 50}}}};
}

//! What a redaction leaves of an event's content.
Json strippedContent(const std::string& type, const Json& content)
{
    // The keys that survive, by event type. They are the ones that membership, join rules and
    // permissions depend on, so redacting such an event does not alter who may do what.
    static const std::map<std::string, std::set<std::string>> kept = {
        {"m.room.member", {"membership", "join_authorised_via_users_server"}},
        {"m.room.create", {"creator"}},
        {"m.room.join_rules", {"join_rule", "allow"}},
        {"m.room.power_levels",
         {"ban", "events", "events_default", "kick", "redact", "state_default", "users", "users_default"}},
        {"m.room.history_visibility", {"history_visibility"}},
    };
    Json out = Json::object();
    const auto keys = kept.find(type);
    // A type without an entry loses its whole content: a redacted m.room.message is left with {}.
    if (keys == kept.end() || !content.is_object())
        return out;
    for (const auto& [key, value] : content.items())
        if (keys->second.count(key))
            out[key] = value;
    return out;
}

void requireObject(const Json& value, const char* what)
{
    if (!value.is_object())
        badJson(std::string(what) + " must be an object");
}

std::string textField(const Json& body, const char* key)
{
    // A missing field and an empty text look the same to the caller, and createRoom treats both as
    // not given.
    if (!body.contains(key))
        return {};
    if (!body[key].is_string())
        badJson(std::string("'") + key + "' must be a string");
    return body[key].get<std::string>();
}

} // namespace

void requireEventFits(const Json& event)
{
    // Measures the compact form in bytes, not characters. The replace handler substitutes invalid
    // UTF-8, where the default would throw in the middle of the check. An event of exactly
    // kMaxEventBytes still fits.
    const std::size_t size = event.dump(-1, ' ', false, Json::error_handler_t::replace).size();
    if (size > kMaxEventBytes)
        throw MatrixError(413, "M_TOO_LARGE",
                          "Event is " + std::to_string(size) + " bytes, more than " + std::to_string(kMaxEventBytes));
}

EventGraph::EventGraph(HomeserverStore& store, std::string serverName) : m_store(store), m_serverName(std::move(serverName)) {}

void EventGraph::setAppendListener(std::function<void(const StoredEvent&)> listener)
{
    // There is one listener at a time: a new one replaces the last, and an empty function turns
    // the notification off.
    m_appendListener = std::move(listener);
}

StoredEvent EventGraph::append(const std::string& roomId, const std::string& sender, const std::string& type, Json content,
                               const std::optional<std::string>& stateKey, const Origin& origin)
{
    // Checks no permissions; that is up to the caller. It opens its own Write, also when the
    // caller already holds one.
    HomeserverStore::Write write(m_store);
    StoredEvent e;
    e.eventId = ids::make('$');
    e.roomId = roomId;
    e.sender = sender;
    e.type = type;
    e.stateKey = stateKey;
    e.content = std::move(content);
    // A time of zero or less means the caller gave none, so the present time is used.
    e.originTs = origin.originTs > 0 ? origin.originTs : nowMs();
    e.txnDevice = origin.deviceId;
    e.txnId = origin.txnId;
    // The size is taken without "unsigned", which holds data such as the age that varies from one
    // delivery to the next. The check comes before nextPosition(), so an event that is too large
    // takes no stream position.
    Json wire = clientEvent(e, {}, {});
    wire.erase("unsigned");
    requireEventFits(wire);
    e.stream = m_store.nextPosition();
    if (stateKey) {
        // Must be read before setState below, or the lookup would find the new event instead of
        // the one it replaces. The first event for a key has no previous content.
        if (auto previous = m_store.stateEvent(roomId, type, *stateKey))
            e.prevContent = previous->content;
    }
    m_store.insertEvent(e);
    if (stateKey) {
        m_store.setState(roomId, type, *stateKey, e.stream);
        // Keeps the membership record in step with the state event, under the same stream
        // position; readableUpTo uses that position to find the event again. Content without a
        // membership counts as "leave".
        if (type == "m.room.member")
            m_store.setMembership(roomId, *stateKey, e.content.value("membership", std::string("leave")), e.stream);
    }
    // Runs before the commit, so the listener must not assume that the event is final. If it
    // throws, this commit is skipped.
    if (m_appendListener)
        m_appendListener(e);
    write.commit();
    return e;
}

Json EventGraph::powerLevels(const std::string& roomId)
{
    if (auto pl = m_store.stateEvent(roomId, "m.room.power_levels", ""))
        return pl->content;
    // Null tells callers that the room has no power levels event, which they treat differently
    // from an event that leaves fields out.
    return nullptr;
}

int EventGraph::powerLevel(const std::string& roomId, const std::string& userId)
{
    const Json pl = powerLevels(roomId);
    // Without a power levels event the sender of the create event has 100 and others have 0.
    if (pl.is_null()) {
        const auto create = m_store.stateEvent(roomId, "m.room.create", "");
        return create && create->sender == userId ? 100 : 0;
    }
    // An entry of the user's own wins over "users_default". If it cannot be read as a number, the
    // default applies.
    if (pl.contains("users") && pl["users"].is_object() && pl["users"].contains(userId))
        if (auto level = levelOf(pl["users"][userId]))
            return *level;
    return levelIn(pl, "users_default", 0);
}

std::string EventGraph::membershipOf(const std::string& roomId, const std::string& userId)
{
    const auto m = m_store.membership(roomId, userId);
    // Somebody without a record counts as having left, so callers need no separate case for
    // strangers.
    return m ? m->membership : std::string("leave");
}

void EventGraph::authorize(const std::string& roomId, const std::string& sender, const std::string& type,
                           const std::optional<std::string>& stateKey, const Json& content)
{
    if (!m_store.roomExists(roomId))
        notFound("Unknown room");
    // createRoom stores the create event through append, so one that arrives here is for a room
    // that already has it.
    if (type == "m.room.create")
        forbidden("The room already exists");
    // Must come before the check that the sender is joined, because somebody who joins or declines
    // an invite is not joined yet. A missing state key becomes "", to be judged as a user id
    // there.
    if (type == "m.room.member") {
        authorizeMembership(roomId, sender, stateKey.value_or(""), content);
        return;
    }
    if (membershipOf(roomId, sender) != "join")
        forbidden("User " + sender + " not in room " + roomId);
    // State under a key that starts with '@' belongs to the user it names, whatever level the
    // sender has.
    if (stateKey && !stateKey->empty() && stateKey->front() == '@' && *stateKey != sender)
        forbidden("You cannot set state keyed by another user");
    const Json pl = powerLevels(roomId);
    // State needs 50 if the levels do not say, but 0 if the room has no levels at all. Other
    // events need 0 in both cases.
    int required = stateKey ? levelIn(pl, "state_default", pl.is_null() ? 0 : 50) : levelIn(pl, "events_default", 0);
    // An entry for the type replaces the general level. With the default levels m.room.encryption
    // needs 100 by its entry, m.room.topic has none and needs the 50 of "state_default", and
    // m.room.message needs 0.
    if (pl.is_object() && pl.contains("events") && pl["events"].is_object() && pl["events"].contains(type))
        required = levelOf(pl["events"][type]).value_or(required);
    if (powerLevel(roomId, sender) < required)
        forbidden("You don't have permission to post that to the room. user_level (" + std::to_string(powerLevel(roomId, sender))
                  + ") < send_level (" + std::to_string(required) + ")");
    // Comes on top of the level check above: being allowed to send the event does not yet allow
    // every change in it.
    if (type == "m.room.power_levels")
        authorizePowerLevels(roomId, sender, content);
}

void EventGraph::authorizeMembership(const std::string& roomId, const std::string& sender, const std::string& target,
                                     const Json& content)
{
    if (!ids::isUserId(target))
        invalidParam("The state key of a membership is a user id");
    const std::string membership = content.value("membership", std::string());
    // The outcome depends on both the requested membership and the target's current one, so a
    // "leave" can be a departure, a declined invite, a kick or an unban.
    const std::string current = membershipOf(roomId, target);
    const std::string senderMembership = membershipOf(roomId, sender);
    const Json pl = powerLevels(roomId);
    const int senderLevel = powerLevel(roomId, sender);
    const int targetLevel = powerLevel(roomId, target);
    if (membership == "join") {
        if (sender != target)
            forbidden("You cannot join on behalf of another user");
        if (current == "ban")
            forbidden("You are banned from this room");
        // Joining again while joined is allowed and stores a new member event, which setMembership
        // fills with the current profile.
        if (current == "join" || current == "invite")
            return;
        const auto rules = m_store.stateEvent(roomId, "m.room.join_rules", "");
        // Without a join rules event the room counts as closed. A user who left an invite-only
        // room needs a new invite.
        if (!rules || rules->content.value("join_rule", std::string()) != "public")
            forbidden("You are not invited to this room.");
        return;
    }
    if (membership == "invite") {
        if (senderMembership != "join")
            forbidden("You are not in this room");
        if (current == "join")
            forbidden(target + " is already in the room.");
        if (current == "ban")
            forbidden(target + " is banned from the room");
        // An invited user may be invited again, as just "join" and "ban" are turned down above.
        if (senderLevel < levelIn(pl, "invite", 0))
            forbidden("You don't have permission to invite users");
        return;
    }
    if (membership == "leave") {
        // Covers leaving and declining an invite. A banned user is refused here, since otherwise a
        // "leave" of their own would lift the ban.
        if (sender == target) {
            if (current != "join" && current != "invite" && current != "knock")
                forbidden("You are not in this room");
            return;
        }
        if (senderMembership != "join")
            forbidden("You are not in this room");
        // A "leave" set for a banned user is an unban and asks for the ban level, not the kick
        // level. It does not put the user back in the room.
        if (current == "ban") {
            if (senderLevel < levelIn(pl, "ban", 50))
                forbidden("You don't have permission to unban users");
            return;
        }
        if (current != "join" && current != "invite")
            forbidden(target + " is not in this room");
        // The sender must also stand strictly above the target: with 50 each the kick is refused,
        // with 100 against 50 it passes.
        if (senderLevel < levelIn(pl, "kick", 50) || targetLevel >= senderLevel)
            forbidden("You don't have permission to kick " + target);
        return;
    }
    if (membership == "ban") {
        if (senderMembership != "join")
            forbidden("You are not in this room");
        // Unlike a kick, this does not ask for the target's current membership, so somebody can be
        // banned before they ever join.
        if (senderLevel < levelIn(pl, "ban", 50) || targetLevel >= senderLevel)
            forbidden("You don't have permission to ban " + target);
        return;
    }
    // Reached for an empty or missing membership and for values not handled above, "knock" among
    // them.
    badJson("Unknown membership '" + membership + "'");
}

void EventGraph::authorizePowerLevels(const std::string& roomId, const std::string& sender, const Json& content)
{
    requireObject(content, "The power levels");
    const Json old = powerLevels(roomId);
    // With no earlier levels there is nothing to compare the new ones with.
    if (old.is_null())
        return;
    // The sender's level under the old event; the new content must not count towards its own
    // approval.
    const int own = powerLevel(roomId, sender);
    // Every level that changes must be at most the sender's, before and after.
    auto check = [&](const Json& before, const Json& after, const std::string& what, bool isOtherUser) {
        // Compares the numbers rather than the JSON, so rewriting "50" as 50 is no change. A
        // missing or unreadable value becomes no level, which makes adding and removing an entry
        // count as changes.
        const auto b = levelOf(before);
        const auto a = levelOf(after);
        if (b == a)
            return;
        if ((b && *b > own) || (a && *a > own))
            forbidden("You cannot change " + what + " beyond your own power level");
        // With a level of 50 the sender can raise somebody from 0 to 50 but not to 60, and can no
        // longer lower them afterwards. Lowering oneself is allowed.
        if (isOtherUser && b && *b >= own)
            forbidden("You cannot change the power level of a user at or above your own");
    };
    for (const char* key : {"users_default", "events_default", "state_default", "ban", "kick", "redact", "invite"})
        check(old.value(key, Json()), content.value(key, Json()), key, false);
    for (const char* group : {"events", "users"}) {
        const Json before = old.value(group, Json::object());
        const Json after = content.value(group, Json::object());
        // The union of old and new keys, so that entries which were removed are checked as well as
        // those added or changed.
        std::set<std::string> keys;
        for (const auto& [k, v] : before.items())
            keys.insert(k);
        for (const auto& [k, v] : after.items())
            keys.insert(k);
        // The stricter rule about equals applies to entries in "users" other than the sender's
        // own; event types are checked against the sender's level alone.
        for (const auto& k : keys)
            check(before.value(k, Json()), after.value(k, Json()), k, std::string(group) == "users" && k != sender);
    }
}

std::string EventGraph::createRoom(const std::string& creator, const Json& request)
{
    requireObject(request, "The request");
    const std::string visibility = textField(request, "visibility");
    std::string preset = textField(request, "preset");
    // Without a preset the visibility decides: "public" gives "public_chat", and any other text,
    // including none, gives "private_chat".
    if (preset.empty())
        preset = visibility == "public" ? "public_chat" : "private_chat";
    if (preset != "private_chat" && preset != "public_chat" && preset != "trusted_private_chat")
        badJson("Unknown preset '" + preset + "'");
    const std::string version = textField(request, "room_version");
    if (!version.empty() && version != kRoomVersion)
        throw MatrixError(400, "M_UNSUPPORTED_ROOM_VERSION", "This server does not support that room version");
    std::vector<std::string> invites;
    if (request.contains("invite")) {
        if (!request["invite"].is_array())
            badJson("'invite' must be a list of user ids");
        for (const auto& id : request["invite"]) {
            if (!id.is_string() || !ids::isUserId(id.get<std::string>()))
                invalidParam("'invite' holds something that is no user id");
            // Looked up before anything is written, so an unknown invitee fails the request before
            // a room exists.
            if (!m_store.userExists(id.get<std::string>()))
                notFound("Unknown user " + id.get<std::string>());
            invites.push_back(id.get<std::string>());
        }
    }
    const Json initialState = request.value("initial_state", Json::array());
    if (!initialState.is_array())
        badJson("'initial_state' must be a list");
    // Checks the whole list up front because the loop that stores these events reads type and
    // content without testing them again.
    for (const auto& s : initialState)
        if (!s.is_object() || !s.contains("type") || !s["type"].is_string() || !s.contains("content")
            || !s["content"].is_object() || (s.contains("state_key") && !s["state_key"].is_string()))
            badJson("Each initial state event needs a type and a content object");
    const std::string name = textField(request, "name");
    const std::string topic = textField(request, "topic");
    const bool isDirect = request.value("is_direct", false);
    Json creation = request.value("creation_content", Json::object());
    requireObject(creation, "'creation_content'");
    Json override = request.value("power_level_content_override", Json::object());
    requireObject(override, "'power_level_content_override'");

    HomeserverStore::Write write(m_store);
    const std::string roomId = ids::make('!', m_serverName);
    m_store.insertRoom(roomId, creator, kRoomVersion);
    // Set after the client's creation content was taken over, so the client cannot choose a
    // different creator or room version.
    creation["creator"] = creator;
    creation["room_version"] = kRoomVersion;
    // append is used without authorize, which would refuse the create event and the creator's
    // first join. The order builds the room up: create, join, levels, then the other state.
    append(roomId, creator, "m.room.create", creation, "");
    Json join = {{"membership", "join"}};
    join.update(m_store.profile(creator));
    append(roomId, creator, "m.room.member", join, creator);
    Json pl = defaultPowerLevels(creator);
    if (preset == "trusted_private_chat")
        for (const auto& id : invites)
            pl["users"][id] = 100;
    // Replaces whole top-level keys and does not merge them. An override of "users" drops the
    // creator's 100 and that of trusted invitees unless it repeats them.
    for (const auto& [key, value] : override.items())
        pl[key] = value;
    append(roomId, creator, "m.room.power_levels", pl, "");
    append(roomId, creator, "m.room.join_rules", {{"join_rule", preset == "public_chat" ? "public" : "invite"}}, "");
    append(roomId, creator, "m.room.history_visibility", {{"history_visibility", "shared"}}, "");
    if (preset != "public_chat")
        append(roomId, creator, "m.room.guest_access", {{"guest_access", "can_join"}}, "");
    // Comes after the preset's events, so an initial state event of the same type and key replaces
    // the preset's. A missing state key means the empty one.
    for (const auto& s : initialState)
        append(roomId, creator, s["type"].get<std::string>(), s["content"], s.value("state_key", std::string()));
    // Stored after the initial state, so an explicit name or topic wins over one given there.
    if (!name.empty())
        append(roomId, creator, "m.room.name", {{"name", name}}, "");
    if (!topic.empty())
        append(roomId, creator, "m.room.topic", {{"topic", topic}}, "");
    // Invites come last, when the state that invitees are shown is complete.
    for (const auto& id : invites) {
        Json invite = {{"membership", "invite"}};
        if (isDirect)
            invite["is_direct"] = true;
        const Json profile = m_store.profile(id);
        if (profile.contains("displayname"))
            invite["displayname"] = profile["displayname"];
        append(roomId, creator, "m.room.member", invite, id);
    }
    write.commit();
    return roomId;
}

StoredEvent EventGraph::send(const std::string& sender, const std::string& roomId, const std::string& type,
                             const Json& content, const std::optional<std::string>& stateKey, const Origin& origin)
{
    requireObject(content, "The event content");
    if (!ids::isOpaque(type))
        invalidParam("Bad event type");
    // A redaction also has to strip its target, which happens in redact() and not on this path.
    if (type == "m.room.redaction")
        badJson("Redactions go through the redact endpoint");
    // Opened before authorize, so that the state the decision rests on and the stored event belong
    // to the same Write.
    HomeserverStore::Write write(m_store);
    authorize(roomId, sender, type, stateKey, content);
    StoredEvent e = append(roomId, sender, type, content, stateKey, origin);
    write.commit();
    return e;
}

StoredEvent EventGraph::setMembership(const std::string& sender, const std::string& roomId, const std::string& target,
                                      const std::string& membership, const Json& extra, const Origin& origin)
{
    requireObject(extra, "The request");
    Json content = {{"membership", membership}};
    if (extra.contains("reason")) {
        if (!extra["reason"].is_string())
            badJson("'reason' must be a string");
        content["reason"] = extra["reason"];
    }
    if (membership == "invite" && extra.value("is_direct", false))
        content["is_direct"] = true;
    // Namespaced members (a bridge's identifiers of a puppet, say) travel with the event.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        if (it.key().find('.') != std::string::npos)
            content[it.key()] = it.value();
    // Joins and invites carry the target's profile, and an unknown target fails. Leaves and bans
    // skip the lookup, so they need no profile.
    if (membership == "join" || membership == "invite") {
        const Json profile = m_store.profile(target);
        if (profile.is_null())
            notFound("Unknown user " + target);
        if (profile.contains("displayname"))
            content["displayname"] = profile["displayname"];
        // An invite shows the display name alone; the avatar is added on joining.
        if (membership == "join" && profile.contains("avatar_url"))
            content["avatar_url"] = profile["avatar_url"];
    }
    HomeserverStore::Write write(m_store);
    // The content must be complete by now, as authorize judges the same object that append stores.
    authorize(roomId, sender, "m.room.member", target, content);
    StoredEvent e = append(roomId, sender, "m.room.member", content, target, origin);
    write.commit();
    return e;
}

StoredEvent EventGraph::redact(const std::string& sender, const std::string& roomId, const std::string& eventId,
                               const Json& body, const Origin& origin)
{
    requireObject(body, "The request");
    HomeserverStore::Write write(m_store);
    if (!m_store.roomExists(roomId))
        notFound("Unknown room");
    if (membershipOf(roomId, sender) != "join")
        forbidden("User " + sender + " not in room " + roomId);
    const auto target = m_store.event(eventId);
    // An event from another room is reported like a missing one, so the answer does not reveal
    // that it exists.
    if (!target || target->roomId != roomId)
        notFound("Event not found");
    const Json pl = powerLevels(roomId);
    // Makes the level check itself instead of calling authorize, as it depends on who sent the
    // target.
    int required = levelIn(pl, "events_default", 0);
    if (pl.is_object() && pl.contains("events") && pl["events"].is_object() && pl["events"].contains("m.room.redaction"))
        required = levelOf(pl["events"]["m.room.redaction"]).value_or(required);
    const int level = powerLevel(roomId, sender);
    // Redacting one's own event takes the level for sending redactions, 0 with the default levels.
    // For somebody else's event the "redact" level is needed too, 50 by default.
    if (level < required || (target->sender != sender && level < levelIn(pl, "redact", 50)))
        forbidden("You don't have permission to redact events");
    Json content = {{"redacts", eventId}};
    if (body.contains("reason")) {
        if (!body["reason"].is_string())
            badJson("'reason' must be a string");
        content["reason"] = body["reason"];
    }
    // Stored first because the target keeps a copy of the finished redaction event, with its id
    // and time.
    StoredEvent redaction = append(roomId, sender, "m.room.redaction", content, std::nullopt, origin);
    // An event that is already redacted keeps its first reason. The second redaction is still
    // stored as an event of its own.
    if (target->redactedBecause.is_null()) {
        Json because = clientEvent(redaction, {}, {});
        m_store.redact(eventId, strippedContent(target->type, target->content), because);
    }
    write.commit();
    return redaction;
}

std::int64_t EventGraph::readableUpTo(const std::string& roomId, const std::string& userId)
{
    if (!m_store.roomExists(roomId))
        forbidden("You are not in room " + roomId);
    const auto m = m_store.membership(roomId, userId);
    // A current member has no upper limit, expressed as the largest position.
    if (m && m->membership == "join")
        return std::numeric_limits<std::int64_t>::max();
    // A former member keeps what it could see while it was in the room.
    if (m && (m->membership == "leave" || m->membership == "ban") && m->stream > 0) {
        // Looks up the event that ended the membership and checks what it replaced. Somebody who
        // joined at 10 and left at 42 gets 42; somebody who merely declined an invite has "invite"
        // there and is refused.
        if (auto previous = m_store.eventAt(m->stream);
            previous && previous->prevContent.is_object() && previous->prevContent.value("membership", "") == "join")
            return m->stream;
    }
    forbidden("User " + userId + " not in room " + roomId + ", and room previews are disabled");
}

Json EventGraph::clientEvent(const StoredEvent& e, const std::string& viewerUser, const std::string& viewerDevice) const
{
    std::string text;
    // Goes through the text form and parses it back, so that the shape of a client event is
    // defined in one place.
    appendClientEvent(text, textOf(e), viewerUser, viewerDevice);
    return Json::parse(text);
}

void EventGraph::appendClientEvent(std::string& out, const StoredEventText& e, const std::string& viewerUser,
                                   const std::string& viewerDevice) const
{
    using namespace json_text;
    // Builds the text by hand to avoid parsing stored JSON for each event delivered. content,
    // prevContent and redactedBecause are inserted as they stand, so they must already be valid
    // JSON; plain texts go through appendString.
    out += '{';
    appendKey(out, "type");
    appendString(out, e.type);
    out += ',';
    appendKey(out, "content");
    out += e.content;
    out += ',';
    appendKey(out, "event_id");
    appendString(out, e.eventId);
    out += ',';
    appendKey(out, "sender");
    appendString(out, e.sender);
    out += ',';
    appendKey(out, "origin_server_ts");
    out += std::to_string(e.originTs);
    out += ',';
    appendKey(out, "room_id");
    appendString(out, e.roomId);
    // Tests for presence, not for emptiness: an empty state key still marks a state event and has
    // to be written.
    if (e.stateKey) {
        out += ',';
        appendKey(out, "state_key");
        appendString(out, *e.stateKey);
    }
    if (e.type == "m.room.redaction") {
        // Only redactions need their content read: "redacts" is repeated at the top.
        const Json content = Json::parse(e.content);
        if (content.contains("redacts")) {
            out += ',';
            appendKey(out, "redacts");
            appendJson(out, content["redacts"]);
        }
    }
    out += ',';
    appendKey(out, "unsigned");
    out += '{';
    appendKey(out, "age");
    // The age is computed on delivery. It stops at 0 because an event's time may lie ahead of the
    // clock.
    out += std::to_string(std::max<std::int64_t>(0, nowMs() - e.originTs));
    // Shown just to the device that sent the event, which can match it with its own pending copy.
    // Callers that pass no viewer get no transaction id.
    if (!e.txnId.empty() && e.sender == viewerUser && e.txnDevice == viewerDevice) {
        out += ',';
        appendKey(out, "transaction_id");
        appendString(out, e.txnId);
    }
    // Here an empty text stands for "none", and the key is then left out.
    if (!e.prevContent.empty()) {
        out += ',';
        appendKey(out, "prev_content");
        out += e.prevContent;
    }
    if (!e.redactedBecause.empty()) {
        out += ',';
        appendKey(out, "redacted_because");
        out += e.redactedBecause;
    }
    // Closes "unsigned" and then the event.
    out += "}}";
}

Json EventGraph::strippedState(const std::string& roomId, const std::string& invitee)
{
    Json out = Json::array();
    for (const auto& e : m_store.state(roomId)) {
        static const std::set<std::string> shown = {"m.room.create",     "m.room.name",       "m.room.avatar",
                                                    "m.room.join_rules", "m.room.encryption", "m.room.canonical_alias",
                                                    "m.room.topic",      "m.room.member"};
        // Of the member events the invitee's own passes, so the preview does not list who else is
        // in the room. Types outside the set, messages and power levels included, are left out.
        if (!shown.count(e.type) || (e.type == "m.room.member" && e.stateKey != invitee))
            continue;
        out.push_back({{"type", e.type}, {"state_key", e.stateKey.value_or("")}, {"content", e.content}, {"sender", e.sender}});
    }
    return out;
}

} // namespace pellum::homeserver
