#pragma once

#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>

#include <vector>

namespace pellum::collection {

//! Whether another field of \a fields (one with a uid other than \a uid) has \a name, both
//! compared trimmed and in lower case.
bool fieldNameTaken(const QString& name, const QString& uid, const std::vector<SchemaFieldPtr>& fields);

//! The name of a new field: \a name trimmed when no field of \a fields has it (trimmed, in
//! any case), else the trimmed name, a blank and the first number from 2 that gives a free
//! name.
QString resolveUniqueFieldName(const QString& name, const std::vector<SchemaFieldPtr>& fields);

//! The name of a copy of the field named \a name: its base (the name without a trailing
//! number) followed by a blank and the first free number after that trailing number (from
//! 2 without one). A copy's name always ends in a number. A trailing number too long for
//! 64 bits counts as part of the base.
QString resolveDuplicateFieldName(const QString& name, const std::vector<SchemaFieldPtr>& fields);

} // namespace pellum::collection
