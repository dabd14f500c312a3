#pragma once

#include "testing/homeserver/HomeserverStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace pellum::homeserver {

class EventGraph;

//! What one /sync asks for.
struct SyncRequest
{
    std::string userId;
    std::string deviceId;
    //! The position of the "since" token; none for an initial sync.
    std::optional<std::int64_t> since;
    std::chrono::milliseconds timeout{0};
    bool fullState = false;
    //! From the filter: timeline events per room, and members only of the timeline's senders.
    std::size_t timelineLimit = 20;
    bool lazyLoadMembers = false;
};

//! \brief Answers /sync: since tokens are stream positions ("s" and the position), so
//! they stay valid across restarts. A sync with nothing new waits on a condition
//! variable until a write moves the stream on or its timeout passes. Also keeps who is
//! typing, which lives only in memory.
class SyncEngine
{
public:
    SyncEngine(HomeserverStore& store, EventGraph& graph);

    static std::string token(std::int64_t position);
    //! The position of a token of ours, or none when it is not one.
    static std::optional<std::int64_t> position(const std::string& token);

    //! Builds the answer; \a lock holds the server's lock and is released while waiting.
    //! The answer is JSON text.
    std::string sync(const SyncRequest& request, std::unique_lock<std::mutex>& lock);
    //! Wakes every waiting sync: call after each write, with the lock held.
    void notify();
    //! Lets waiting syncs answer at once (on shutdown).
    void wakeAll();
    //! Lets syncs wait again after `wakeAll`.
    void resume();

    //! Starts (with a timeout) or stops \a userId's typing in \a roomId; takes a stream position.
    void setTyping(const std::string& roomId, const std::string& userId, bool typing, std::chrono::milliseconds timeout);

private:
    std::string build(const SyncRequest& request, std::int64_t since, std::int64_t upTo, bool& hasNews);
    //! Appends the room's key and answer to \a out; false (and nothing appended) when the
    //! room has nothing new.
    bool appendJoinedRoom(std::string& out, const SyncRequest& request, const Membership& membership,
                          std::int64_t since, std::int64_t upTo, bool initial, std::set<std::string>& newMembers);
    Json leftRoom(const SyncRequest& request, const Membership& membership, std::int64_t since);
    Json typingContent(const std::string& roomId);

    std::int64_t unreadCount(const std::string& roomId, const std::string& userId, std::int64_t readFrom,
                             std::int64_t upTo);

    //! Unread messages counted so far from one read position, so that each sync counts
    //! only what is new.
    struct Unread
    {
        std::int64_t readFrom = -1;
        std::int64_t countedUpTo = 0;
        std::int64_t count = 0;
    };

    struct Typing
    {
        std::int64_t position = 0;
        std::map<std::string, std::chrono::steady_clock::time_point> until;
    };

    HomeserverStore& m_store;
    EventGraph& m_graph;
    std::condition_variable m_changed;
    std::int64_t m_generation = 0;
    bool m_stopping = false;
    std::map<std::string, Typing> m_typing;
    std::map<std::pair<std::string, std::string>, Unread> m_unread;
};

} // namespace pellum::homeserver
