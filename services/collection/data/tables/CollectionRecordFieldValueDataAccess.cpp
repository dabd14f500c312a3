#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"

#include "core/errors/Errors.h"
#include "services/database/data/ChangeSet.h"

namespace pellum::collection {

using database::ChangeSet;
using database::Row;
using database::Value;

CollectionRecordFieldValueDataAccess::CollectionRecordFieldValueDataAccess(database::ConnectionProvider connection,
                                                                           Record::FieldLookup lookup,
                                                                           const CollectionEnvironment& environment)
    : TableDataAccess(std::move(connection), "collection_record_field_values", "entity"), m_lookup(std::move(lookup)),
      m_environment(environment)
{
}

FieldValuePtr CollectionRecordFieldValueDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    const QString fieldUid = row.at("field").toQString();
    SchemaFieldPtr field = m_lookup ? m_lookup(fieldUid) : nullptr;
    if (!field)
        throw StateError("Field not found: " + fieldUid.toStdString());
    return FieldValue::fromDb(row, field);
}

ChangeSet CollectionRecordFieldValueDataAccess::domainToInsertCompanion(const FieldValuePtr& value) const
{
    return value->toDb(m_environment);
}

ChangeSet CollectionRecordFieldValueDataAccess::domainToUpdateCompanion(const FieldValuePtr& value) const
{
    return value->toDb(m_environment);
}

Future<std::vector<FieldValuePtr>> CollectionRecordFieldValueDataAccess::getRecordFieldValuesByRecord(QString uid)
{
    Future<database::Rows> query =
        selectNow({selectAllBuilder() + R"( WHERE "entity" = ? ORDER BY "field" ASC)", {Value(uid)}});
    const database::Rows rows = co_await query;
    std::vector<FieldValuePtr> values;
    values.reserve(rows.size());
    for (const Row& row : rows)
        values.push_back(domainFromDataClass(row, {}));
    co_return values;
}

Future<void> CollectionRecordFieldValueDataAccess::replaceForRecord(QString uid, std::vector<FieldValuePtr> values)
{
    // Built before the turn is taken: a value that cannot be written fails with nothing queued.
    std::vector<database::Statement> inserts;
    inserts.reserve(values.size());
    for (const FieldValuePtr& value : values)
        inserts.push_back(sql().insert(value->toDb(m_environment), database::TableSql::InsertMode::Replace));
    database::Statement removal = sql().deleteWhere({R"("entity" = ?)", {Value(uid)}});
    return writeQueue().run([this, removal = std::move(removal), inserts = std::move(inserts)]() {
        return inSavepoint([this, removal, inserts]() { return deleteThenInsert(removal, inserts); });
    });
}

Future<void> CollectionRecordFieldValueDataAccess::deleteThenInsert(database::Statement removal,
                                                                    std::vector<database::Statement> inserts) const
{
    Future<database::ExecResult> removed = executeNow(std::move(removal));
    co_await removed;
    if (!inserts.empty()) {
        Future<void> inserted = batchNow(std::move(inserts));
        co_await inserted;
    }
}

} // namespace pellum::collection
