#pragma once

//! \file
//! The table descriptions of app.sqlite, grouped by the subsystem that owns the rows.
//! AppSchema puts them in their fixed creation order; nothing else includes this file.

#include "services/database/schema/SchemaEntity.h"

#include <vector>

namespace pellum::database::appschema {

//! room_search_docs and the chat store's tables.
std::vector<SchemaEntity> chatTables();
//! Workspace, user, collection, extraction, AI, upload and key-value tables.
std::vector<SchemaEntity> workspaceTables();
//! Contact tables.
std::vector<SchemaEntity> contactTables();
//! Reference data (units, currencies, plans) and the legacy tables.
std::vector<SchemaEntity> referenceTables();

} // namespace pellum::database::appschema
