#pragma once

#include "core/async/Future.h"
#include "services/database/kv/KeyValueDataAccess.h"

#include <functional>

namespace pellum::settings {

//! \brief How the settings store reaches its database: starting the database service,
//! the current app.sqlite connection and the write turn of the native core's queue. The
//! program fills it from its database service; a test gives its own. Every part is
//! required.
struct KvEnvironment
{
    std::function<Future<void>()> initializeDatabase;
    database::KeyValueDataAccess::ConnectionSource appConnection;
    database::KeyValueDataAccess::WriteTurn writeTurn;
};

} // namespace pellum::settings
