#pragma once

#include "services/database/schema/SchemaDefinition.h"

namespace pellum::database {

//! \brief The schema of app.sqlite.
//!
//! `version2()` is the stored format of schema version 2, frozen: migrations from later
//! versions compare against it and it never changes. `current()` is what a new file is
//! created with (version 2 until a later version exists).
class AppSchema
{
public:
    static constexpr int kCurrentVersion = 2;

    static const SchemaDefinition& version2();
    static const SchemaDefinition& current() { return version2(); }
};

} // namespace pellum::database
