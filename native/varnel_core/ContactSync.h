#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/varnel_core/WorkspaceContacts.h"

struct sqlite3;

namespace varnel {

//! The phone-book puller the program registered and the contact state it last synced
//! per workspace.
class ContactSync
{
public:
    //! Keeps \a handle; a puller registered before is released back to the program.
    std::vector<uint8_t> registerPuller(int64_t handle);
    //! Runs its argument on app.sqlite and matrix.sqlite inside the core's write turn and
    //! answers what it answered; throws std::runtime_error when they cannot be written.
    using WriteTurn = std::function<bool(const std::function<bool(sqlite3* app, sqlite3* matrix)>&)>;

    //! Pulls the phone book through the program's callback (waiting for its output); with
    //! \a backend usable, pushes the workspace's contacts that need sync and pulls those
    //! changed since the stored position; then, in one write turn and one transaction,
    //! brings the phone-book tables in step with the phone book (left as they are when the
    //! program has no phone book), the bridge contacts with the portal rooms synced (people
    //! other than \a ownUserId) and the workspace contacts with the backend's answers.
    //! Answers whether a table changed; a failure is an error frame and leaves the tables
    //! as they were.
    std::vector<uint8_t> sync(const std::string& organisationUid, const std::string& region, const WriteTurn& inWriteTurn,
                              const std::string& ownUserId, const workspace_contacts::BackendAccess& backend);
    //! Wakes a sync that waits for the program.
    void cancel();
    void reset();
    std::optional<int64_t> puller();
    //! Contacts of the last sync of \a organisationUid, one line each (tests read them).
    std::vector<std::string> synced(const std::string& organisationUid);

private:
    //! The callback's output (kind byte and payload); nullopt on time-out or cancel.
    std::optional<std::vector<uint8_t>> invoke(int64_t handle);

    std::mutex m_mutex;
    std::optional<int64_t> m_handle;
    std::map<std::string, std::vector<std::string>> m_synced;
    std::atomic<bool> m_cancelled{false};
};

} // namespace varnel
