#pragma once

#include "core/async/Future.h"
#include "services/collection/export/RecordExport.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::collection {

class FileSchemaField;

//! \brief What the pages of a collection's settings panel need beyond the open
//! collection's scope and the list's deletion and autopilot ports: the collection's saves,
//! the autopilot agent and the error bar. An unset port does nothing or answers none; the
//! pages save nothing without `editCollection`.
struct CollectionSettingsPorts
{
    //! Applies \a changes (only what a page changed: its name, description, prefix, primary
    //! field, share format or media policy) to the collection \a uid as it is stored when
    //! the save's turn comes, stores and pushes it, and answers the stored collection.
    std::function<Future<Collection>(QString uid, Collection::Changes changes)> editCollection;
    //! Numbers the stored fields of the collection \a uid in the order of \a fieldUids and
    //! stores the moved ones in one write and one push.
    std::function<Future<Collection>(QString uid, QStringList fieldUids)> reorderFields;
    //! Whether the extraction service holds a current autopilot agent, and whether that
    //! agent is enabled (no without one).
    std::function<bool()> hasAutopilotAgent;
    std::function<bool()> autopilotEnabled;
    //! Asks the autopilot screen to scroll to the card of a collection when it next shows.
    std::function<void(QString collectionUid)> scrollAutopilotTo;
    //! The error message bar.
    std::function<void(QString text)> showError;
    std::function<void(QString text)> showWarning;
    std::function<void(QString text)> showSuccess;
    std::function<void(QString text)> showInfo;

    // The field configuration page.
    //! Store a new field, a changed one, or delete one, each pushed.
    std::function<Future<SchemaFieldPtr>(SchemaFieldPtr field)> createField;
    std::function<Future<SchemaFieldPtr>(SchemaFieldPtr field)> updateField;
    std::function<Future<void>(QString uid)> deleteField;
    //! The records of \a collection, within the signed-in user's review scope, whose files
    //! of the field would not fit \a field; none without the port.
    std::function<Future<QSet<QString>>(QString collection, std::shared_ptr<const FileSchemaField> field)>
        holdingMisfitFiles;
    //! Cuts the files of \a records that do not fit \a field.
    std::function<Future<void>(std::shared_ptr<const FileSchemaField> field, QSet<QString> records)> trimFiles;
    //! Adds fields of \a collection to the stored fill offer: \a blank ones to fill, and
    //! option fields whose options changed.
    std::function<Future<void>(QString collection, QStringList blank, QStringList optionsChanged)> addFillFields;
    //! How many records of \a collection still need a value of the field \a fieldUid from
    //! chats.
    std::function<Future<int>(Collection collection, QString fieldUid)> pendingFill;
    //! Starts the assistant's refill of that field: whether a fill began or queued;
    //! raises extraction::ExtractionStartException when no start can be made.
    std::function<Future<bool>(Collection collection, QString fieldUid)> startFill;

    // The export page.
    //! Writes the export file of the records (the export engine over the app database);
    //! the export page fails its exports without it.
    std::function<Future<recordexport::RecordExportResult>(recordexport::RecordExportRequest request)> exportRecords;
    //! Offers the file at \a path in the save dialog under \a suggestedName, copying it
    //! by stream; true when the user saved it.
    std::function<Future<bool>(QString path, QString suggestedName)> saveFile;
    //! The stored file that shares the export at \a path to a chat, as the share sheet
    //! takes it: a collection export of \a collectionUid in \a organisation whose MIME
    //! type is the format's, with the export as its local copy.
    std::function<Future<QVariantMap>(QString path, recordexport::RecordExportFormat format, QString collectionUid,
                                      QString organisation)>
        exportShareFile;
};

} // namespace pellum::collection
