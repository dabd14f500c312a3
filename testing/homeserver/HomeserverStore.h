#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace pellum::homeserver {

using Json = nlohmann::ordered_json;

//! One room event as stored. `stream` is its place in the server-wide stream ordering,
//! which is also the position a sync token names.
struct StoredEvent
{
    std::int64_t stream = 0;
    std::string eventId;
    std::string roomId;
    std::string sender;
    std::string type;
    std::optional<std::string> stateKey;
    Json content = Json::object();
    //! The content of the state event this one replaced; null when it replaced none.
    Json prevContent;
    std::int64_t originTs = 0;
    //! The redaction event that stripped this one; null while unredacted.
    Json redactedBecause;
    std::string txnDevice;
    std::string txnId;
};

//! The same event with its JSON parts as stored text, for answers written straight from
//! the store without building a document per event. Empty texts stand for none.
struct StoredEventText
{
    std::int64_t stream = 0;
    std::string eventId;
    std::string roomId;
    std::string sender;
    std::string type;
    std::optional<std::string> stateKey;
    std::string content = "{}";
    std::string prevContent;
    std::int64_t originTs = 0;
    std::string redactedBecause;
    std::string txnDevice;
    std::string txnId;
};

//! \a event with its JSON parts written as compact text.
StoredEventText textOf(const StoredEvent& event);

struct Membership
{
    std::string roomId;
    std::string userId;
    std::string membership;
    std::int64_t stream = 0;
    bool forgotten = false;
};

struct DeviceRow
{
    std::string userId;
    std::string deviceId;
    std::string displayName;
};

//! \brief The homeserver's tables in one SQLite file (WAL; each write is one
//! transaction): accounts, devices and tokens, rooms and their events, state and
//! memberships, receipts, account data, to-device messages, keys, media, transaction
//! ids and filters. Callers serialise access; nothing here locks.
class HomeserverStore
{
public:
    //! \a file "" keeps everything in memory.
    explicit HomeserverStore(const std::filesystem::path& file);
    ~HomeserverStore();

    //! \brief A write spanning several calls: everything in it lands together or not at all.
    class Write
    {
    public:
        explicit Write(HomeserverStore& store);
        ~Write();
        void commit();

    private:
        HomeserverStore& m_store;
        bool m_done = false;
    };

    //! The last stream position handed out.
    std::int64_t position();
    //! Hands out the next stream position (persisted).
    std::int64_t nextPosition();

    // Accounts, devices, access tokens (kept as hashes).
    bool userExists(const std::string& userId);
    void insertUser(const std::string& userId, const std::string& passwordHash, const std::string& displayname);
    std::optional<std::string> passwordHash(const std::string& userId);
    Json profile(const std::string& userId);
    void setProfileField(const std::string& userId, const std::string& field, const Json& value);
    void upsertDevice(const std::string& userId, const std::string& deviceId, const std::string& displayName);
    void deleteDevice(const std::string& userId, const std::string& deviceId);
    std::vector<DeviceRow> devices(const std::string& userId);
    void insertToken(const std::string& token, const std::string& userId, const std::string& deviceId);
    std::optional<std::pair<std::string, std::string>> tokenOwner(const std::string& token);
    void deleteToken(const std::string& token);
    void deleteTokensOf(const std::string& userId);

    // Rooms and events.
    void insertRoom(const std::string& roomId, const std::string& creator, const std::string& version);
    bool roomExists(const std::string& roomId);
    void insertEvent(const StoredEvent& event);
    std::optional<StoredEvent> event(const std::string& eventId);
    std::optional<StoredEvent> eventAt(std::int64_t stream);
    void redact(const std::string& eventId, const Json& strippedContent, const Json& redactedBecause);
    //! Events of a room with after < stream <= upTo, at most \a limit of them: the first
    //! ones when \a ascending, else the last ones (still returned newest first).
    std::vector<StoredEvent> roomEvents(const std::string& roomId, std::int64_t after, std::int64_t upTo,
                                        std::size_t limit, bool ascending);
    //! The same events with their JSON parts as stored text.
    std::vector<StoredEventText> roomEventTexts(const std::string& roomId, std::int64_t after, std::int64_t upTo,
                                                std::size_t limit, bool ascending);
    std::vector<StoredEvent> relations(const std::string& roomId, const std::string& eventId,
                                       const std::string& relType, const std::string& eventType);
    //! Messages of others in after < stream <= upTo that count as unread.
    std::int64_t countUnread(const std::string& roomId, const std::string& userId, std::int64_t after, std::int64_t upTo);

