#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace pellum::backend {

//! \brief A connection that keeps the statements it prepares by their text, so that the
//! procedures run by every request prepare each statement once instead of once per call.
//!
//! Everything on it runs under the server's lock, one request at a time.
class CachedDatabase : public SQLite::Database
{
public:
    CachedDatabase(const std::string& file, int flags);
    ~CachedDatabase();
    CachedDatabase(const CachedDatabase&) = delete;
    CachedDatabase& operator=(const CachedDatabase&) = delete;

    //! The CachedDatabase of \a db's connection; null for a plain one.
    static CachedDatabase* of(SQLite::Database& db);

    class Lease;
    //! The statement of \a sql, ready to bind and step; reset with its bindings cleared
    //! when the lease ends. A text whose statement is still leased (a statement stepping
    //! while the same text runs again) gets one of its own for this lease.
    Lease statement(const std::string& sql);
    //! The statements kept now.
    std::size_t keptStatements() const { return m_kept.size(); }

private:
    struct Kept
    {
        std::unique_ptr<SQLite::Statement> statement;
        bool leased = false;
    };
    //! Texts built around values (lists of marks of every length) would otherwise grow
    //! the cache without end: past this many, what is not leased is dropped.
    static constexpr std::size_t kMostKept = 256;

    std::unordered_map<std::string, Kept> m_kept;
};

//! One use of a statement of a CachedDatabase (or of one prepared for this use alone).
class CachedDatabase::Lease
{
public:
    //! A statement prepared for this use alone.
    explicit Lease(std::unique_ptr<SQLite::Statement> own);
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();

    SQLite::Statement& operator*() const { return *m_statement; }
    SQLite::Statement* operator->() const { return m_statement; }

private:
    friend class CachedDatabase;
    explicit Lease(Kept& kept);

    std::unique_ptr<SQLite::Statement> m_own;
    Kept* m_kept = nullptr;
    SQLite::Statement* m_statement = nullptr;
};

//! The statement of \a sql on \a db: a kept one when \a db keeps them, else one prepared
//! for this use.
CachedDatabase::Lease prepared(SQLite::Database& db, const std::string& sql);

} // namespace pellum::backend
