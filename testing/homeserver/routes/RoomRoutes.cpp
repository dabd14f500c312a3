// Room routes: creation, membership, sending, state, redaction, reading the timeline
// (messages, context, single events, relations), members, receipts and typing.
#include "testing/common/RequestBody.h"
#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/MatrixIds.h"
#include "testing/homeserver/routes/RouteContext.h"

#include <limits>

namespace pellum::homeserver {

namespace {

using Parts = Homeserver::Parts;

// The room id is capture group 1 of each path built on this, so a route's own segments count from
// 2.
const std::string kRoom = kClient + "/rooms/" + kSegment;

// Returns the body's "user_id" after checking presence, type and form in that order. Like
// invalidParam, notFound and forbidden, badJson must not return: the code after such calls uses
// the value just checked.
std::string userField(const Json& body)
{
    if (!body.contains("user_id") || !body["user_id"].is_string() || !ids::isUserId(body["user_id"].get<std::string>()))
        badJson("'user_id' must be a user id");
    return body["user_id"].get<std::string>();
}

// Reads a stream position from a query token. The fallback is for an absent parameter only; one
// that is present but unreadable is an error, so a client with a broken token does not silently
// start from the default place.
std::int64_t tokenQuery(const httplib::Request& req, const char* name, std::int64_t fallback)
{
    if (!req.has_param(name))
        return fallback;
    const auto position = SyncEngine::position(req.get_param_value(name));
    if (!position)
        invalidParam(std::string("Bad '") + name + "' token");
    return *position;
}

//! Runs a send once per device and transaction id: a repeat answers the first event id.
std::string once(Parts& p, const Session& s, const std::string& scope, const std::string& txnId,
                 const std::function<std::string()>& send)
{
    // Opened before the lookup, so that the lookup, the send and the stored result belong to one
    // write. A repeat returns without a commit because it has changed nothing.
    HomeserverStore::Write write(p.store);
    if (auto earlier = p.store.txnResult(s.userId, s.deviceId, scope, txnId))
        return *earlier;
    std::string eventId = send();
    // Recorded after the send, whose event id it needs. If send throws, neither this line nor the
    // commit is reached, and a retry with the same transaction id runs the send again.
    p.store.putTxn(s.userId, s.deviceId, scope, txnId, eventId);
    write.commit();
    return eventId;
}

bool wantsLazyMembers(const httplib::Request& req)
{
    if (!req.has_param("filter"))
        return false;
    // A filter that cannot be read is no filter here, as before; too deep or too large
    // ones are not parsed at all.
    const auto filter = standin::readRequestJson(req.get_param_value("filter"));
    // The object check has to come before value(), which throws on an array or a number. A filter
    // without the key means no lazy loading.
    return filter.ok() && filter.value.is_object() && filter.value.value("lazy_load_members", false);
}

//! The member events of the senders of \a events, for lazily loaded members.
Json memberStateFor(Parts& p, const std::string& roomId, const Json& events, const Session& s)
{
    // A set, so a sender with many events in the chunk gives one member event. Senders without a
    // member event are left out.
    std::set<std::string> senders;
    for (const auto& e : events)
        senders.insert(e.value("sender", std::string()));
    Json state = Json::array();
    for (const auto& sender : senders)
        if (auto member = p.store.stateEvent(roomId, "m.room.member", sender))
            state.push_back(p.graph.clientEvent(*member, s.userId, s.deviceId));
    return state;
}

void addMembershipRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    routes.post(kClient + "/createRoom", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const Json body = jsonBody(req);
        sendJson(res, {{"room_id", hs.locked([&](Parts& p) { return p.graph.createRoom(s.userId, body); })}});
    });
    auto join = [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string target = req.matches[1].str();
        // Aliases are answered before roomIdParam sees them, so the client gets "not found" for
        // the alias and not a complaint about a malformed room id.
        if (!target.empty() && target.front() == '#')
            notFound("Room alias " + target + " not found");
        const std::string roomId = roomIdParam(req, 1);
        const Json body = jsonBody(req);
        hs.locked([&](Parts& p) {
            // Checked ahead of the membership change so that an unknown room gets its own answer.
            if (!p.store.roomExists(roomId))
                notFound("No known servers");
            return p.graph.setMembership(s.userId, roomId, s.userId, "join", body, {s.deviceId, {}});
        });
        sendJson(res, {{"room_id", roomId}});
    };
    routes.post(kClient + "/join/" + kSegment, join);
    routes.post(kRoom + "/join", join);
    routes.post(kRoom + "/leave", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const Json body = jsonBody(req);
        // The first user id is the one acting, the third argument the one whose membership
        // changes. For a leave they are the same; for invite, kick, ban and unban the second comes
        // from the body.
        hs.locked([&](Parts& p) { return p.graph.setMembership(s.userId, roomId, s.userId, "leave", body); });
        sendJson(res, Json::object());
    });
    // invite, kick, ban and unban: a membership of the body's "user_id".
    for (const auto& [action, membership] : std::map<std::string, std::string>{
             {"invite", "invite"}, {"kick", "leave"}, {"ban", "ban"}, {"unban", "leave"}}) {
        // Action and membership are captured by value because the map lives only as long as the
        // loop. The handler needs both: kick and unban each write "leave" and differ only in the
        // checks below.
        routes.post(kRoom + "/" + action, [&hs, action, membership](const httplib::Request& req, httplib::Response& res, const Session& s) {
            const std::string roomId = roomIdParam(req, 1);
            const Json body = jsonBody(req);
            const std::string target = userField(body);
            hs.locked([&](Parts& p) {
                // Without this test an unban aimed at a joined member would write "leave" and so
                // work as a kick. A user with no membership record is judged by a
                // default-constructed one.
                if (action == "unban" && p.store.membership(roomId, target).value_or(Membership{}).membership != "ban")
                    forbidden(target + " is not banned");
                if (action == "kick" && target == s.userId)
                    forbidden("Use leave to leave a room");
                return p.graph.setMembership(s.userId, roomId, target, membership, body);
            });
            sendJson(res, Json::object());
        });
    }
    routes.post(kRoom + "/forget", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        hs.locked([&](Parts& p) {
            const auto m = p.store.membership(roomId, s.userId);
            // A room with no membership record is unknown to this user. Joined and invited users
            // must leave or decline first; after a leave or a ban the room can be forgotten.
            if (!m)
                notFound("Not a known room");
            if (m->membership == "join" || m->membership == "invite")
                throw MatrixError(400, "M_UNKNOWN", "User is in room");
            p.store.forget(roomId, s.userId);
        });
        sendJson(res, Json::object());
    });
    routes.get(kClient + "/joined_rooms", [&hs](const httplib::Request&, httplib::Response& res, const Session& s) {
        Json rooms = Json::array();
        // The list is returned by value, so the loop runs after locked has returned.
        for (const auto& m : hs.locked([&](Parts& p) { return p.store.membershipsOf(s.userId); }))
            if (m.membership == "join")
                rooms.push_back(m.roomId);
        sendJson(res, {{"joined_rooms", rooms}});
    });
}

void addSendRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    routes.put(kRoom + "/send/" + kSegment + "/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const std::string type = opaqueParam(req, 2);
        const std::string txnId = opaqueParam(req, 3);
        const Json body = jsonBody(req);
        const std::string eventId = hs.locked([&](Parts& p) {
            // The scope holds the room and the event type, so the same transaction id used for
            // another room or type is a separate send and not a repeat.
            return once(p, s, "send " + roomId + " " + type, txnId, [&] {
                // The nullopt state key makes this an ordinary event. The state route below passes
                // a string, and there even an empty one is a real key.
                return p.graph.send(s.userId, roomId, type, body, std::nullopt, {s.deviceId, txnId}).eventId;
            });
        });
        sendJson(res, {{"event_id", eventId}});
    });
    routes.put(kRoom + "/redact/" + kSegment + "/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const std::string target = eventIdParam(req, 2);
        const std::string txnId = opaqueParam(req, 3);
        const Json body = jsonBody(req);
        const std::string eventId = hs.locked([&](Parts& p) {
            return once(p, s, "redact " + roomId, txnId,
                        [&] { return p.graph.redact(s.userId, roomId, target, body, {s.deviceId, txnId}).eventId; });
        });
        sendJson(res, {{"event_id", eventId}});
    });
    // The state key is optional: "/state/m.room.name" and "/state/m.room.name/" both give an empty
    // key, since an unmatched group 3 reads as an empty string.
    const std::string state = kRoom + "/state/" + kSegment + "(?:/([^/]*))?";
    routes.put(state, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const std::string type = opaqueParam(req, 2);
        const std::string stateKey = req.matches[3].str();
        if (stateKey.size() > 255)
            invalidParam("State key too long");
        const Json body = jsonBody(req);
        // This path carries no transaction id, so once() is not used and a repeated request goes
        // through the graph again.
        const std::string eventId = hs.locked([&](Parts& p) { return p.graph.send(s.userId, roomId, type, body, stateKey).eventId; });
        sendJson(res, {{"event_id", eventId}});
    });
    routes.get(state, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const std::string type = opaqueParam(req, 2);
        const std::string stateKey = req.matches[3].str();
        const bool asEvent = req.get_param_value("format") == "event";
        const Json answer = hs.locked([&](Parts& p) {
            // The last stream position this user may read in the room. With a bound of 40, a state
            // event at 41 gets the same answer as one that does not exist, so its presence is not
            // given away.
            const std::int64_t upTo = p.graph.readableUpTo(roomId, s.userId);
            auto e = p.store.stateEvent(roomId, type, stateKey);
            if (!e || e->stream > upTo)
                notFound("Event not found.");
            // By default only the content is answered; format=event asks for the whole event in
            // client form.
            return asEvent ? p.graph.clientEvent(*e, s.userId, s.deviceId) : e->content;
        });
        sendJson(res, answer);
    });
    routes.get(kRoom + "/state", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const Json answer = hs.locked([&](Parts& p) {
            const std::int64_t upTo = p.graph.readableUpTo(roomId, s.userId);
            Json events = Json::array();
            // State events past the user's bound are dropped one by one, which leaves a shorter
            // list and not an error.
            for (const auto& e : p.store.state(roomId))
                if (e.stream <= upTo)
                    events.push_back(p.graph.clientEvent(e, s.userId, s.deviceId));
            return events;
        });
        sendJson(res, answer);
    });
}

void addReadRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    routes.get(kRoom + "/messages", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const std::string dir = req.has_param("dir") ? req.get_param_value("dir") : "b";
        if (dir != "b" && dir != "f")
            invalidParam("'dir' must be 'b' or 'f'");
        const auto limit = static_cast<std::size_t>(intQuery(req, "limit", 10, 0, 1000));
        const bool lazy = wantsLazyMembers(req);
        const Json answer = hs.locked([&](Parts& p) {
            // Capped at the store's current position, because this value can become the "start"
            // token and should not point past what has been stored.
            const std::int64_t readable = std::min(p.graph.readableUpTo(roomId, s.userId), p.store.position());
            const bool back = dir == "b";
            // Paging back starts at the newest readable event, paging forwards at 0. A token
            // beyond the readable bound is pulled down to it, so a client cannot page past what it
            // may see.
            const std::int64_t from = std::min(tokenQuery(req, "from", back ? readable : 0), readable);
            std::vector<StoredEvent> events;
            if (back)
                events = p.store.roomEvents(roomId, tokenQuery(req, "to", 0), from, limit + 1, false);
            else
                events = p.store.roomEvents(roomId, from, std::min(tokenQuery(req, "to", readable), readable), limit + 1, true);
            const bool more = events.size() > limit;
            if (more)
                events.pop_back();
            Json chunk = Json::array();
            for (const auto& e : events)
                chunk.push_back(p.graph.clientEvent(e, s.userId, s.deviceId));
            Json out = {{"chunk", chunk}, {"start", SyncEngine::token(from)}};
            // Going back, the next page includes its upper bound, so the token is one below the
            // last event sent. With limit 2 and events at 9, 7 and 5, the 5 is popped and "end" is
            // 6; the next page then begins with 5. Forwards the bound is excluded, so the last
            // position serves as it is. With limit 0 the one event fetched is popped, and the
            // empty check keeps back() off an empty vector.
            if (more && !events.empty())
                out["end"] = SyncEngine::token(back ? events.back().stream - 1 : events.back().stream);
            // Built from the finished chunk, so the popped extra event adds no sender.
            if (lazy)
                out["state"] = memberStateFor(p, roomId, chunk, s);
            return out;
        });
        sendJson(res, answer);
    });
    routes.get(kRoom + "/context/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const std::string eventId = eventIdParam(req, 2);
        const auto limit = static_cast<std::size_t>(intQuery(req, "limit", 10, 0, 100));
        const Json answer = hs.locked([&](Parts& p) {
            const std::int64_t readable = std::min(p.graph.readableUpTo(roomId, s.userId), p.store.position());
            const auto e = p.store.event(eventId);
            // The room is compared too, since the lookup is by event id alone: otherwise
            // membership of one room would open events of another. Missing, foreign and unreadable
            // events all get the same answer.
            if (!e || e->roomId != roomId || e->stream > readable)
                notFound("Event not found.");
            // The limit is shared between the two sides and does not count the event itself. An
            // odd one gives the spare to the later side: 5 means 2 before and 3 after.
            const auto before = p.store.roomEvents(roomId, 0, e->stream - 1, limit / 2, false);
            const auto after = p.store.roomEvents(roomId, e->stream, readable, limit - limit / 2, true);
            Json out = {{"event", p.graph.clientEvent(*e, s.userId, s.deviceId)}};
            Json beforeJson = Json::array();
            for (const auto& b : before)
                beforeJson.push_back(p.graph.clientEvent(b, s.userId, s.deviceId));
            Json afterJson = Json::array();
            for (const auto& a : after)
                afterJson.push_back(p.graph.clientEvent(a, s.userId, s.deviceId));
            out["events_before"] = beforeJson;
            out["events_after"] = afterJson;
            // Both tokens continue where the lists stop, in the convention of the messages route.
            // For an event at 20 with 19 and 17 before and 21 and 24 after, start is 16 and end is
            // 24; with nothing on either side they are 19 and 20.
            out["start"] = SyncEngine::token(before.empty() ? e->stream - 1 : before.back().stream - 1);
            out["end"] = SyncEngine::token(after.empty() ? e->stream : after.back().stream);
            Json state = Json::array();
            for (const auto& st : p.store.state(roomId))
                state.push_back(p.graph.clientEvent(st, s.userId, s.deviceId));
            out["state"] = state;
            return out;
        });
        sendJson(res, answer);
    });
    routes.get(kRoom + "/event/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const std::string eventId = eventIdParam(req, 2);
        sendJson(res, hs.locked([&](Parts& p) {
            const std::int64_t readable = p.graph.readableUpTo(roomId, s.userId);
            const auto e = p.store.event(eventId);
            if (!e || e->roomId != roomId || e->stream > readable)
                notFound("Event not found.");
            return p.graph.clientEvent(*e, s.userId, s.deviceId);
        }));
    });
    auto relations = [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const std::string eventId = eventIdParam(req, 2);
        // One handler serves three paths of different length. matches counts the whole path as
        // well, so the shortest has 3 entries, and the filters it lacks stay empty.
        const std::string relType = req.matches.size() > 3 ? req.matches[3].str() : std::string();
        const std::string eventType = req.matches.size() > 4 ? req.matches[4].str() : std::string();
        const auto limit = static_cast<std::size_t>(intQuery(req, "limit", 50, 1, 1000));
        const bool forwards = req.get_param_value("dir") == "f";
        sendJson(res, hs.locked([&](Parts& p) {
            const std::int64_t readable = p.graph.readableUpTo(roomId, s.userId);
            auto related = p.store.relations(roomId, eventId, relType, eventType);
            // The loop below relies on the order: the first events that fit fill the page, and the
            // last one sent decides the next token. The store's order serves paging back, so
            // forwards it is turned round.
            if (forwards)
                std::reverse(related.begin(), related.end());
            // Without a token, paging back has no upper limit of its own; the readable test in the
            // loop still applies.
            const std::int64_t from = tokenQuery(req, "from", forwards ? 0 : std::numeric_limits<std::int64_t>::max());
            Json chunk = Json::array();
            std::int64_t last = 0;
            bool more = false;
            for (const auto& e : related) {
                // Forwards the token's own position was already sent and is skipped; backwards it
                // is included. This matches the way next_batch is made below.
                if (e.stream > readable || (forwards ? e.stream <= from : e.stream > from))
                    continue;
                // Tested only once a further event has passed the filter, so a last page that is
                // exactly full gets no next_batch. With limit 2 and events at 30, 22 and 15 going
                // back, 30 and 22 are sent, 15 sets the flag, and next_batch is 21. As the limit
                // is at least 1, a set flag means that last holds a real position.
                if (chunk.size() == limit) {
                    more = true;
                    break;
                }
                chunk.push_back(p.graph.clientEvent(e, s.userId, s.deviceId));
                last = e.stream;
            }
            Json out = {{"chunk", chunk}};
            if (more)
                out["next_batch"] = SyncEngine::token(forwards ? last : last - 1);
            return out;
        }));
    };
    const std::string relationsPath = "/_matrix/client/v1/rooms/" + kSegment + "/relations/" + kSegment;
    routes.get(relationsPath, relations);
    routes.get(relationsPath + "/" + kSegment, relations);
    routes.get(relationsPath + "/" + kSegment + "/" + kSegment, relations);
}

void addMemberRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    routes.get(kRoom + "/members", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        // Absent parameters read as empty strings, which switch their test off. When both are
        // given, a member has to pass both.
        const std::string only = req.get_param_value("membership");
        const std::string except = req.get_param_value("not_membership");
        sendJson(res, hs.locked([&](Parts& p) {
            const std::int64_t readable = p.graph.readableUpTo(roomId, s.userId);
            Json chunk = Json::array();
            for (const auto& e : p.store.state(roomId)) {
                if (e.type != "m.room.member" || e.stream > readable)
                    continue;
                const std::string membership = e.content.value("membership", std::string());
                // A member event without a "membership" counts as empty: it fails any "membership"
                // filter but passes "not_membership".
                if ((!only.empty() && membership != only) || (!except.empty() && membership == except))
                    continue;
                chunk.push_back(p.graph.clientEvent(e, s.userId, s.deviceId));
            }
            return Json{{"chunk", chunk}};
        }));
    });
    routes.get(kRoom + "/joined_members", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        sendJson(res, hs.locked([&](Parts& p) {
            p.graph.readableUpTo(roomId, s.userId);
            Json joined = Json::object();
            for (const auto& e : p.store.state(roomId)) {
                if (e.type != "m.room.member" || e.content.value("membership", std::string()) != "join")
                    continue;
                Json member = Json::object();
                // The answer spells this key "display_name" while the event content has
                // "displayname". Fields missing from the event are left out and not sent as null.
                if (e.content.contains("displayname"))
                    member["display_name"] = e.content["displayname"];
                if (e.content.contains("avatar_url"))
                    member["avatar_url"] = e.content["avatar_url"];
                // The state key of a member event is the user id, so the object is keyed by user.
                joined[e.stateKey.value_or("")] = member;
            }
            return Json{{"joined", joined}};
        }));
    });
}