    // Current room state and memberships.
    void setState(const std::string& roomId, const std::string& type, const std::string& stateKey, std::int64_t stream);
    std::optional<StoredEvent> stateEvent(const std::string& roomId, const std::string& type, const std::string& stateKey);
    //! The current state; with \a changedAfter only entries set after that position.
    std::vector<StoredEvent> state(const std::string& roomId, std::int64_t changedAfter = 0);
    //! The same state events with their JSON parts as stored text.
    std::vector<StoredEventText> stateTexts(const std::string& roomId, std::int64_t changedAfter = 0);
    void setMembership(const std::string& roomId, const std::string& userId, const std::string& membership,
                       std::int64_t stream);
    std::optional<Membership> membership(const std::string& roomId, const std::string& userId);
    std::vector<Membership> membershipsOf(const std::string& userId);
    std::vector<Membership> members(const std::string& roomId);
    void forget(const std::string& roomId, const std::string& userId);
    //! Users who share a joined room with \a userId (itself included).
    std::vector<std::string> roomPeers(const std::string& userId);

    // Receipts and account data.
    void putReceipt(const std::string& roomId, const std::string& userId, const std::string& type,
                    const std::string& threadId, const std::string& eventId, std::int64_t ts, std::int64_t stream);
    //! Receipts of a room set after \a after: {event id: {type: {user: {ts, thread_id?}}}}.
    //! Private read receipts only of \a viewer.
    Json receipts(const std::string& roomId, std::int64_t after, const std::string& viewer);
    std::optional<std::int64_t> readUpTo(const std::string& roomId, const std::string& userId);
    void putAccountData(const std::string& userId, const std::string& roomId, const std::string& type,
                        const Json& content, std::int64_t stream);
    std::optional<Json> accountData(const std::string& userId, const std::string& roomId, const std::string& type);
    //! [{type, content}] of one user and room ("" for global) set after \a after.
    Json accountDataSince(const std::string& userId, const std::string& roomId, std::int64_t after);

    // To-device messages, device keys and key backups.
    void putToDevice(std::int64_t stream, const std::string& userId, const std::string& deviceId,
                     const std::string& sender, const std::string& type, const Json& content);
    Json toDeviceSince(const std::string& userId, const std::string& deviceId, std::int64_t after, std::int64_t upTo);
    void dropToDeviceUpTo(const std::string& userId, const std::string& deviceId, std::int64_t upTo);
    void putDeviceKeys(const std::string& userId, const std::string& deviceId, const Json& keys, std::int64_t stream);
    Json deviceKeys(const std::string& userId, const std::vector<std::string>& deviceIds);
    void noteDeviceListChange(std::int64_t stream, const std::string& userId);
    //! A cross-signing key ("master", "self_signing" or "user_signing") as uploaded, with its signatures.
    void putCrossSigningKey(const std::string& userId, const std::string& usage, const Json& key);
    std::optional<Json> crossSigningKey(const std::string& userId, const std::string& usage);
    std::vector<std::string> deviceListChangesSince(std::int64_t after, std::int64_t upTo);
    void putOneTimeKey(const std::string& userId, const std::string& deviceId, const std::string& keyId, const Json& key);
    void putFallbackKey(const std::string& userId, const std::string& deviceId, const std::string& keyId, const Json& key);
    Json oneTimeKeyCounts(const std::string& userId, const std::string& deviceId);
    Json unusedFallbackKeyTypes(const std::string& userId, const std::string& deviceId);
    //! Takes one one-time key of \a algorithm (or the fallback key): {key id: key} or none.
    std::optional<Json> claimKey(const std::string& userId, const std::string& deviceId, const std::string& algorithm);
    std::int64_t createBackup(const std::string& userId, const std::string& algorithm, const Json& authData);
    std::optional<Json> backup(const std::string& userId, std::optional<std::int64_t> version);
    bool updateBackup(const std::string& userId, std::int64_t version, const std::string& algorithm, const Json& authData);
    bool deleteBackup(const std::string& userId, std::int64_t version);
    void putBackupKey(const std::string& userId, std::int64_t version, const std::string& roomId,
                      const std::string& sessionId, const Json& data);
    //! {"rooms": {room: {"sessions": {session: data}}}}, narrowed by room and session when given.
    Json backupKeys(const std::string& userId, std::int64_t version, const std::string& roomId, const std::string& sessionId);
    void deleteBackupKeys(const std::string& userId, std::int64_t version, const std::string& roomId,
                          const std::string& sessionId);

    // Media, transaction ids and filters.
    void putMedia(const std::string& mediaId, const std::string& uploader, const std::string& contentType,
                  const std::string& filename, const std::string& bytes);
    struct Media
    {
        std::string contentType;
        std::string filename;
        std::string bytes;
    };
    std::optional<Media> media(const std::string& mediaId);
    std::optional<std::string> txnResult(const std::string& userId, const std::string& deviceId,
                                         const std::string& scope, const std::string& txnId);
    void putTxn(const std::string& userId, const std::string& deviceId, const std::string& scope,
                const std::string& txnId, const std::string& result);
    std::int64_t putFilter(const std::string& userId, const Json& definition);
    std::optional<Json> filter(const std::string& userId, std::int64_t filterId);

private:
    std::unique_ptr<SQLite::Database> m_db;
    //! Writes nest: only the outermost one begins and commits.
    int m_writeDepth = 0;
    bool m_writeFailed = false;
};

} // namespace pellum::homeserver
