#pragma once

#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"
#include "services/database/kv/KeyValueDataAccess.h"

#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>

namespace pellum::test {

//! app.sqlite in a temporary directory with a write turn that counts its turns and can
//! be told to fail.
class KvTestDatabase
{
public:
    KvTestDatabase() { reopen(); }

    //! Closes the connection and opens a new one on the same file (a restart).
    void reopen()
    {
        if (m_connection) {
            flush();
            closeConnection();
        }
        m_connection = std::make_shared<database::Connection>(database::AppDatabase::options(m_dir.path()));
    }

    database::KeyValueDataAccess::ConnectionSource source()
    {
        return [this] { return m_connection; };
    }
    database::KeyValueDataAccess::WriteTurn writeTurn()
    {
        return [this](std::function<Future<void>()> body) -> Future<void> {
            ++turns;
            if (failWrites) {
                Completer<void> failed;
                failed.completeError(RecoverableError("write turn refused"));
                return failed.future();
            }
            return body();
        };
    }
    database::Connection& connection() { return *m_connection; }
    //! Waits until every write submitted so far has run: the connection keeps order.
    void flush()
    {
        test::settle();
        test::await(m_connection->select("SELECT 1"));
    }

    int turns = 0;
    bool failWrites = false;

private:
    void closeConnection() { m_connection.reset(); }

    QTemporaryDir m_dir;
    std::shared_ptr<database::Connection> m_connection;
};

} // namespace pellum::test
