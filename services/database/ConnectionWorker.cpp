/*
 * Runs tasks one at a time on a thread that owns the SQLite handle. submit and submitClose append
 * to the queue under the mutex; loop waits in awaitTask, takes the front task and runs it outside
 * the lock, so callers can queue more while SQL runs. A work task opens the handle first if there
 * is none, and a close task drops it.
 */
#include "services/database/ConnectionWorker.h"

#include "core/logging/LogCategories.h"
#include "services/database/DatabaseError.h"
#include "services/database/Session.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <chrono>

namespace pellum::database {

namespace {

// How long an idle worker keeps looking for the next task before it sleeps. A query's
// next statement usually follows its previous result within this, and then neither
// side pays for putting the worker to sleep and waking it again.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(200);

} // namespace

ConnectionWorker::ConnectionWorker(ConnectionOptions options) : m_options(std::move(options))
{
    m_thread = std::thread([this] { loop(); });
}

ConnectionWorker::~ConnectionWorker()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that the change cannot fall between the worker's check of the
        // flag and its wait, which would lose the wake-up.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void ConnectionWorker::submit(Work work, Failure failure)
{
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Task{std::move(work), std::move(failure), {}});
        m_queued.fetch_add(1, std::memory_order_release);
        // Read under the mutex: false means the worker will check the queue again under this lock
        // before it waits, so the notify can be skipped.
        sleeping = m_sleeping;
    }
    if (sleeping)
        m_wake.notify_one();
}

void ConnectionWorker::submitClose(Done done)
{
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Task{{}, {}, std::move(done)});
        m_queued.fetch_add(1, std::memory_order_release);
        sleeping = m_sleeping;
    }
    if (sleeping)
        m_wake.notify_one();
}

bool ConnectionWorker::awaitTask(std::unique_lock<std::mutex>& lock)
{
    if (m_queue.empty() && !m_stopping) {
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
        // The deque may not be read unlocked, so the spin watches the counter. It does not watch
        // m_stopping, so a stop is noticed only when the spin ends.
        while (m_queued.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        lock.lock();
    }
    m_sleeping = true;
    m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    m_sleeping = false;
    // Stopping alone does not end the loop: with two tasks left this returns true twice, then
    // false.
    return !m_queue.empty();
}

void ConnectionWorker::loop()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            if (!awaitTask(lock))
                break; // stopping, and everything queued has run
            task = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued.fetch_sub(1, std::memory_order_relaxed);
        }
        runTask(task);
    }
    // Closes the handle on the thread that used it, before the destructor's join returns.
    m_session.reset();
}

void ConnectionWorker::runTask(Task& task)
{
    if (task.closeDone) {
        m_session.reset();
        task.closeDone();
        return;
    }
    Session* session = nullptr;
    try {
        session = &ensureOpen();
    } catch (...) {
        task.failure(std::current_exception());
        return;
    }
    // Exceptions are not caught here and would end the process by leaving the thread function, so
    // work must handle its own, as the closure built by Connection::run does.
    task.work(*session);
}

Session& ConnectionWorker::ensureOpen()
{
    if (!m_session)
        openHandle();
    return *m_session;
}

void ConnectionWorker::openHandle()
{
    const QString path = m_options.filePath();
    const QString directory = QFileInfo(path).absolutePath();
    // SQLite creates a missing file but not its parent directories; mkpath also succeeds when the
    // directory exists.
    if (!QDir().mkpath(directory))
        throw DatabaseError("Could not create the database directory " + directory.toStdString());

    auto session = Session::open(path.toStdString());
    for (const auto& statement : m_options.setupStatements)
        session->executeScript(statement);

    if (const auto& hooks = m_options.hooks) {
        OpenDetails details;
        details.versionBefore = session->userVersion();
        details.versionNow = hooks->schemaVersion();
        // With a schema version of 3, a stored 0 runs onCreate, 2 runs onUpgrade from 2 to 3, and
        // 3 skips the step. A stored 4 also reaches onUpgrade, so hooks must expect a newer file.
        if (details.versionBefore != details.versionNow) {
            hooks->beforeSchemaStep(*session, details);
            try {
                // The step and the new version commit together or not at all.
                session->transaction([&](Session& s) {
                    if (details.versionBefore == 0)
                        hooks->onCreate(s);
                    else
                        hooks->onUpgrade(s, details.versionBefore, details.versionNow);
                    s.setUserVersion(details.versionNow);
                });
            } catch (...) {
                try {
                    hooks->afterSchemaStep(*session, details);
                } catch (...) {
                    // The step's own failure is the one to report.
                }
                throw;
            }
            // The step is already committed here. If this hook throws, the task fails and the
            // handle is dropped, but the next open finds equal versions and skips the step.
            hooks->afterSchemaStep(*session, details);
            qCInfo(lcDatabase) << "Database" << m_options.name.c_str()
                               << (details.versionBefore == 0 ? "created at version" : "upgraded to version")
                               << details.versionNow;
        }
        hooks->beforeOpen(*session, details);
    }
    // Only a fully opened handle is kept: a failure above closes it again.
    m_session = std::move(session);
}

} // namespace pellum::database
