#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"

#include <optional>

namespace pellum::extraction {

enum class DraftedRecordKind { create, edit };

//! \brief Why classification dropped a draft: its collection no longer exists, the
//! record it changes no longer exists (or is another user's unreviewed draft), or that
//! record is an unreviewed draft without a sequence number yet, so the change waits.
enum class DraftDropReason { collectionGone, targetGone, notSavedYet };

//! \brief A draft that passed classification and is to be committed.
struct ExtractionDraftedRecord
{
    //! For a create the new record; for an edit a record holding what the model proposed.
    collection::Record record;
    collection::Collection collection;
    DraftedRecordKind kind = DraftedRecordKind::create;
    //! For an edit, the existing record as classification read it.
    std::optional<collection::Record> target;
};

} // namespace pellum::extraction
