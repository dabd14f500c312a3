#pragma once

#include "services/collection/models/FieldValue.h"
#include "services/database/Session.h"

#include <memory>
#include <string>
#include <vector>

namespace pellum::test {

//! An app.sqlite made by the program's own schema description, kept at \a path.
std::unique_ptr<database::Session> createAppDatabase(const std::string& path);

//! Writes \a value's row, with \a environment's units, as an upsert on (entity, field).
void writeValue(database::Session& session, const collection::FieldValue& value,
                const collection::CollectionEnvironment& environment);

//! The record uids whose value rows satisfy \a condition, sorted.
std::vector<std::string> matchingRecords(database::Session& session, const collection::SqlCondition& condition);

//! "a, b" of the parameters' debug forms.
std::string paramsText(const collection::SqlCondition& condition);

//! Prints one case: its name, the SQL, its parameters and the matched record uids.
void printCase(const std::string& what, const collection::SqlCondition& condition,
               const std::vector<std::string>& records);

} // namespace pellum::test
