#pragma once

#include "services/database/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pellum::database {

//! \brief One SQL statement with its positional arguments (bound to ?1, ?2, ...).
struct Statement
{
    std::string sql;
    std::vector<Value> args;
};

//! \brief What a write statement did.
struct ExecResult
{
    //! Rows changed by the statement itself (triggers not counted).
    int changes = 0;
    //! Row id of the last successful insert on the handle.
    std::int64_t lastInsertRowId = 0;
};

} // namespace pellum::database
