#pragma once

#include "services/database/ConnectionOptions.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pellum::database {

class Session;

//! \brief The thread that owns one connection's SQLite handle and runs its tasks in order.
//!
//! Internal to Connection. The only state shared with the UI thread is the task queue.
//! The handle opens lazily, when the first task that needs it runs; a failed open fails
//! that task and leaves the worker closed, so the next task tries again.
class ConnectionWorker
{
public:
    using Work = std::function<void(Session&)>;
    using Failure = std::function<void(std::exception_ptr)>;
    using Done = std::function<void()>;

    explicit ConnectionWorker(ConnectionOptions options);
    //! Runs what is queued, closes the handle and stops the thread.
    ~ConnectionWorker();
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    //! Queues \a work on the open handle; \a failure gets the error when the open fails.
    void submit(Work work, Failure failure);
    //! Queues closing the handle (a no-op when closed); \a done runs after it.
    void submitClose(Done done);

private:
    struct Task
    {
        Work work;
        Failure failure;
        Done closeDone;
    };

    void loop();
    bool awaitTask(std::unique_lock<std::mutex>& lock);
    void runTask(Task& task);
    Session& ensureOpen();
    void openHandle();

    const ConnectionOptions m_options;
    std::unique_ptr<Session> m_session; // worker thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    // Tasks queued and not yet taken, readable without the lock while the worker spins.
    std::atomic<std::size_t> m_queued{0};
    bool m_sleeping = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace pellum::database
