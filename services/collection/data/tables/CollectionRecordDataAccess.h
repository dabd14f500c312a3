#pragma once

#include "services/collection/data/enums/ReviewScope.h"
#include "services/collection/models/Record.h"
#include "services/database/data/TableDataAccess.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pellum::collection {

class CollectionRecordFieldValueDataAccess;

//! \brief The local table "collection_records": rows to the domain Record (with its
//! values) and back, and the revision bookkeeping of local edits.
//!
//! A row with a NULL `id` holds a local change the backend has not confirmed;
//! `dirty_fields` says what changed (NULL: the whole record; a sorted list of field uids
//! and the markers "__reference" and "__chats"); `local_rev` rises with every local
//! change and every pulled copy written over the row. `reviewed`, `pending_review`,
//! `local_rev` and `dirty_fields` are written by inserts and by the operations here,
//! never by the generic update. An operation that checks the row and then writes it
//! holds one write turn and one transaction for both.
class CollectionRecordDataAccess : public database::TableDataAccess<Record>
{
public:
    CollectionRecordDataAccess(database::ConnectionProvider connection, CollectionRecordFieldValueDataAccess& values);

    CollectionRecordFieldValueDataAccess& values() const { return m_values; }

    //! NULL for NULL, else the elements sorted ascending by plain text comparison.
    static std::optional<QStringList> sortedFields(const std::optional<QSet<QString>>& fields);
    //! The records of \a rows (whole rows of collection_records), values read for all of
    //! them at once, in row order.
    Future<std::vector<Record>> records(database::Rows rows) const;

    //! Records a local change of the row: `local_rev` + 1 and the new dirty set (NULL
    //! given or already whole: NULL; a confirmed row: \a dirty; else the union). Nothing
    //! for a uid without a row.
    Future<void> markDirty(QString uid, std::optional<QSet<QString>> dirty);
    //! Writes \a value (replacing the row of its field) only while the row still has
    //! \a localRev; true when written.
    Future<bool> writeValueAtRev(QString uid, int localRev, FieldValuePtr value);
    //! Writes the backend's copy over a pushed row that still has \a localRev: its
    //! content and values, `dirty_fields` NULL; `reviewed` taken only when no decision
    //! waits; a waiting "accept" cleared when the copy is reviewed; `local_rev` kept.
    //! False, writing nothing, when the row is gone or has changed since; ArgumentError
    //! when \a backend is a copy of another record.
    Future<bool> markPushed(QString uid, int localRev, Record backend);
    //! Sets `seq_no` where the row has none yet; an existing number is kept.
    Future<void> learnSeqNo(QString uid, std::int64_t seqNo);
    //! Writes a pulled copy's content and `reviewed` over the row, `dirty_fields` NULL
    //! when \a clean, then raises `local_rev`. The values are the caller's to replace.
    Future<void> applyServerRow(Record record, bool clean);
    //! `local_rev` + 1, inside the caller's write turn and transaction when it holds one.
    Future<void> bumpRev(QString uid);
    //! The records of the workspace that wait for a push (NULL `id`, no decision or
    //! "accept"), deleted ones included, oldest first, ties in insertion order.
    Future<std::vector<Record>> getPendingPush(QString organisation);
    //! The records matching \a condition that are not deleted and that \a scope shows,
    //! oldest first, ties in insertion order. The workspace is the condition's to limit.
    Future<std::vector<Record>> liveWhere(database::Statement condition, ReviewScope scope);

protected:
    Future<AdditionalData> additionalData(const database::Row& row) const override;
    Record domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const Record& record) const override;
    //! The content columns only: never `reviewed`, `pending_review`, `local_rev` or
    //! `dirty_fields`.
    database::ChangeSet domainToUpdateCompanion(const Record& record) const override;
    database::Value extractPrimaryKey(const Record& record) const override { return record.uid(); }

private:
    Record recordFromRow(const database::Row& row, std::vector<FieldValuePtr> values) const;
    //! Runs \a body in one write turn and one transaction and answers its result.
    Future<bool> guarded(std::function<Future<bool>()> body);
    Future<void> guardedVoid(std::function<Future<void>()> body);
    Future<std::optional<database::Row>> revisionState(QString uid) const;

    Future<void> markDirtyNow(QString uid, std::optional<QSet<QString>> dirty);
    Future<bool> writeValueAtRevNow(QString uid, int localRev, FieldValuePtr value);
    Future<bool> markPushedNow(QString uid, int localRev, Record backend);
    Future<void> applyServerRowNow(Record record, bool clean);

    CollectionRecordFieldValueDataAccess& m_values;
};

} // namespace pellum::collection
