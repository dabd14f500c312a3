#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionJson.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/collection/models/Record.h"
#include "services/files/models/RemoteFile.h"

#include <memory>
#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief The accumulated change of one existing record in a commit.
struct AiCommitUpdate
{
    //! The existing record, as classification read it.
    collection::Record record;
    collection::Collection collection;
    //! New values, at most one per schema field.
    std::vector<collection::FieldValuePtr> values;
    //! Chat messages to link that the record does not link yet.
    std::vector<collection::RecordChat> chats;
    //! An object from each changed field's uid to what the record held there before (null
    //! where it held nothing).
    std::shared_ptr<const Json> baseValues;
    std::optional<utils::Instant> baseUpdatedAt;

    //! A copy with \a newValues; the base values keep only the fields of those values.
    AiCommitUpdate withValues(std::vector<collection::FieldValuePtr> newValues) const;
    //! The files of the update's file values whose storage path none of the record's own
    //! file values holds.
    std::vector<files::RemoteFile> addedFiles() const;
    //! "record_uid", "values", "chats", "base_values", "base_updated_at"; the values' units
    //! come from \a environment.
    Json toJson(const collection::CollectionEnvironment& environment) const;
};

//! The value objects of a commit: {"field": uid, "value": the value's backend JSON with
//! \a environment's units}.
Json commitValuesJson(const std::vector<collection::FieldValuePtr>& values,
                      const collection::CollectionEnvironment& environment);
//! The record-chat objects of a commit, in order.
Json commitChatsJson(const std::vector<collection::RecordChat>& chats);

} // namespace pellum::extraction
