#include "services/database/ConnectionWorker.h"

#include "core/logging/LogCategories.h"
#include "services/database/DatabaseError.h"
#include "services/database/Session.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace pellum::database {

ConnectionWorker::ConnectionWorker(ConnectionOptions options) : m_options(std::move(options))
{
    m_thread = std::thread([this] { loop(); });
}

ConnectionWorker::~ConnectionWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void ConnectionWorker::submit(Work work, Failure failure)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Task{std::move(work), std::move(failure), {}});
    }
    m_wake.notify_one();
}

void ConnectionWorker::submitClose(Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Task{{}, {}, std::move(done)});
    }
    m_wake.notify_one();
}

void ConnectionWorker::loop()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                break; // stopping, and everything queued has run
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        runTask(task);
    }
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
    if (!QDir().mkpath(directory))
        throw DatabaseError("Could not create the database directory " + directory.toStdString());

    auto session = Session::open(path.toStdString());
    for (const auto& statement : m_options.setupStatements)
        session->executeScript(statement);

    if (const auto& hooks = m_options.hooks) {
        OpenDetails details;
        details.versionBefore = session->userVersion();
        details.versionNow = hooks->schemaVersion();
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
