#include "testing/backend/StatementCache.h"

#include <mutex>

namespace pellum::backend {

namespace {

//! The open CachedDatabases by connection. The procedures take the plain connection type,
//! which cannot be asked what it is, so the connection's handle names its cache.
struct Open
{
    std::mutex mutex;
    std::unordered_map<sqlite3*, CachedDatabase*> byHandle;
};

Open& open()
{
    static Open s_open;
    return s_open;
}

} // namespace

CachedDatabase::CachedDatabase(const std::string& file, int flags) : SQLite::Database(file, flags)
{
    std::lock_guard lock(open().mutex);
    open().byHandle[getHandle()] = this;
}

CachedDatabase::~CachedDatabase()
{
    {
        std::lock_guard lock(open().mutex);
        open().byHandle.erase(getHandle());
    }
    // Every statement is finalised before the connection closes.
    m_kept.clear();
}

CachedDatabase* CachedDatabase::of(SQLite::Database& db)
{
    std::lock_guard lock(open().mutex);
    const auto it = open().byHandle.find(db.getHandle());
    return it == open().byHandle.end() ? nullptr : it->second;
}

CachedDatabase::Lease CachedDatabase::statement(const std::string& sql)
{
    auto it = m_kept.find(sql);
    if (it != m_kept.end())
        return it->second.leased ? Lease(std::make_unique<SQLite::Statement>(*this, sql)) : Lease(it->second);
    if (m_kept.size() >= kMostKept)
        for (auto at = m_kept.begin(); at != m_kept.end();)
            at = at->second.leased ? std::next(at) : m_kept.erase(at);
    // Prepared before it is kept: a text that does not compile leaves nothing behind.
    auto made = std::make_unique<SQLite::Statement>(*this, sql);
    return Lease(m_kept.emplace(sql, Kept{std::move(made), false}).first->second);
}

CachedDatabase::Lease::Lease(std::unique_ptr<SQLite::Statement> own)
    : m_own(std::move(own)), m_statement(m_own.get())
{
}

CachedDatabase::Lease::Lease(Kept& kept) : m_kept(&kept), m_statement(kept.statement.get())
{
    kept.leased = true;
}

CachedDatabase::Lease::Lease(Lease&& other) noexcept
    : m_own(std::move(other.m_own)), m_kept(std::exchange(other.m_kept, nullptr)),
      m_statement(std::exchange(other.m_statement, nullptr))
{
}

CachedDatabase::Lease::~Lease()
{
    if (!m_kept)
        return;
    // The next use starts from the first row with nothing bound; a reset also ends the
    // read this statement held open.
    m_statement->tryReset();
    m_statement->clearBindings();
    m_kept->leased = false;
}

CachedDatabase::Lease prepared(SQLite::Database& db, const std::string& sql)
{
    if (CachedDatabase* cached = CachedDatabase::of(db))
        return cached->statement(sql);
    return CachedDatabase::Lease(std::make_unique<SQLite::Statement>(db, sql));
}

} // namespace pellum::backend
