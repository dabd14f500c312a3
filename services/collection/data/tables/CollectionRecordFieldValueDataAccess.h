#pragma once

#include "services/collection/models/FieldValue.h"
#include "services/collection/models/Record.h"
#include "services/database/data/TableDataAccess.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace pellum::collection {

//! \brief The local table "collection_record_field_values": one row per record and
//! schema field, keyed by (`entity`, `field`); the columns a value fills depend on the
//! kind of its field.
//!
//! The field of each row comes from the lookup given at construction, and the units a
//! number keeps from the environment given with it. The generic operations by primary key
//! address `entity` alone; the values of one record are read and replaced by the record's
//! uid.
class CollectionRecordFieldValueDataAccess : public database::TableDataAccess<FieldValuePtr>
{
public:
    //! \a environment outlives the data access (its owner holds both).
    CollectionRecordFieldValueDataAccess(database::ConnectionProvider connection, Record::FieldLookup lookup,
                                         const CollectionEnvironment& environment);

    //! What the rows are written with.
    const CollectionEnvironment& environment() const { return m_environment; }

    //! The values of record \a uid ordered by field uid; empty for a record without any.
    //! Fails with the lookup's error for a field it does not know.
    Future<std::vector<FieldValuePtr>> getRecordFieldValuesByRecord(QString uid);
    //! The values of each record of \a uids in one statement: one list per uid, in the
    //! order of \a uids, each as getRecordFieldValuesByRecord() gives it.
    Future<std::vector<std::vector<FieldValuePtr>>> getRecordFieldValuesByRecords(QStringList uids);
    //! In one write turn and one batch: deletes every value row of record \a uid, then
    //! inserts \a values, each replacing any row on its key. The batch reaches the worker
    //! whole, so a read queued meanwhile sees the old values or the new, never none.
    Future<void> replaceForRecord(QString uid, std::vector<FieldValuePtr> values);
    //! The statements of replaceForRecord in their order: the deletion, then one insert
    //! per value. Throws as a value's conversion does.
    std::vector<database::Statement> replacementFor(const QString& uid, const std::vector<FieldValuePtr>& values) const;
    //! replaceForRecord for many records new to this device at once, in one write turn and
    //! one transaction: deletes every value row of \a uids in one statement, then inserts
    //! \a values (of those records) with plain inserts; of two values of one field of a
    //! record the later is kept. A plain insert costs about half an insert that may
    //! replace, and the deletion leaves nothing for one to replace.
    Future<void> replaceForNewRecords(QStringList uids, std::vector<FieldValuePtr> values);

protected:
    FieldValuePtr domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const FieldValuePtr& value) const override;
    database::ChangeSet domainToUpdateCompanion(const FieldValuePtr& value) const override;
    database::Value extractPrimaryKey(const FieldValuePtr& value) const override { return value->entity(); }

private:
    Record::FieldLookup m_lookup;
    const CollectionEnvironment& m_environment;
};

} // namespace pellum::collection
