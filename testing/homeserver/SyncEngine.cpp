/*
 * Answers long-polling /sync requests from the store's event stream. sync reads the current stream
 * position, has build compose the reply for the span after the client's token, and either returns
 * it or sleeps on the condition variable and builds again after a wake-up. build walks the user's
 * memberships, handing joined rooms to appendJoinedRoom and departed ones to leftRoom. The
 * generation counter, stop flag, typing map and unread cache have no mutex of their own: they rely
 * on callers holding the server's lock, the one passed to sync.
 */
#include "testing/homeserver/SyncEngine.h"

#include "testing/homeserver/EventGraph.h"
#include "testing/homeserver/JsonText.h"

#include <algorithm>

namespace pellum::homeserver {

SyncEngine::SyncEngine(HomeserverStore& store, EventGraph& graph) : m_store(store), m_graph(graph) {}

std::string SyncEngine::token(std::int64_t position)
{
    return "s" + std::to_string(position);
}

// Needs the letter and at least one digit, and refuses signs and spaces: "s42" gives 42, while
// "s", "42" and "s-1" give none.
std::optional<std::int64_t> SyncEngine::position(const std::string& token)
{
    if (token.size() < 2 || token.size() > 20 || token[0] != 's')
        return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 1; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return std::nullopt;
        value = value * 10 + (token[i] - '0');
    }
    return value;
}

void SyncEngine::notify()
{
    // A waiting sync compares this with the value it saw before sleeping, so a spurious wake-up is
    // not mistaken for a write.
    ++m_generation;
    m_changed.notify_all();
}

void SyncEngine::wakeAll()
{
    // Stays set until resume, so a sync that arrives in the meantime also answers without waiting.
    m_stopping = true;
    m_changed.notify_all();
}

void SyncEngine::resume()
{
    m_stopping = false;
}

void SyncEngine::setTyping(const std::string& roomId, const std::string& userId, bool typing,
                           std::chrono::milliseconds timeout)
{
    Typing& t = m_typing[roomId];
    if (typing)
        t.until[userId] = std::chrono::steady_clock::now() + timeout;
    else
        t.until.erase(userId);
    // Stopping takes a new position too: a sync with an older token then sends the shortened list,
    // which is how a client learns that someone stopped.
    t.position = m_store.nextPosition();
    notify();
}

Json SyncEngine::typingContent(const std::string& roomId)
{
    Json users = Json::array();
    const auto it = m_typing.find(roomId);
    if (it == m_typing.end())
        return {{"user_ids", users}};
    const auto now = std::chrono::steady_clock::now();
    // Reading also prunes: a user whose time has passed is erased here even if no stop ever came.
    // erase returns the next iterator, so the loop goes on from there.
    for (auto u = it->second.until.begin(); u != it->second.until.end();) {
        if (u->second <= now) {
            u = it->second.until.erase(u);
        } else {
            users.push_back(u->first);
            ++u;
        }
    }
    return {{"user_ids", users}};
}

std::string SyncEngine::sync(const SyncRequest& request, std::unique_lock<std::mutex>& lock)
{
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    for (;;) {
        const std::int64_t upTo = m_store.position();
        // A token ahead of the stream is pulled back to its end: 120 with the stream at 100
        // becomes 100. An initial sync has no token and starts from 0.
        const std::int64_t since = std::min(request.since.value_or(0), upTo);
        bool hasNews = false;
        std::string answer = build(request, since, upTo, hasNews);
        // Only an incremental sync without news may wait. An initial or full-state sync is
        // answered even when empty, and so is every sync while stopping.
        if (hasNews || !request.since || request.fullState || m_stopping)
            return answer;
        // Read while the lock is still held, so a write that lands once the wait releases it is
        // bound to differ. After a wake-up the loop builds again, because the answer in hand
        // predates the write. The deadline is absolute, so repeated wake-ups do not extend the
        // wait, and a timeout of 0 returns the empty answer at once.
        const std::int64_t seen = m_generation;
        if (!m_changed.wait_until(lock, deadline, [&] { return m_generation != seen || m_stopping; }))
            return answer;
    }
}

