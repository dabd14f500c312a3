/*
 * Runs the accounts, rooms, events and sync parts under one mutex. Calls go through locked, which
 * takes the mutex, notes the stream position, runs the work on the Parts and wakes waiting syncs
 * if the position has changed by the end. sync takes the mutex itself, because it has to give it
 * up while it waits. The mutex is not recursive, so work passed to locked must use its Parts and
 * not call back into this class's locking methods.
 */
#include "testing/homeserver/Homeserver.h"

#include "testing/homeserver/MatrixError.h"
#include "testing/homeserver/MatrixIds.h"

#include <chrono>

namespace pellum::homeserver {

// The parts hold references to one another, so they are built in the order the class declares
// them: settings, store, graph, sync, accounts. Reordering the members would hand a part something
// not yet constructed.
Homeserver::Homeserver(HomeserverSettings settings)
    : m_settings(std::move(settings)),
      m_store(m_settings.databaseFile),
      m_graph(m_store, m_settings.serverName),
      m_sync(m_store, m_graph),
      m_accounts(m_store, m_settings.serverName, m_settings.backendJwtSecret),
      m_parts{m_store, m_graph, m_sync, m_accounts}
{
}

Homeserver::~Homeserver()
{
    shutdown();
}

Homeserver::Wake::Wake(Homeserver& server) : m_server(server), m_before(server.m_store.position()) {}

Homeserver::Wake::~Wake()
{
    // Runs while locked still holds the mutex, since the lock was declared before the Wake. A
    // rolled back write restores the old position and wakes nobody. If the position can't be read,
    // waking for nothing is the harmless choice, and no exception may leave a destructor.
    try {
        if (m_server.m_store.position() != m_before)
            m_server.m_sync.notify();
    } catch (...) {
        m_server.m_sync.notify();
    }
}

std::string Homeserver::sync(const SyncRequest& request)
{
    // A unique_lock rather than a lock_guard, so that the sync engine can release the mutex during
    // the wait and let other calls write the news it waits for.
    std::unique_lock lock(m_mutex);
    return m_sync.sync(request, lock);
}

void Homeserver::shutdown()
{
    std::lock_guard lock(m_mutex);
    m_sync.wakeAll();
}

void Homeserver::resume()
{
    std::lock_guard lock(m_mutex);
    m_sync.resume();
}

std::optional<Session> Homeserver::authenticate(const std::string& accessToken)
{
    return locked([&](Parts& p) { return p.accounts.authenticate(accessToken); });
}

std::string Homeserver::ensureUser(const std::string& localpart, const std::string& displayname)
{
    return locked([&](Parts& p) { return p.accounts.ensureUser(localpart, displayname); });
}

Session Homeserver::openSession(const std::string& userId, const std::string& deviceName)
{
    return locked([&](Parts& p) {
        if (!p.store.userExists(userId))
            notFound("Unknown user " + userId);
        return p.accounts.openSession(userId, {}, deviceName);
    });
}

std::string Homeserver::createRoom(const std::string& creator, const Json& request)
{
    return locked([&](Parts& p) { return p.graph.createRoom(creator, request); });
}

std::string Homeserver::send(const std::string& sender, const std::string& roomId, const std::string& type,
                             const Json& content, const std::optional<std::string>& stateKey, const Origin& origin)
{
    return locked([&](Parts& p) { return p.graph.send(sender, roomId, type, content, stateKey, origin).eventId; });
}

std::string Homeserver::redact(const std::string& sender, const std::string& roomId, const std::string& eventId,
                               const std::string& reason)
{
    const Json body = reason.empty() ? Json::object() : Json{{"reason", reason}};
    return locked([&](Parts& p) { return p.graph.redact(sender, roomId, eventId, body).eventId; });
}

void Homeserver::readReceipt(const std::string& userId, const std::string& roomId, const std::string& eventId)
{
    locked([&](Parts& p) {
        // For a user who left, this is the position of the leave: with a leave at 40, an event at
        // 45 is answered just like an unknown one.
        const std::int64_t readable = p.graph.readableUpTo(roomId, userId);
        const auto e = p.store.event(eventId);
        if (!e || e->roomId != roomId || e->stream > readable)
            notFound("Event not found.");
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        HomeserverStore::Write write(p.store);
        p.store.putReceipt(roomId, userId, "m.read", "", eventId, now.count(), p.store.nextPosition());
        write.commit();
    });
}

std::string Homeserver::uploadMedia(const std::string& uploader, const std::string& contentType,
                                    const std::string& filename, const std::string& bytes)
{
    // The first character of the made id is dropped, as the mxc address carries the bare id.
    // Storing media takes no stream position, so no sync wakes.
    const std::string mediaId = ids::make('m').substr(1);
    locked([&](Parts& p) { p.store.putMedia(mediaId, uploader, contentType, filename, bytes); });
    return "mxc://" + m_settings.serverName + "/" + mediaId;
}

std::string Homeserver::setMembership(const std::string& sender, const std::string& roomId, const std::string& target,
                                      const std::string& membership)
{
    return locked([&](Parts& p) { return p.graph.setMembership(sender, roomId, target, membership).eventId; });
}

void Homeserver::setProfileField(const std::string& userId, const std::string& field, const Json& value)
{
    locked([&](Parts& p) {
        // One outer write spans the profile row and the member events, so a room that refuses its
        // event undoes the whole change.
        HomeserverStore::Write write(p.store);
        p.store.setProfileField(userId, field, value);
        for (const auto& m : p.store.membershipsOf(userId)) {
            if (m.membership != "join")
                continue;
            const auto current = p.store.stateEvent(m.roomId, "m.room.member", userId);
            // Starts from the current member content so that its other fields survive; a null
            // value removes the field instead of storing null.
            Json content = current ? current->content : Json{{"membership", "join"}};
            if (value.is_null())
                content.erase(field);
            else
                content[field] = value;
            p.graph.send(userId, m.roomId, "m.room.member", content, userId);
        }
        write.commit();
    });
}

} // namespace pellum::homeserver
