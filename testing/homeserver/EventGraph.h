#pragma once

#include "testing/homeserver/HomeserverStore.h"

#include <functional>
#include <optional>
#include <string>

namespace pellum::homeserver {

//! The origin of a sent event: the device and transaction id the client gave, so that
//! its own sync can match the echo (both empty for events the server makes itself).
struct Origin
{
    std::string deviceId;
    std::string txnId;
    //! The event's origin_server_ts; 0 stamps it now. Bridges set it for imported history.
    std::int64_t originTs = 0;
};

//! The largest event: the compact JSON of an event as clients see it, without "unsigned".
inline constexpr std::size_t kMaxEventBytes = 65536;
//! Fails with 413 M_TOO_LARGE when the compact JSON of \a event is above kMaxEventBytes.
void requireEventFits(const Json& event);

//! \brief Rooms as chains of events: creation, membership changes, state and messages,
//! redactions, each checked against the room's rules before it is appended: membership
//! (join rules, invites, bans) and power levels ("events", "events_default",
//! "state_default", "redact", "invite", "kick", "ban", "users", "users_default").
class EventGraph
{
public:
    EventGraph(HomeserverStore& store, std::string serverName);

    //! Called after each appended event, inside the write.
    void setAppendListener(std::function<void(const StoredEvent&)> listener);

    //! A room made from a createRoom request body (preset, name, topic, invite,
    //! is_direct, initial_state, power_level_content_override, creation_content).
    std::string createRoom(const std::string& creator, const Json& request);
    //! A checked message or state event of \a sender.
    StoredEvent send(const std::string& sender, const std::string& roomId, const std::string& type, const Json& content,
                     const std::optional<std::string>& stateKey, const Origin& origin = {});
    //! join, invite, leave (also kick and unban), ban of \a target by \a sender.
    StoredEvent setMembership(const std::string& sender, const std::string& roomId, const std::string& target,
                              const std::string& membership, const Json& extra = Json::object(),
                              const Origin& origin = {});
    StoredEvent redact(const std::string& sender, const std::string& roomId, const std::string& eventId,
                       const Json& content, const Origin& origin = {});

    //! Fails with M_FORBIDDEN unless \a userId may read the room; answers the last stream
    //! position it may read (the current end while joined, its leave while left).
    std::int64_t readableUpTo(const std::string& roomId, const std::string& userId);
    //! An event as clients see it; the transaction id only goes back to the device that sent it.
    Json clientEvent(const StoredEvent& event, const std::string& viewerUser, const std::string& viewerDevice) const;
    //! The same event appended to \a out as compact JSON text, its content copied as stored.
    void appendClientEvent(std::string& out, const StoredEventText& event, const std::string& viewerUser,
                           const std::string& viewerDevice) const;
    //! The reduced state shown with an invite: name, avatar, join rules, encryption and
    //! the membership of \a invitee.
    Json strippedState(const std::string& roomId, const std::string& invitee);

    int powerLevel(const std::string& roomId, const std::string& userId);

private:
    StoredEvent append(const std::string& roomId, const std::string& sender, const std::string& type, Json content,
                       const std::optional<std::string>& stateKey, const Origin& origin = {});
    void authorize(const std::string& roomId, const std::string& sender, const std::string& type,
                   const std::optional<std::string>& stateKey, const Json& content);
    void authorizeMembership(const std::string& roomId, const std::string& sender, const std::string& target,
                             const Json& content);
    void authorizePowerLevels(const std::string& roomId, const std::string& sender, const Json& content);
    Json powerLevels(const std::string& roomId);
    std::string membershipOf(const std::string& roomId, const std::string& userId);

    HomeserverStore& m_store;
    std::string m_serverName;
    std::function<void(const StoredEvent&)> m_appendListener;
};

} // namespace pellum::homeserver
