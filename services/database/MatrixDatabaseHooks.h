#pragma once

#include "services/database/SchemaHooks.h"

#include <string>

namespace pellum::database {

//! \brief Creation and upgrade steps of matrix.sqlite.
//!
//! Its rows are the keys that decrypt past messages, so there is no upgrade at all: a file
//! of any other version is refused and left untouched. No before-open step: foreign keys
//! stay off on this file.
class MatrixDatabaseHooks : public SchemaHooks
{
public:
    int schemaVersion() const override;
    void onCreate(Session& session) override;
    void onUpgrade(Session& session, int from, int to) override;

    //! Writes the crypto store's version row (insert or replace).
    static void seedCryptoStoreVersion(Session& session);
    //! The refusal's text for a file stored at \a from.
    static std::string refusalMessage(int from, int to);
};

} // namespace pellum::database
