#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace varnel::workspace_contacts {

//! The backend the core was given (its address and client key) and the signed-in user's token.
struct BackendAccess
{
    std::string url;
    std::string key;
    std::string token;

    //! An address and a session are needed; a backend without client keys takes an empty one.
    bool usable() const { return !url.empty() && !token.empty(); }
};

//! A local change waiting for the backend, as read before the exchange.
struct PendingContact
{
    std::string uid;
    int64_t localUpdatedAt = 0;
    bool deleted = false;
    //! The push item: uid, name, description, source, origin_record, channels, deleted.
    nlohmann::json item;
};

//! Where the last pull of a workspace's contacts ended: (updated_at, uid) of its last row.
using Position = std::optional<std::pair<std::string, std::string>>;

//! What the backend answered: the rows of the push and the rows changed since the position.
struct Exchange
{
    nlohmann::json pushed = nlohmann::json::array();
    nlohmann::json pulled = nlohmann::json::array();
    Position position;
};

//! The workspace's contacts marked for sync, with their identifiers as channels.
std::vector<PendingContact> readPending(sqlite3* app, const std::string& organisationUid);
Position readPosition(sqlite3* matrix, const std::string& organisationUid);

//! Pushes \a pending, then pulls every page after \a position. Throws std::runtime_error
//! ("contacts_backend_failed: ...") when the backend cannot be reached or refuses.
Exchange exchange(const BackendAccess& backend, const std::string& organisationUid,
                  const std::vector<PendingContact>& pending, const Position& position);

//! Writes the exchange in the caller's transaction: pushed contacts no longer need sync
//! (with the backend's id and times; one deleted here is removed), unless they were changed
//! again meanwhile; pulled ones replace the stored contact and its identifiers (a deleted
//! one is removed), except a contact with a local change still to send. Answers whether a
//! contact row changed. \a nowMillis is the local write time.
bool writeExchange(sqlite3* app, const std::string& organisationUid, const std::vector<PendingContact>& pending,
                   const Exchange& exchange, int64_t nowMillis);
//! Stores where the pull ended, after the exchange was written; nothing for no position.
void storePosition(sqlite3* matrix, const std::string& organisationUid, const Position& position);

//! Milliseconds since the epoch of a backend timestamp ("2024-05-01T10:00:00.123456+00:00");
//! 0 when it does not read as one.
int64_t millisOf(const std::string& timestamp);

} // namespace varnel::workspace_contacts
