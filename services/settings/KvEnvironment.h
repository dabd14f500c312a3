#pragma once

#include "core/async/Future.h"
#include "services/database/kv/KeyValueDataAccess.h"

#include <functional>

namespace pellum::settings {

//! \brief How the settings store reaches its database: starting the database service,
//! the current app.sqlite connection and the write turn of the native core's queue.
struct KvEnvironment
{
    std::function<Future<void>()> initializeDatabase;
    database::KeyValueDataAccess::ConnectionSource appConnection;
    database::KeyValueDataAccess::WriteTurn writeTurn;

    //! The environment given last (the composition root gives the program's database
    //! service and its write queue; a test gives its own). StateError when none was given.
    static const KvEnvironment& current();
    //! Replaces the environment for the rest of the process; an empty one takes it away.
    static void set(KvEnvironment environment);
};

} // namespace pellum::settings
