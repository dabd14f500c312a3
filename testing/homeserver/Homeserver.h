#pragma once

#include "testing/homeserver/Accounts.h"
#include "testing/homeserver/EventGraph.h"
#include "testing/homeserver/HomeserverStore.h"
#include "testing/homeserver/SyncEngine.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace pellum::homeserver {

struct HomeserverSettings
{
    std::string serverName = "pellum.test";
    //! The SQLite file; empty keeps everything in memory.
    std::filesystem::path databaseFile;
    //! The backend's token secret; empty refuses the token login.
    std::string backendJwtSecret;
};

//! \brief The homeserver without its HTTP face: accounts, rooms, events and sync behind
//! one lock. Routes and in-process modules (a bridge acting as its bot and puppet users)
//! go through it alike: `locked` for anything, or the calls below that act as any local
//! user, past the access tokens but under the rooms' rules.
class Homeserver
{
public:
    explicit Homeserver(HomeserverSettings settings);
    ~Homeserver();
    Homeserver(const Homeserver&) = delete;
    Homeserver& operator=(const Homeserver&) = delete;

    const std::string& serverName() const { return m_settings.serverName; }

    struct Parts
    {
        HomeserverStore& store;
        EventGraph& graph;
        SyncEngine& sync;
        Accounts& accounts;
    };
    //! Runs \a work(Parts&) under the server's lock; waiting syncs wake when it wrote.
    template <typename Work>
    auto locked(Work&& work)
    {
        std::lock_guard lock(m_mutex);
        const Wake wake(*this);
        return work(m_parts);
    }

    //! A /sync answer; waits (without the lock) up to the request's timeout for news.
    std::string sync(const SyncRequest& request);
    //! Ends every waiting sync: before the server stops.
    void shutdown();
    //! Lets syncs wait again: when the server starts (again).
    void resume();

    std::optional<Session> authenticate(const std::string& accessToken);
    std::string ensureUser(const std::string& localpart, const std::string& displayname = {});
    Session openSession(const std::string& userId, const std::string& deviceName);
    std::string createRoom(const std::string& creator, const Json& request);
    //! Sends a message (no \a stateKey) or state event as \a sender; answers its event id.
    std::string send(const std::string& sender, const std::string& roomId, const std::string& type, const Json& content,
                     const std::optional<std::string>& stateKey = std::nullopt, const Origin& origin = {});
    //! Redacts \a eventId as \a sender; answers the redaction's event id.
    std::string redact(const std::string& sender, const std::string& roomId, const std::string& eventId,
                       const std::string& reason = {});
    //! A public read receipt of \a userId on \a eventId, under the room's read rules.
    void readReceipt(const std::string& userId, const std::string& roomId, const std::string& eventId);
    //! Stores \a bytes as media of \a uploader; answers its mxc:// address.
    std::string uploadMedia(const std::string& uploader, const std::string& contentType, const std::string& filename,
                            const std::string& bytes);
    std::string setMembership(const std::string& sender, const std::string& roomId, const std::string& target,
                              const std::string& membership);
    //! Sets "displayname" or "avatar_url" and repeats it in the user's joined rooms.
    void setProfileField(const std::string& userId, const std::string& field, const Json& value);

private:
    //! Wakes waiting syncs when the stream moved during a locked call.
    class Wake
    {
    public:
        explicit Wake(Homeserver& server);
        ~Wake();

    private:
        Homeserver& m_server;
        std::int64_t m_before;
    };

    HomeserverSettings m_settings;
    std::mutex m_mutex;
    HomeserverStore m_store;
    EventGraph m_graph;
    SyncEngine m_sync;
    Accounts m_accounts;
    Parts m_parts;
};

} // namespace pellum::homeserver
