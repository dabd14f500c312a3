#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Wipe.h"
#include "services/database/AppDatabase.h"
#include "services/database/MatrixDatabase.h"
#include "services/database/service/NativeCoreLink.h"
#include "services/database/service/WriteQueue.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace pellum::database {

//! \brief Hands a data access the connection it works on, per operation, and the write
//! queue of that connection's database. The holder of a connection keeps the database
//! object alive while its operation runs.
//!
//! An empty provider (default-built) reads as false; calling it or asking its queue is a
//! StateError. The queue outlives every provider built over it.
class ConnectionProvider
{
public:
    using Lookup = std::function<std::shared_ptr<Connection>()>;

    ConnectionProvider() = default;
    ConnectionProvider(Lookup lookup, const WriteQueue& writes);

    //! The connection current now.
    std::shared_ptr<Connection> operator()() const;
    explicit operator bool() const { return bool(m_lookup); }
    //! The queue every write on these connections runs through.
    const WriteQueue& writeQueue() const;

private:
    Lookup m_lookup;
    const WriteQueue* m_writes = nullptr;
};

//! \brief Owns the two database files the program shares with the native core, and
//! starts and stops the core around them.
//!
//! An open builds a new AppDatabase, opens app.sqlite with a probe (creating or
//! upgrading its schema), then the same for MatrixDatabase and matrix.sqlite, and only
//! then starts the core on both paths: the core never sees a file whose tables are not
//! in place. `shutdown` stops the core before closing app.sqlite and then matrix.sqlite.
//! A wipe is a shutdown and a new open: rows stay, connections and core are fresh.
//!
//! Every open replaces the database objects. Data accesses therefore hold a
//! `ConnectionProvider` from `appConnection()`, never a database object, so that they
//! reach the current connection after a resume or a wipe.
class DatabaseService : public lifecycle::Wipe
{
public:
    using DirectoryLookup = std::function<Future<QString>()>;

    //! \a directory names the folder of both files (DatabaseDirectory::get in the program,
    //! whose composition root builds the one service over the loaded core).
    DatabaseService(NativeCoreLink& core, DirectoryLookup directory);

    //! The application database of the current open. StateError before the first open.
    AppDatabase& database() const;
    //! The crypto-store database of the current open. StateError before the first open.
    MatrixDatabase& matrixDatabase() const;

    //! The current application connection, looked up on each call.
    ConnectionProvider appConnection();
    //! The current crypto-store connection, looked up on each call.
    ConnectionProvider matrixConnection();
    //! The write queue over this service's core, which every write to either file runs
    //! through. Lives as long as the service.
    const WriteQueue& writeQueue() const { return m_writeQueue; }

    //! Stops the core, then closes app.sqlite, then matrix.sqlite. A failed core stop
    //! fails this before anything is closed.
    Future<void> shutdown();

    //! Opens both files and starts the core. Runs once through `initialize` at start-up,
    //! and is called directly when the application comes back after a `shutdown`.
    Future<void> onInitialize() override;

protected:
    Future<void> onWipe() override;

private:
    Future<void> open();
    Future<void> close();

    NativeCoreLink& m_core;
    WriteQueue m_writeQueue;
    DirectoryLookup m_directory;
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<MatrixDatabase> m_matrixDatabase;
};

} // namespace pellum::database
