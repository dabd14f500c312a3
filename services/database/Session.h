#pragma once

#include "services/database/Row.h"
#include "services/database/Statement.h"
#include "services/database/Value.h"

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace pellum::database {

//! \brief Synchronous access to one open SQLite handle.
//!
//! A session lives on its connection's worker thread and is only ever used there: by the
//! schema hooks while the file opens, and by the bodies handed to `Connection::run` and
//! `Connection::transaction`. Prepared statements are cached per SQL text. Every SQLite
//! failure is thrown as a DatabaseError.
class Session
{
public:
    //! Opens (creating when missing) the file at \a path, read-write.
    static std::unique_ptr<Session> open(const std::string& path);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& path() const;
    //! How many statements execute, select and executeMany have compiled: a text run again
    //! is compiled once while it is among the recently used ones. Scripts are not counted.
    std::size_t statementsPrepared() const;

    ExecResult execute(const std::string& sql, const std::vector<Value>& args = {});
    Rows select(const std::string& sql, const std::vector<Value>& args = {});
    //! The first column of the first row; NULL when there is no row.
    Value selectValue(const std::string& sql, const std::vector<Value>& args = {});
    //! Runs one or more statements without arguments (schema text, pragmas).
    void executeScript(const std::string& sql);
    //! Runs \a sql once per argument list, with one prepared statement.
    void executeMany(const std::string& sql, const std::vector<std::vector<Value>>& argLists);

    int userVersion();
    void setUserVersion(int version);
    bool inTransaction() const;

    //! Runs \a body in a transaction (a savepoint when one is already open) and commits
    //! when it returns; any exception rolls everything back and propagates.
    template<typename F>
    auto transaction(F&& body) -> std::invoke_result_t<F&, Session&>
    {
        Scope scope(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Session&>>) {
            body(*this);
            scope.commit();
        } else {
            auto result = body(*this);
            scope.commit();
            return result;
        }
    }

private:
    class Scope
    {
    public:
        explicit Scope(Session& session) : m_session(session) { m_session.begin(); }
        ~Scope()
        {
            if (!m_done)
                m_session.rollback();
        }
        void commit()
        {
            m_session.commit();
            m_done = true;
        }

    private:
        Session& m_session;
        bool m_done = false;
    };

    struct Impl;
    explicit Session(std::unique_ptr<Impl> impl);
    void begin();
    void commit();
    void rollback() noexcept;

    std::unique_ptr<Impl> m_impl;
};

} // namespace pellum::database