void putReceipt(Parts& p, const Session& s, const std::string& roomId, const std::string& type,
                const std::string& eventId, const std::string& threadId)
{
    if (type != "m.read" && type != "m.read.private" && type != "m.fully_read")
        badJson("Unknown receipt type " + type);
    // The marker may only point at an event of this room that the user can read, checked before
    // any write begins.
    const std::int64_t readable = p.graph.readableUpTo(roomId, s.userId);
    const auto e = p.store.event(eventId);
    if (!e || e->roomId != roomId || e->stream > readable)
        notFound("Event not found.");
    // read_markers calls this with a Write of its own already open, so the two nest there; from
    // the receipt route this is the only one.
    HomeserverStore::Write write(p.store);
    // The fully-read marker is kept as room account data and takes no thread or time. The other
    // two types are receipts stamped with the current time in milliseconds. Either way a new
    // stream position is drawn inside the same write.
    if (type == "m.fully_read")
        p.store.putAccountData(s.userId, roomId, "m.fully_read", {{"event_id", eventId}}, p.store.nextPosition());
    else
        p.store.putReceipt(roomId, s.userId, type, threadId, eventId,
                           std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count(),
                           p.store.nextPosition());
    write.commit();
}

void addReceiptRoutes(RouteContext& routes)
{
    Homeserver& hs = routes.homeserver();
    routes.post(kRoom + "/receipt/" + kSegment + "/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const std::string type = opaqueParam(req, 2);
        const std::string eventId = eventIdParam(req, 3);
        const Json body = jsonBody(req);
        // A missing "thread_id" and an explicit null both end up as null and are accepted.
        const Json thread = body.value("thread_id", Json());
        if (!thread.is_null() && !thread.is_string())
            badJson("'thread_id' must be a string");
        // "main" is folded into the empty thread id, so such a receipt is stored like one that
        // names no thread.
        const std::string threadId = thread.is_string() && thread.get<std::string>() != "main" ? thread.get<std::string>() : "";
        hs.locked([&](Parts& p) { putReceipt(p, s, roomId, type, eventId, threadId); });
        sendJson(res, Json::object());
    });
    routes.post(kRoom + "/read_markers", [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        const Json body = jsonBody(req);
        hs.locked([&](Parts& p) {
            // Spans all the markers of the request. If m.fully_read is fine but m.read is
            // malformed, the error leaves before this commit is reached.
            HomeserverStore::Write write(p.store);
            for (const char* type : {"m.fully_read", "m.read", "m.read.private"}) {
                if (!body.contains(type))
                    continue;
                if (!body[type].is_string() || !ids::isEventId(body[type].get<std::string>()))
                    badJson(std::string("'") + type + "' must be an event id");
                putReceipt(p, s, roomId, type, body[type].get<std::string>(), "");
            }
            write.commit();
        });
        sendJson(res, Json::object());
    });
    routes.put(kRoom + "/typing/" + kSegment, [&hs](const httplib::Request& req, httplib::Response& res, const Session& s) {
        const std::string roomId = roomIdParam(req, 1);
        requireSelf(s, userIdParam(req, 2));
        const Json body = jsonBody(req);
        if (!body.contains("typing") || !body["typing"].is_boolean())
            badJson("'typing' must be true or false");
        // The default is 30 seconds. Only whole numbers pass: 1.5, "30000" and an explicit null
        // are refused, even when "typing" is false.
        const Json timeout = body.value("timeout", Json(30000));
        if (!timeout.is_number_integer())
            badJson("'timeout' must be a number of milliseconds");
        hs.locked([&](Parts& p) {
            // Typing goes straight to the sync engine and not through the room graph, so
            // membership has to be checked here.
            const auto m = p.store.membership(roomId, s.userId);
            if (!m || m->membership != "join")
                forbidden("You are not in this room");
            // Out-of-range timeouts are clamped, not refused: -5 becomes 0 and 600000 becomes
            // 120000, so a notice is never set for more than two minutes at a time.
            p.sync.setTyping(roomId, s.userId, body["typing"].get<bool>(),
                             std::chrono::milliseconds(std::clamp<std::int64_t>(timeout.get<std::int64_t>(), 0, 120000)));
        });
        sendJson(res, Json::object());
    });
}

} // namespace

// Registers all the room routes. The handlers share nothing but the Homeserver, whose parts they
// reach through locked(), and each one answers after that call has returned. An error thrown
// inside it therefore skips the normal answer.
void addRoomRoutes(RouteContext& routes)
{
    addMembershipRoutes(routes);
    addSendRoutes(routes);
    addReadRoutes(routes);
    addMemberRoutes(routes);
    addReceiptRoutes(routes);
}

} // namespace pellum::homeserver
