#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {
class FileSchemaField;
}

namespace pellum::extraction {
class ExtractionRefillTarget;
struct ExtractionFillStart;
}

namespace pellum::dorvik::varnel {

//! \brief What the collection edits reach of the collection service and the fills. Counts
//! are within what the signed-in user sees (reviewed records and their own drafts).
struct VarnelCollectionPorts
{
    //! The workspace's collections in the service's order. Unset: none, and
    //! update_collection and inspect_collection are not offered.
    std::function<std::vector<collection::Collection>()> types;
    //! Per field uid, the records of the collection holding a value in it.
    std::function<Future<std::map<QString, int>>(const QString& collectionUid, const QStringList& fieldUids)> countHolding;
    std::function<Future<int>(const QString& collectionUid, const QString& fieldUid, const QString& optionUid)>
        countHoldingOption;
    std::function<Future<int>(const QString& collectionUid)> countEntities;
    //! The records whose files no longer fit \a field's new settings.
    std::function<Future<QSet<QString>>(const QString& collectionUid, std::shared_ptr<const collection::FileSchemaField> field)>
        holdingMisfitFiles;
    //! Writes the new schema to the backend and the local store. Raises
    //! collection::SchemaSavedRemotelyError when only the local write failed.
    std::function<Future<collection::Collection>(collection::Collection collection, std::vector<collection::SchemaFieldPtr> added,
                                                 QStringList removed, std::vector<collection::SchemaFieldPtr> changed)>
        updateCollectionSchema;
    //! Reads the collection again from the backend into the local store.
    std::function<Future<void>(const QString& collectionUid)> refreshCollection;
    std::function<Future<void>(std::shared_ptr<const collection::FileSchemaField> field, QSet<QString> recordUids)> trimFiles;
    //! The records a refill of \a target would go through. Unset: none.
    std::function<Future<int>(const extraction::ExtractionRefillTarget& target)> refillPending;
    //! Starts a refill of \a target for the conversation \a conversationId and answers the
    //! text for the model. Unset: nothing is filled.
    std::function<Future<std::string>(const extraction::ExtractionRefillTarget& target, const QString& conversationId)>
        fillRecords;
    //! The refill target of the collection \a collectionUid for its \a blank fields and
    //! fields whose options changed (\a optionsChanged): their empty values and the options
    //! records hold that the fields no longer have; none when the collection is not
    //! loaded. Unset, or `startRefill` unset: fill_records is not offered.
    std::function<Future<std::optional<extraction::ExtractionRefillTarget>>(
        const QString& collectionUid, const QStringList& blank, const QStringList& optionsChanged)>
        refillTarget;
    //! Starts a refill of \a target for the conversation \a conversationId: what the fill
    //! queue answered. Raises extraction::ExtractionStartException when the server cannot
    //! be reached.
    std::function<Future<extraction::ExtractionFillStart>(const extraction::ExtractionRefillTarget& target,
                                                          const QString& conversationId,
                                                          const std::optional<QString>& instructions)>
        startRefill;
    //! Adds new fields and fields whose options changed to the fill offer. Unset: nothing.
    std::function<Future<void>(const QString& collectionUid, const QStringList& blank, const QStringList& optionsChanged)>
        addFillFields;
    //! The signed-in user's member uid, none without one.
    std::function<std::optional<QString>()> me;
};

} // namespace pellum::dorvik::varnel
