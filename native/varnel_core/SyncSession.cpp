/*
 * Runs a sync back-end on its own thread and acts as its sink: each change is written under the
 * core's write turn and then posted to the stream's port. Whatever ends the stream goes through
 * finish, which lets one closing frame out. Stopping sets a flag, wakes each place the thread may
 * be waiting, and joins it.
 */
#include "native/varnel_core/SyncSession.h"

#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/Runtime.h"
#include "native/varnel_core/SyncUpdates.h"

namespace varnel {

SyncSession::SyncSession(SyncParams params, int64_t streamPort, std::unique_ptr<SyncBackend> backend, RowWriter& rows,
                         WriteTurnQueue& turns, Connections db)
    : m_params(std::move(params)), m_port(streamPort), m_backend(std::move(backend)), m_rows(rows), m_turns(turns),
      m_db(db)
{
}

SyncSession::~SyncSession()
{
    stop();
}

void SyncSession::start()
{
    m_thread = std::thread([this] {
        m_backend->run(m_params, *this);
        // Has no effect if the back-end already reported an error or panic, because that frame
        // closed the stream.
        finish(endFrame());
    });
}

void SyncSession::stop()
{
    {
        // The flag is set under the mutex sleepFor waits on; otherwise it could change between
        // that wait's check and its sleep, and the wake-up would be missed.
        std::lock_guard lock(m_sleepMutex);
        m_stop = true;
    }
    m_sleepWake.notify_all();
    m_backend->wake();
    m_turns.wake();
    // Must not be reached from the sync thread, which cannot join itself. A second call, such as
    // the destructor's after an explicit stop, finds nothing to join.
    if (m_thread.joinable())
        m_thread.join();
    // Closes the stream for a session that was never started; otherwise the thread has already
    // done so.
    finish(endFrame());
}

bool SyncSession::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_sleepMutex);
    return !m_sleepWake.wait_for(lock, duration, [this] { return m_stop.load(); });
}

void SyncSession::initialized()
{
    if (!stopping() && !ended())
        Runtime::post(m_port, valueFrame(updates::initialized()));
}

bool SyncSession::change(const SyncChange& change)
{
    // Rows first, under the core's own turn; listeners re-read the database at once.
    auto ticket = m_turns.acquireBlocking(WriteTurnQueue::Owner::Core, m_stop);
    if (!ticket)
        return false;
    try {
        m_rows.write(change, m_db);
    } catch (const std::exception& e) {
        m_turns.release(*ticket);
        fail(VC_ERROR_KIND_OTHER, std::string("sync_failed: could not write rows: ") + e.what());
        return false;
    }
    m_turns.release(*ticket);
    // The rows are already committed here, so false does not mean they were undone, only that the
    // change is not announced.
    if (stopping() || ended())
        return false;
    announce(change.updates);
    // Read only after the write, since the stream's updates are found while its rows are being
    // produced.
    if (change.stream)
        announce(change.stream->updates);
    return true;
}

void SyncSession::announce(const std::vector<std::vector<uint8_t>>& updates)
{
    if (stopping() || ended())
        return;
    for (const auto& update : updates)
        Runtime::post(m_port, valueFrame(update));
}

void SyncSession::fail(int32_t kind, const std::string& message)
{
    finish(errorFrame(kind, message));
}

void SyncSession::panic(const std::string& message)
{
    finish(panicFrame(message));
}

void SyncSession::finish(const std::vector<uint8_t>& frame)
{
    // exchange lets just the first caller post, so the port gets a single closing frame.
    if (!m_ended.exchange(true))
        Runtime::post(m_port, frame);
}

} // namespace varnel