// The answer is written as text: the joined rooms' events go out as the store holds them,
// so an initial sync of thousands of rooms never becomes one document in memory.
std::string SyncEngine::build(const SyncRequest& request, std::int64_t since, std::int64_t upTo, bool& hasNews)
{
    using namespace json_text;
    const bool initial = !request.since.has_value();
    std::string join;
    Json invite = Json::object();
    Json leave = Json::object();
    std::set<std::string> newMembers;
    for (const Membership& m : m_store.membershipsOf(request.userId)) {
        if (m.forgotten)
            continue;
        if (m.membership == "join") {
            // Remembers the length before the separating comma, so that a room without news is
            // undone together with its comma and the list stays valid JSON.
            const std::size_t before = join.size();
            if (before > 0)
                join += ',';
            if (!appendJoinedRoom(join, request, m, since, upTo, initial || request.fullState, newMembers))
                join.resize(before);
        } else if (m.membership == "invite") {
            // An initial sync lists every open invite; a later one lists only those that came
            // after the token.
            if (initial || m.stream > since)
                invite[m.roomId] = {{"invite_state", {{"events", m_graph.strippedState(m.roomId, request.userId)}}}};
        } else if (!initial && m.stream > since) {
            leave[m.roomId] = leftRoom(request, m, since);
        }
    }

    Json accountData = m_store.accountDataSince(request.userId, "", initial ? 0 : since);
    // Coming back with this token shows that the client received everything up to it, so those
    // messages can go. Later ones stay in the store, and a repeated request with the same token
    // gets them again.
    if (!initial)
        m_store.dropToDeviceUpTo(request.userId, request.deviceId, since);
    Json toDevice = m_store.toDeviceSince(request.userId, request.deviceId, initial ? 0 : since, upTo);
    Json changed = Json::array();
    if (!initial) {
        // A changed device list concerns only users who share a room with the requester. The peers
        // are looked up only when some list changed at all. The set already holds members who
        // joined in the synced timelines, so a user found both ways is listed once.
        const auto changedDevices = m_store.deviceListChangesSince(since, upTo);
        const auto peers = changedDevices.empty() ? std::vector<std::string>() : m_store.roomPeers(request.userId);
        for (const auto& user : changedDevices)
            if (std::find(peers.begin(), peers.end(), user) != peers.end())
                newMembers.insert(user);
        for (const auto& user : newMembers)
            changed.push_back(user);
    }
    // Key counts and fallback key types are sent with every answer but do not count as news, so
    // they never end a wait by themselves.
    hasNews = !join.empty() || !invite.empty() || !leave.empty() || !accountData.empty() || !toDevice.empty()
              || !changed.empty();

    std::string out;
    out.reserve(join.size() + 1024);
    out += '{';
    appendKey(out, "next_batch");
    appendString(out, token(upTo));
    out += ",\"rooms\":{\"join\":{";
    out += join;
    out += "},\"invite\":";
    appendJson(out, invite);
    out += ",\"leave\":";
    appendJson(out, leave);
    out += "},\"account_data\":{\"events\":";
    appendJson(out, accountData);
    out += "},\"to_device\":{\"events\":";
    appendJson(out, toDevice);
    out += "},\"device_lists\":{\"changed\":";
    appendJson(out, changed);
    out += ",\"left\":[]},\"device_one_time_keys_count\":";
    appendJson(out, m_store.oneTimeKeyCounts(request.userId, request.deviceId));
    out += ",\"device_unused_fallback_key_types\":";
    appendJson(out, m_store.unusedFallbackKeyTypes(request.userId, request.deviceId));
    out += ",\"presence\":{\"events\":[]}}";
    return out;
}

