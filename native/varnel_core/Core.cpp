#include "native/varnel_core/Core.h"

#include "native/varnel_core/CoreWire.h"
#include "native/varnel_core/Runtime.h"

#include <sqlite3.h>

namespace varnel {

namespace {

void closeConnection(sqlite3*& db)
{
    if (db)
        sqlite3_close_v2(db);
    db = nullptr;
}

//! Opens an existing database file the way every connection to it is set up.
sqlite3* openConnection(const std::string& path)
{
    sqlite3* db = nullptr;
    // No CREATE: the program creates both files and their schemas before it starts us.
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        closeConnection(db);
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        closeConnection(db);
        throw std::runtime_error("cannot set up " + path + ": " + message);
    }
    return db;
}

std::string pragmaText(sqlite3* db, const char* sql)
{
    std::string out;
    sqlite3_stmt* stmt = nullptr;
    if (db && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        if (const auto* text = sqlite3_column_text(stmt, 0))
            out = reinterpret_cast<const char*>(text);
    sqlite3_finalize(stmt);
    return out;
}

} // namespace

Core& Core::get()
{
    static Core core;
    return core;
}

Core::Core() : contentHash(VC_INTERFACE_HASH), m_rows(std::make_unique<SqlRowWriter>())
{
    m_sqlRows = static_cast<SqlRowWriter*>(m_rows.get());
    m_backendFactory = [this] { return std::make_unique<ScriptedSyncBackend>(m_script); };
}

void Core::dispatchAsync(int32_t id, int64_t port, std::vector<uint8_t> request)
{
    const Call* call = find(id);
    if (!call || call->sync) {
        Runtime::post(port, panicFrame(call ? std::string("function ") + call->name + " is synchronous"
                                            : "unknown function id " + std::to_string(id)));
        return;
    }
    try {
        logCall(*call, request);
    } catch (const std::exception& e) {
        Runtime::post(port, panicFrame(std::string("bad arguments for ") + call->name + ": " + e.what()));
        return;
    }
    auto scripted = takeScriptedReply(id);
    m_executor.post(delayOf(id), [this, call, port, request = std::move(request), scripted = std::move(scripted)] {
        if (scripted)
            Runtime::post(port, *scripted);
        else
            runAsync(*call, port, request);
    });
}

std::vector<uint8_t> Core::dispatchSync(int32_t id, const std::vector<uint8_t>& request)
{
    const Call* call = find(id);
    if (!call || !call->sync)
        return panicFrame(call ? std::string("function ") + call->name + " is asynchronous"
                               : "unknown function id " + std::to_string(id));
    try {
        logCall(*call, request);
        if (auto scripted = takeScriptedReply(id))
            return *scripted;
        Reader r(request);
        return runSync(*call, r);
    } catch (const std::exception& e) {
        return panicFrame(std::string(call->name) + ": " + e.what());
    }
}

void Core::logCall(const Call& call, const std::vector<uint8_t>& request)
{
    auto args = decodeArgs(call, request);
    // A secret argument stays out of the log, in its raw form too.
    const bool secret = std::string_view(call.args).find('k') != std::string_view::npos;
    m_log.add({call.id, call.name, secret ? std::vector<uint8_t>{} : request, std::move(args)});
}

std::optional<std::vector<uint8_t>> Core::takeScriptedReply(int32_t id)
{
    std::lock_guard lock(m_controlMutex);
    auto it = m_replies.find(id);
    if (it == m_replies.end() || it->second.empty())
        return std::nullopt;
    auto frame = std::move(it->second.front());
    it->second.pop_front();
    return frame;
}

std::chrono::milliseconds Core::delayOf(int32_t id)
{
    std::lock_guard lock(m_controlMutex);
    auto it = m_delays.find(id);
    return std::chrono::milliseconds(it == m_delays.end() ? 0 : it->second);
}

std::vector<uint8_t> Core::start(const std::string& appPath, const std::string& matrixPath)
{
    std::lock_guard lock(m_mutex);
    if (m_started)
        return panicFrame("init: the core is already running; call shutdown first");
    try {
        m_db.app = openConnection(appPath);
        m_db.matrix = openConnection(matrixPath);
    } catch (const std::exception& e) {
        closeConnection(m_db.app);
        closeConnection(m_db.matrix);
        return panicFrame(std::string("init: ") + e.what());
    }
    m_appPath = appPath;
    m_matrixPath = matrixPath;
    m_started = true;
    ++m_initCount;
    return valueFrame();
}

void Core::stopLocked()
{
    stopE2ee();
    stopNetwork();
    if (m_sync) {
        m_sync->stop();
        m_sync.reset();
    }
    closeConnection(m_db.app);
    closeConnection(m_db.matrix);
    m_started = false;
}

void Core::setSyncBackendFactory(std::function<std::unique_ptr<SyncBackend>()> factory)
{
    std::lock_guard lock(m_mutex);
    m_backendFactory = std::move(factory);
}

void Core::setRowWriter(std::unique_ptr<RowWriter> writer)
{
    std::lock_guard lock(m_mutex);
    m_rows = std::move(writer);
    auto* sql = dynamic_cast<SqlRowWriter*>(m_rows.get());
    if (sql)
        m_sqlRows = sql;
}

void Core::setSyncOptions(MatrixSyncBackend::Options options)
{
    std::lock_guard lock(m_mutex);
    m_syncOptions = options;
}

void Core::shutdownRuntime()
{
    reset();
    m_executor.stop();
    Runtime::setPost(nullptr);
}

void Core::reset()
{
    // Every writer of the core's own that waits for a turn gives up first: a turn the
    // program was granted as it went away is never given back, and the executor would
    // wait for its task for ever.
    m_cancelWriters = true;
    m_turns.wake();
    m_contacts.cancel();
    m_executor.stop();
    m_crypto.reset();
    m_contacts.reset();
    {
        std::lock_guard lock(m_mutex);
        stopLocked();
        m_initCount = 0;
        m_appPath.reset();
        m_matrixPath.reset();
        m_backendUrl.reset();
        m_anonKey.reset();
        m_accessToken.reset();
        m_activeRoom.reset();
        m_ownUserId.clear();
        m_matrix.reset();
        m_syncOptions = {};
        m_e2eeOptions = {};
    }
    m_scriptedSync = false;
    m_sqlRows->clearFaults();
    std::vector<std::thread> writers;
    {
        std::lock_guard lock(m_controlMutex);
        writers = std::move(m_writers);
        m_delays.clear();
        m_replies.clear();
    }
    for (auto& w : writers)
        w.join();
    m_cancelWriters = false;
    m_turns.clear();
    m_script.clear();
    m_log.clear();
    Runtime::clearHandles();
    contentHash = VC_INTERFACE_HASH;
}

void Core::setDelay(int32_t id, int ms)
{
    std::lock_guard lock(m_controlMutex);
    m_delays[id] = ms;
}

void Core::scriptReply(int32_t id, std::vector<uint8_t> frame)
{
    std::lock_guard lock(m_controlMutex);
    m_replies[id].push_back(std::move(frame));
}

void Core::coreWrite(int holdMs)
{
    std::lock_guard lock(m_controlMutex);
    m_writers.emplace_back([this, holdMs] {
        auto ticket = m_turns.acquireBlocking(WriteTurnQueue::Owner::Core, m_cancelWriters);
        if (!ticket)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        m_turns.release(*ticket);
    });
}

std::string Core::coreExec(const std::string& appSql)
{
    auto ticket = m_turns.acquireBlocking(WriteTurnQueue::Owner::Core, m_cancelWriters);
    if (!ticket)
        return "no write turn";
    std::string failure;
    try {
        std::lock_guard lock(m_mutex);
        writeRows(m_db.app, appSql);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    m_turns.release(*ticket);
    return failure;
}

bool Core::inCoreTurn(const std::function<bool(sqlite3* app, sqlite3* matrix)>& body)
{
    auto ticket = m_turns.acquireBlocking(WriteTurnQueue::Owner::Core, m_cancelWriters);
    if (!ticket)
        throw std::runtime_error("no write turn");
    try {
        std::lock_guard lock(m_mutex);
        if (!m_db.app)
            throw std::runtime_error("app.sqlite is not open");
        const bool answer = body(m_db.app, m_db.matrix);
        m_turns.release(*ticket);
        return answer;
    } catch (...) {
        m_turns.release(*ticket);
        throw;
    }
}

std::vector<uint8_t> Core::status()
{
    std::lock_guard lock(m_mutex);
    Writer w;
    w.boolean(m_started);
    w.boolean(m_sync && !m_sync->ended());
    w.i32(m_initCount);
    w.optStr(m_appPath);
    w.optStr(m_matrixPath);
    w.optStr(m_backendUrl);
    w.optStr(m_anonKey);
    w.optStr(m_accessToken);
    const auto busy = pragmaText(m_db.app, "PRAGMA busy_timeout");
    w.i32(busy.empty() ? 0 : std::stoi(busy));
    w.str(pragmaText(m_db.app, "PRAGMA journal_mode"));
    return std::move(w.data());
}

} // namespace varnel
