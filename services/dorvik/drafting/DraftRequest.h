#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik {

//! \brief A value of an `unlisted` entry that names a field: the field as the model named
//! it and the value in its own words.
struct UnlistedPair
{
    std::string field;
    std::string value;

    bool operator==(const UnlistedPair&) const = default;
};

//! \brief One new record or one change of a `draft_records` call, as the model sent it.
struct DraftRequest
{
    //! The item's number in its call, from 1, new records first; the model sees "#<index>".
    int index = 0;
    collection::Collection collection;
    //! For a change, the record being changed.
    std::optional<collection::Record> existing;
    //! Trimmed, empty ones dropped.
    std::vector<std::string> messageIds;
    //! A new record's `fields` or a change's `set`, by field key, as sent (an object).
    Json fields = Json::object();
    std::optional<std::string> note;
    std::vector<UnlistedPair> unlisted;
    //! How many ids withIds completed; 0 in a request made by the handler.
    int completed = 0;

    //! This request with its message ids, and the ids inside its file and contact values,
    //! completed against \a knownIds (the event ids the model may cite); `completed` counts
    //! the ids that changed. An id that matches nothing stays as sent.
    DraftRequest withIds(const std::set<std::string>& knownIds) const;

    //! The known id that \a id stands for: itself trimmed when known, else the one known id
    //! starting with it when it has 16 characters or more and starts with "$"; else none.
    static std::optional<std::string> _resolveId(const std::set<std::string>& knownIds, const std::string& id);
};

//! The model-facing key of each collection of a `draft_records` tool, in order.
using CollectionKeys = std::vector<std::pair<std::string, collection::Collection>>;

//! \brief The repair of `draft_records` arguments before they are validated: collections
//! sent at the top move under `records` or `updates`, `note`, `unlisted` and `message_ids`
//! sent inside `fields` or `set` move out beside them, and field values sent beside them
//! move in. Works on a copy, never fails, and tells \a noteFix each kind of move.
Json repairDraftArguments(const Json& arguments, const CollectionKeys& keys, const DorvikLlmTool::NoteFix& noteFix);

//! \brief Readers of model JSON.
namespace model_json {
//! The text itself, else its printed JSON form (a number 5 gives "5").
std::string textForm(const Json& value);
//! The text elements of a list, trimmed, empty ones dropped; empty for anything else.
std::vector<std::string> messageIdTexts(const Json& value);
//! The object elements of a list; empty for anything else.
std::vector<Json> objectList(const Json& value);
//! The entries of an object; none for anything else.
std::optional<std::vector<std::pair<std::string, Json>>> entries(const Json& value);
//! The `field` and `value` texts of the object entries of \a unlisted (absent counts as
//! empty); entries without a field text are dropped.
std::vector<UnlistedPair> unlistedPairs(const Json& unlisted);
} // namespace model_json

} // namespace pellum::dorvik
