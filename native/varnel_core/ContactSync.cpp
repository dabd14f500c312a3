/*
 * Brings the contact tables up to date: asks the registered puller for the phone book, exchanges
 * workspace contacts with the backend and writes both results in one transaction. The puller is
 * reached by a message to its port, and its answer comes back through the shared callback outputs
 * under a call id. Waiting for the puller and the backend happens outside the write turn. m_mutex
 * guards the handle and the lines of the last sync, while cancel() uses the mutex of the callback
 * outputs to wake a waiting sync.
 */
#include "native/varnel_core/ContactSync.h"

#include "native/varnel_core/CallbackOutputs.h"
#include "native/varnel_core/ContactRows.h"
#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/PhoneNumbers.h"
#include "native/varnel_core/Runtime.h"
#include "native/varnel_core/SqlStatement.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace varnel {

namespace {

// The longest a sync waits for the puller's answer before it reports phonebook_timeout.
constexpr auto kPullTimeout = std::chrono::seconds(10);

// The leading 0 marks a release, where invoke sends 1 for a call. A handle without a port gets no
// message.
void postRelease(int64_t handle)
{
    if (auto port = Runtime::portOf(handle)) {
        Writer w;
        w.i32(0);
        w.i64(handle);
        Runtime::post(*port, w.data());
    }
}

//! The contacts of the puller's output, as it sent them.
std::vector<PulledContact> readContacts(Reader& r)
{
    // The reads follow the puller's layout exactly: id, optional name, counted phones, counted
    // e-mails. One read out of turn would shift all that follow.
    std::vector<PulledContact> contacts;
    const auto count = r.i32();
    for (int32_t i = 0; i < count; ++i) {
        PulledContact contact;
        contact.deviceId = r.str();
        contact.name = r.optStr();
        const auto phones = r.i32();
        for (int32_t p = 0; p < phones; ++p) {
            // Read in a statement of its own because the evaluation order of function arguments is
            // unspecified, and the number comes before its normalised form.
            auto number = r.str();
            contact.phones.emplace_back(std::move(number), r.optStr());
        }
        const auto emails = r.i32();
        for (int32_t e = 0; e < emails; ++e)
            contact.emails.push_back(r.str());
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

//! One line per contact (id, name, numbers in E.164 where possible, e-mails), sorted; what
//! tests read of the last sync.
std::vector<std::string> linesOf(const std::vector<PulledContact>& contacts, const std::string& region)
{
    std::vector<std::string> lines;
    for (const PulledContact& contact : contacts) {
        std::string line = contact.deviceId + "|" + contact.name.value_or("");
        for (const auto& [number, normalised] : contact.phones)
            line += "|" + normaliseE164(normalised.value_or(number), region).value_or(number);
        for (const auto& email : contact.emails)
            line += "|" + email;
        lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

std::vector<uint8_t> ContactSync::registerPuller(int64_t handle)
{
    std::optional<int64_t> previous;
    {
        std::lock_guard lock(m_mutex);
        // Swapped under the lock but released after it. Registering the same handle again must not
        // release it, as it is still in use.
        previous = std::exchange(m_handle, handle);
    }
    if (previous && *previous != handle)
        postRelease(*previous);
    return valueFrame();
}

std::vector<uint8_t> ContactSync::sync(const std::string& organisationUid, const std::string& region,
                                       const WriteTurn& inWriteTurn, const std::string& ownUserId,
                                       const workspace_contacts::BackendAccess& backend)
{
    if (organisationUid.empty())
        return errorFrame("invalid_argument: the workspace uid is empty");
    const auto handle = puller();
    // Without a phone book (no puller, or the device's store is unavailable) the phone-book
    // tables stay as they are, which is not the same as a phone book that became empty.
    std::optional<std::vector<PulledContact>> contacts;
    if (handle) {
        const auto output = invoke(*handle);
        if (!output || output->empty())
            return errorFrame("phonebook_timeout: the phone book did not answer");
        // The first byte is the status, 0 for success. After it comes an error message, or a flag
        // that says whether contacts follow.
        Reader r(output->data() + 1, output->size() - 1);
        if ((*output)[0] != 0) {
            auto message = r.str();
            // Only the part before the first blank line is reported: "denied\n\ndetails" becomes
            // "denied". Without a blank line the whole message is kept.
            return errorFrame("phonebook_read_failed: " + message.substr(0, message.find("\n\n")));
        }
        if (r.boolean())
            contacts = readContacts(r);
    }
    bool changed = false;
    try {
        std::vector<workspace_contacts::PendingContact> pending;
        std::optional<workspace_contacts::Exchange> exchange;
        if (backend.usable()) {
            workspace_contacts::Position position;
            // This turn only reads, and answers false because no row changed. The pending list is
            // kept, as writeExchange needs the same one that was sent.
            inWriteTurn([&](sqlite3* app, sqlite3* matrix) {
                pending = workspace_contacts::readPending(app, organisationUid);
                position = workspace_contacts::readPosition(matrix, organisationUid);
                return false;
            });
            // The backend is asked outside the turn, so that the program's writes go on.
            exchange = workspace_contacts::exchange(backend, organisationUid, pending, position);
        }
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        changed = inWriteTurn([&](sqlite3* app, sqlite3* matrix) {
            // Takes SQLite's write lock at once. The savepoints in contact_rows nest inside, so
            // contact rows and exchanged contacts are committed or undone together.
            execSql(app, "BEGIN IMMEDIATE");
            bool written = false;
            try {
                written = contact_rows::writeContactTables(app, contacts ? &*contacts : nullptr, ownUserId, region);
                if (exchange && workspace_contacts::writeExchange(app, organisationUid, pending, *exchange, now))
                    written = true;
                execSql(app, "COMMIT");
            } catch (...) {
                sqlite3_exec(app, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            // Stored only after the commit. When the write fails, the exception passes this by and
            // the next sync asks again from the old position.
            if (exchange)
                workspace_contacts::storePosition(matrix, organisationUid, exchange->position);
            return written;
        });
    } catch (const std::exception& e) {
        return errorFrame(std::string("contact_sync_failed: ") + e.what());
    }
    // Reached only after a successful write; without a phone book the lines of the earlier sync
    // stay.
    if (contacts) {
        std::lock_guard lock(m_mutex);
        m_synced[organisationUid] = linesOf(*contacts, region);
    }
    return valueFrame({static_cast<uint8_t>(changed ? 1 : 0)});
}

std::optional<std::vector<uint8_t>> ContactSync::invoke(int64_t handle)
{
    const auto port = Runtime::portOf(handle);
    if (!port)
        return std::nullopt;
    const auto callId = nextCallId();
    Writer w;
    w.i32(1);
    w.i64(handle);
    w.i64(callId);
    if (!Runtime::post(*port, w.data()))
        return std::nullopt;
    auto& outputs = callbackOutputs();
    std::unique_lock lock(outputs.mutex);
    // The condition is tested before the first wait, so an answer that came right after the post
    // is not missed. Cancelling also ends the wait and counts as no answer, even if one has
    // arrived.
    const bool arrived = outputs.delivered.wait_for(lock, kPullTimeout, [&] {
        return m_cancelled.load() || outputs.outputs.count(callId) > 0;
    });
    if (!arrived || m_cancelled)
        return std::nullopt;
    auto output = std::move(outputs.outputs[callId]);
    outputs.outputs.erase(callId);
    return output;
}

void ContactSync::cancel()
{
    // Set before the lock is taken: a waiter either sees the flag in its test or is already asleep
    // when the notification comes. It stays set until reset(), so later calls to the puller give
    // up too.
    m_cancelled = true;
    auto& outputs = callbackOutputs();
    std::lock_guard lock(outputs.mutex);
    outputs.delivered.notify_all();
}

void ContactSync::reset()
{
    std::lock_guard lock(m_mutex);
    m_handle.reset();
    m_synced.clear();
    m_cancelled = false;
}

std::optional<int64_t> ContactSync::puller()
{
    std::lock_guard lock(m_mutex);
    return m_handle;
}

std::vector<std::string> ContactSync::synced(const std::string& organisationUid)
{
    std::lock_guard lock(m_mutex);
    auto it = m_synced.find(organisationUid);
    return it == m_synced.end() ? std::vector<std::string>{} : it->second;
}

} // namespace varnel
