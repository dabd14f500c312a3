#pragma once

#include "native/varnel_core/RowWriter.h"
#include "native/varnel_core/SyncBackend.h"
#include "native/varnel_core/WriteTurnQueue.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace varnel {

//! One run of sync: its own thread, its stream port, its back-end.
class SyncSession : public SyncSink
{
public:
    SyncSession(SyncParams params, int64_t streamPort, std::unique_ptr<SyncBackend> backend, RowWriter& rows,
                WriteTurnQueue& turns, Connections db);
    ~SyncSession() override;

    void start();
    //! Stops the back-end, joins the thread and ends the stream if it is still open.
    void stop();
    bool ended() const { return m_ended.load(); }
    //! Posts updates of rows the core wrote outside this session's responses.
    void announce(const std::vector<std::vector<uint8_t>>& updates);

    bool stopping() const override { return m_stop.load(); }
    bool sleepFor(std::chrono::milliseconds duration) override;
    void initialized() override;
    bool change(const SyncChange& change) override;
    void fail(int32_t kind, const std::string& message) override;
    void panic(const std::string& message) override;

private:
    void finish(const std::vector<uint8_t>& frame);

    SyncParams m_params;
    int64_t m_port;
    std::unique_ptr<SyncBackend> m_backend;
    RowWriter& m_rows;
    WriteTurnQueue& m_turns;
    Connections m_db;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepWake;
    std::thread m_thread;
};

} // namespace varnel
