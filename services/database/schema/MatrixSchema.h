#pragma once

#include "services/database/schema/SchemaDefinition.h"

#include <cstdint>

namespace pellum::database {

//! \brief The schema of matrix.sqlite: the chat key-value table and the crypto store.
//!
//! The crypto tables are laid out exactly as the native core's crypto store of version
//! 15 expects them; the version row in `kv` tells the core so.
class MatrixSchema
{
public:
    static constexpr int kCurrentVersion = 1;
    //! The crypto store's own version, held as one byte under "version" in `kv`.
    static constexpr std::uint8_t kCryptoStoreVersion = 15;

    static const SchemaDefinition& current();
};

} // namespace pellum::database
