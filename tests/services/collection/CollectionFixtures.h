#pragma once

#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/SchemaField.h"

#include <nlohmann/json.hpp>

#include <string>

namespace pellum::test {

//! The backend JSON of a field with fixed uid, collection and time.
collection::Json fieldJson(const std::string& type, const std::string& name, int index = 0,
                           collection::Json config = nullptr, collection::Json description = nullptr);

//! The field read from fieldJson with a fresh key cache.
collection::SchemaFieldPtr readField(const collection::Json& json);

//! A test's view of the program around the collection model: a chosen workspace and
//! texts from the English table; put back when it goes.
class ScopedCollectionEnvironment
{
public:
    explicit ScopedCollectionEnvironment(bool withWorkspace = true);
    ~ScopedCollectionEnvironment();
    ScopedCollectionEnvironment(const ScopedCollectionEnvironment&) = delete;
    ScopedCollectionEnvironment& operator=(const ScopedCollectionEnvironment&) = delete;
};

} // namespace pellum::test
