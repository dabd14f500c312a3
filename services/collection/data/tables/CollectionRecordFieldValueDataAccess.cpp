/*
 * Reads and replaces the field values of records, turning each row into a FieldValue with the help
 * of the schema field that the lookup finds for it. Reads run directly and fail as a whole when a
 * field is unknown. Replacements first build all their statements, a deletion followed by the
 * inserts, and then hand them to the write queue as one batch. The order inside the batch matters,
 * as the deletion would otherwise remove the new rows.
 */
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"

#include "core/errors/Errors.h"
#include "services/collection/data/tables/RecordQueryParts_p.h"
#include "services/database/data/ChangeSet.h"

#include <QtCore/QHash>

#include <string>
#include <unordered_map>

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
    // A missing lookup function is treated like an unknown field: both end in the error below.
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

Future<std::vector<std::vector<FieldValuePtr>>>
CollectionRecordFieldValueDataAccess::getRecordFieldValuesByRecords(QStringList uids)
{
    // One list per given uid from the start, so a record without values keeps an empty list at its
    // place.
    std::vector<std::vector<FieldValuePtr>> out(static_cast<std::size_t>(uids.size()));
    if (uids.isEmpty())
        co_return out;
    // The uids go as one JSON array, so that a page of any size is one statement with one
    // prepared form; the key's order hands the rows over grouped by record.
    std::unordered_map<std::string, std::size_t> first;
    first.reserve(static_cast<std::size_t>(uids.size()));
    // For the uids a, b, a the map holds a at 0 and b at 1, and repeats holds (2, 0). The rows of
    // a fill list 0, which is copied to place 2 at the end.
    std::vector<std::pair<std::size_t, std::size_t>> repeats; // (place, first place) of a uid given again
    for (qsizetype i = 0; i < uids.size(); ++i) {
        std::string uid = uids[i].toStdString();
        const auto [known, fresh] = first.emplace(std::move(uid), static_cast<std::size_t>(i));
        if (!fresh)
            repeats.emplace_back(static_cast<std::size_t>(i), known->second);
    }
    Future<database::Rows> query = selectNow(
        {selectAllBuilder() + R"( WHERE "entity" IN (SELECT value FROM json_each(?)) ORDER BY "entity" ASC, "field" ASC)",
         {Value(recordquery::jsonArray(uids))}});
    const database::Rows rows = co_await std::move(query);
    if (rows.empty())
        co_return out;
    // The column positions are the same for every row of a read, so they are found once instead of
    // by name for each row.
    const int entityColumn = rows.front().indexOf("entity");
    const int fieldColumn = rows.front().indexOf("field");
    // A read holds a few fields many times over: each is looked up once.
    std::unordered_map<std::string, SchemaFieldPtr> fields;
    std::size_t at = 0;
    // Points into the text held by rows, which stays unchanged until the function ends.
    const std::string* entity = nullptr;
    for (const Row& row : rows) {
        const std::string* rowEntity = row.at(entityColumn).textIf();
        if (!rowEntity)
            throw StateError("A value row without a record");
        // The rows come ordered by entity, so the map is asked only when the record changes; the
        // following rows of that record go to the same list.
        if (!entity || *entity != *rowEntity) {
            const auto found = first.find(*rowEntity);
            if (found == first.end())
                throw StateError("A value row of a record not asked for");
            at = found->second;
            entity = rowEntity;
        }
        const std::string fieldText = row.at(fieldColumn).toText();
        auto field = fields.find(fieldText);
        if (field == fields.end()) {
            const QString fieldUid = QString::fromStdString(fieldText);
            SchemaFieldPtr known = m_lookup ? m_lookup(fieldUid) : nullptr;
            if (!known)
                throw StateError("Field not found: " + fieldText);
            field = fields.emplace(fieldText, std::move(known)).first;
        }
        // The record's uid is passed from the caller's list.
        out[at].push_back(FieldValue::fromDb(row, field->second, uids[static_cast<qsizetype>(at)]));
    }
    // Done after the loop, when the first list of each repeated uid is complete.
    for (const auto& [place, head] : repeats)
        out[place] = out[head];
    co_return out;
}

std::vector<database::Statement> CollectionRecordFieldValueDataAccess::replacementFor(
    const QString& uid, const std::vector<FieldValuePtr>& values) const
{
    std::vector<database::Statement> statements;
    statements.reserve(values.size() + 1);
    // Stands first so that fields missing from the new values vanish too. With no values it is the
    // only statement, and the record ends up empty.
    statements.push_back(sql().deleteWhere({R"("entity" = ?)", {Value(uid)}}));
    // Replace mode lets a field given twice through: the later insert takes the place of the
    // earlier row.
    for (const FieldValuePtr& value : values)
        statements.push_back(sql().insert(value->toDb(m_environment), database::TableSql::InsertMode::Replace));
    return statements;
}

Future<void> CollectionRecordFieldValueDataAccess::replaceForRecord(QString uid, std::vector<FieldValuePtr> values)
{
    // Built before the turn is taken: a value that cannot be written fails with nothing queued.
    std::vector<database::Statement> statements = replacementFor(uid, values);
    return writeQueue().run([this, statements = std::move(statements)]() mutable { return batchNow(std::move(statements)); });
}

Future<void> CollectionRecordFieldValueDataAccess::replaceForNewRecords(QStringList uids,
                                                                        std::vector<FieldValuePtr> values)
{
    // Values given without uids still go on; the deletion then matches nothing.
    if (uids.isEmpty() && values.empty())
        return Future<void>::ready();
    // Built before the turn is taken, as replaceForRecord does; a field given twice for a
    // record keeps its last value.
    QHash<std::pair<QString, QString>, std::size_t> place;
    std::vector<database::Statement> statements;
    statements.reserve(values.size() + 1);
    statements.push_back(
        sql().deleteWhere({R"("entity" IN (SELECT value FROM json_each(?)))", {Value(recordquery::jsonArray(uids))}}));
    for (const FieldValuePtr& value : values) {
        database::Statement insert = sql().insert(value->toDb(m_environment), database::TableSql::InsertMode::Plain);
        const auto at = place.constFind({value->entity(), value->fieldUid()});
        if (at != place.constEnd()) {
            statements[*at] = std::move(insert);
            continue;
        }
        // The size is taken before the append, which makes it the position of the insert about to
        // be added.
        place.insert({value->entity(), value->fieldUid()}, statements.size());
        statements.push_back(std::move(insert));
    }
    return writeQueue().run([this, statements = std::move(statements)]() mutable { return batchNow(std::move(statements)); });
}

} // namespace pellum::collection