bool SyncEngine::appendJoinedRoom(std::string& out, const SyncRequest& request, const Membership& membership,
                                  std::int64_t since, std::int64_t upTo, bool initial,
                                  std::set<std::string>& newMembers)
{
    using namespace json_text;
    const std::string& roomId = membership.roomId;
    // A room joined since the token is new to the client: it gets the whole room.
    bool fresh = initial;
    // A membership newer than the token need not be a join: a changed display name also writes a
    // member event. Only when the previous content was not "join", or the event cannot be found,
    // is the room treated as new.
    if (!fresh && membership.stream > since) {
        const auto joinEvent = m_store.eventAt(membership.stream);
        fresh = !joinEvent || !joinEvent->prevContent.is_object()
                || joinEvent->prevContent.value("membership", std::string()) != "join";
    }
    const std::int64_t after = fresh ? 0 : since;

    // One event more than the limit is requested to learn whether older ones were cut off. With a
    // limit of 20, a 21st event sets limited and is dropped; being last in newest-first order, it
    // is the oldest.
    auto newestFirst = m_store.roomEventTexts(roomId, after, upTo, request.timelineLimit + 1, false);
    const bool limited = newestFirst.size() > request.timelineLimit;
    if (limited)
        newestFirst.pop_back();
    const bool timelineEmpty = newestFirst.empty();
    // With no timeline events the start lies just past the range, so the state filter below holds
    // nothing back and prev_batch becomes upTo itself.
    const std::int64_t timelineStart = timelineEmpty ? upTo + 1 : newestFirst.back().stream;

    // The summary may be left out while it is unchanged: only membership changes change it.
    bool membersChanged = fresh;
    // The requester counts as a sender, so lazy loading never leaves out their own member event.
    std::set<std::string> senders = {request.userId};
    std::set<std::string> inTimeline;
    std::string timelineEvents;
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        const auto& e = *it;
        senders.insert(e.sender);
        inTimeline.insert(e.eventId);
        if (e.type == "m.room.member") {
            membersChanged = true;
            // The state key of a member event names the user it is about, who may differ from the
            // sender. Only joins are collected, as build reports these users under device_lists.
            if (e.stateKey && Json::parse(e.content).value("membership", "") == "join")
                newMembers.insert(*e.stateKey);
        }
        if (!timelineEvents.empty())
            timelineEvents += ',';
        m_graph.appendClientEvent(timelineEvents, e, request.userId, request.deviceId);
    }

    std::string state;
    if (fresh || limited) {
        // A new room gets its state from the beginning. A limited timeline gets only the state set
        // since the token, which fills the gap the dropped events leave.
        for (const auto& e : m_store.stateTexts(roomId, fresh ? 0 : since)) {
            // State from the timeline's first event onwards already reaches the client through the
            // timeline and is not sent twice.
            if (inTimeline.count(e.eventId) || e.stream >= timelineStart)
                continue;
            if (request.lazyLoadMembers && e.type == "m.room.member" && !senders.count(e.stateKey.value_or("")))
                continue;
            if (!state.empty())
                state += ',';
            m_graph.appendClientEvent(state, e, request.userId, request.deviceId);
        }
    }

    Json ephemeral = Json::array();
    const auto typing = m_typing.find(roomId);
    // A new room gets the typing list even when it is empty; a known one only if typing changed
    // after the token.
    if (fresh || (typing != m_typing.end() && typing->second.position > since))
        ephemeral.push_back({{"type", "m.typing"}, {"content", typingContent(roomId)}});
    Json receipts = m_store.receipts(roomId, after, request.userId);
    if (!receipts.empty())
        ephemeral.push_back({{"type", "m.receipt"}, {"content", std::move(receipts)}});
    Json accountData = m_store.accountDataSince(request.userId, roomId, after);

    // Nothing has been written to out yet, so returning here leaves it untouched, as build's
    // rollback expects.
    if (!fresh && timelineEvents.empty() && state.empty() && ephemeral.empty() && accountData.empty())
        return false;

    // Counting starts at the later of the read position and the membership event: read up to 40
    // but joined at 55, the count starts from 55.
    const std::int64_t readFrom = std::max(m_store.readUpTo(roomId, request.userId).value_or(0), membership.stream);
    const auto notifications = unreadCount(roomId, request.userId, readFrom, upTo);
    Json summary = Json::object();
    if (membersChanged) {
        Json heroes = Json::array();
        int joined = 0;
        int invited = 0;
        for (const auto& member : m_store.members(roomId)) {
            if (member.membership == "join")
                ++joined;
            else if (member.membership == "invite")
                ++invited;
            else
                continue;
            // At most five other members are named, but the loop runs on because the counts cover
            // everyone joined or invited, the requester included.
            if (member.userId != request.userId && heroes.size() < 5)
                heroes.push_back(member.userId);
        }
        summary = {{"m.heroes", std::move(heroes)}, {"m.joined_member_count", joined}, {"m.invited_member_count", invited}};
    }
    appendKey(out, roomId);
    out += "{\"summary\":";
    appendJson(out, summary);
    out += ",\"state\":{\"events\":[";
    out += state;
    out += "]},\"timeline\":{\"events\":[";
    out += timelineEvents;
    out += "],\"limited\":";
    out += limited ? "true" : "false";
    out += ',';
    appendKey(out, "prev_batch");
    // Points just before the oldest event sent: if that one is at 31, the token is "s30".
    appendString(out, token(timelineStart - 1));
    out += "},\"ephemeral\":{\"events\":";
    appendJson(out, ephemeral);
    out += "},\"account_data\":{\"events\":";
    appendJson(out, accountData);
    out += "},\"unread_notifications\":{\"notification_count\":";
    out += std::to_string(notifications);
    out += ",\"highlight_count\":0}}";
    return true;
}

std::int64_t SyncEngine::unreadCount(const std::string& roomId, const std::string& userId, std::int64_t readFrom,
                                     std::int64_t upTo)
{
    Unread& u = m_unread[{roomId, userId}];
    // A moved read position, or a count that already reaches past this sync's end, starts over
    // from readFrom. Otherwise only the new stretch is counted: after a sync up to 50, one up to
    // 55 adds just what came after 50.
    if (u.readFrom != readFrom || u.countedUpTo > upTo)
        u = Unread{readFrom, readFrom, 0};
    u.count += m_store.countUnread(roomId, userId, u.countedUpTo, upTo);
    u.countedUpTo = upTo;
    return u.count;
}

Json SyncEngine::leftRoom(const SyncRequest& request, const Membership& membership, std::int64_t since)
{
    // The range ends at the membership event itself, so nothing sent after the user left is shown.
    auto newestFirst = m_store.roomEvents(membership.roomId, since, membership.stream, request.timelineLimit + 1, false);
    const bool limited = newestFirst.size() > request.timelineLimit;
    if (limited)
        newestFirst.pop_back();
    Json events = Json::array();
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
        events.push_back(m_graph.clientEvent(*it, request.userId, request.deviceId));
    // As in joined rooms, one before the oldest event sent; without events it is the position of
    // the departure.
    const std::int64_t first = newestFirst.empty() ? membership.stream : newestFirst.back().stream - 1;
    return {{"state", {{"events", Json::array()}}},
            {"timeline", {{"events", std::move(events)}, {"limited", limited}, {"prev_batch", token(first)}}},
            {"account_data", {{"events", Json::array()}}}};
}

} // namespace pellum::homeserver
