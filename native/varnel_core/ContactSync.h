#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

//! The phone-book puller the program registered and the contact state it last synced
//! per workspace.
class ContactSync
{
public:
    //! Keeps \a handle; a puller registered before is released back to the program.
    std::vector<uint8_t> registerPuller(int64_t handle);
    //! Pulls the phone book through the program's callback (waiting for its output) and
    //! answers whether the workspace's contacts changed since its last sync.
    std::vector<uint8_t> sync(const std::string& organisationUid, const std::string& region);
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
