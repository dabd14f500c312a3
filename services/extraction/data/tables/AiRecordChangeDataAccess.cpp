/*
 * Converts AiRecordChange objects to rows of the local table and back, and runs the queries and
 * review updates on that table. Writes pass through companionOf, which lists the columns, then
 * through validation into a ChangeSet. The list queries share changesWhere, which turns its rows
 * back into changes with domainFromDataClass. Declines and their undo skip the companion: they
 * send hand-written UPDATE statements through setChangeStatus and statusSlices, which run in one
 * transaction and gather the affected uids in a shared set.
 */
#include "services/extraction/data/tables/AiRecordChangeDataAccess.h"

#include "core/errors/Errors.h"
#include "services/database/convert/EpochSecondsConverter.h"
#include "services/extraction/data/tables/TableCompanion.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace pellum::extraction {

using database::ChangeSet;
using database::Row;
using database::Statement;
using database::Value;

namespace change_access {

Value optionalText(const std::optional<QString>& text)
{
    return text ? Value(*text) : Value();
}

Value seconds(utils::Instant time)
{
    return Value(database::EpochSecondsConverter::toSql(time));
}

Value optionalSeconds(const std::optional<utils::Instant>& time)
{
    return time ? seconds(*time) : Value();
}

// Reads the column as a count of seconds, so a time that comes back from the table falls on a
// whole second. The value must not be NULL; nullable columns go through optionalInstant, which
// tests for that first.
utils::Instant instantOf(const Value& stored)
{
    return utils::Instant(std::chrono::seconds(stored.toInt()));
}

std::optional<utils::Instant> optionalInstant(const Value& stored)
{
    if (stored.isNull())
        return std::nullopt;
    return instantOf(stored);
}

std::optional<QString> optionalQString(const Value& stored)
{
    if (stored.isNull())
        return std::nullopt;
    return stored.toQString();
}

//! "", "null" and "{}" read as a new empty object; other text must be a JSON object.
std::shared_ptr<const Json> objectOf(const Value& stored)
{
    const std::string text = stored.toText();
    // This test has to come before the parse: empty text is not valid JSON, and "null" parses to a
    // value that is not an object, so both would otherwise end in the FormatError below.
    if (text.empty() || text == "null" || text == "{}")
        return std::make_shared<const Json>(Json::object());
    // With exceptions turned off, malformed text gives a discarded value for which is_object() is
    // false. Broken syntax and valid non-objects such as "[1]" therefore end in the same
    // FormatError.
    Json parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_object())
        throw FormatError("A stored JSON column must hold a JSON object");
    return std::make_shared<const Json>(std::move(parsed));
}

// The name becomes part of the SQL text, so callers pass fixed column names here and bind their
// values as arguments.
std::string columnOf(const char* name)
{
    return database::TableSql::quote("ai_record_changes") + "." + database::TableSql::quote(name);
}

// Passed to validate for inserts and updates alike. Both columns hold JSON text produced by
// dump(), and objectOf parses it again on reading.
const std::set<std::string> kJsonColumns = {"record", "base_values"};

//! Every column of the change, in column order.
TableCompanion companionOf(const AiRecordChange& change)
{
    const AiRecordChange::Make& d = change.data();
    TableCompanion set("AiRecordChangesCompanion", "ai_record_changes");
    // A missing id is set to NULL here rather than left out, because an update has to overwrite
    // the old id. The insert path clears the column again afterwards.
    set.set("id", d.id ? Value(*d.id) : Value());
    set.set("uid", d.uid);
    set.set("organisation", d.organisation);
    set.set("collection", d.collection);
    set.set("run", optionalText(d.run));
    set.set("conversation", optionalText(d.conversation));
    set.set("record_uid", d.recordUid);
    // Missing base values are stored as NULL and an empty object as "{}", so the two stay distinct
    // when the row is read back.
    set.set("base_values", change.baseValues() ? Value(change.baseValues()->dump()) : Value());
    set.set("base_updated_at", optionalSeconds(d.baseUpdatedAt));
    set.set("record", change.record().dump());
    set.set("report", optionalText(d.report));
    set.set("status", statusName(d.status));
    set.set("auto_accepted", d.autoAccepted);
    set.set("error", optionalText(d.error));
    set.set("reviewed_at", optionalSeconds(d.reviewedAt));
    set.set("reviewed_by", optionalText(d.reviewedBy));
    set.set("created_by", optionalText(d.createdBy));
    set.set("updated_by", optionalText(d.updatedBy));
    set.set("created_at", seconds(d.createdAt));
    set.set("updated_at", optionalSeconds(d.updatedAt));
    return set;
}

} // namespace change_access

// The key is uid and not id, since id is NULL while a row is pending push and could not identify
// it then.
AiRecordChangeDataAccess::AiRecordChangeDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "ai_record_changes", "uid")
{
}

// changesWhere takes the first entry of this list for its ORDER BY, so the list must not become
// empty.
std::vector<std::string> AiRecordChangeDataAccess::defaultOrdering() const
{
    return {change_access::columnOf("created_at") + " DESC"};
}

AiRecordChange AiRecordChangeDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    AiRecordChange::Make m;
    if (!row.at("id").isNull())
        m.id = row.at("id").toInt();
    m.uid = row.at("uid").toQString();
    m.organisation = row.at("organisation").toQString();
    m.collection = row.at("collection").toQString();
    m.run = change_access::optionalQString(row.at("run"));
    m.conversation = change_access::optionalQString(row.at("conversation"));
    m.recordUid = row.at("record_uid").toQString();
    // The NULL test keeps a change without base values apart from one with an empty object;
    // objectOf would give an object even for empty text.
    if (!row.at("base_values").isNull())
        m.baseValues = change_access::objectOf(row.at("base_values"));
    m.baseUpdatedAt = change_access::optionalInstant(row.at("base_updated_at"));
    // No NULL test here, unlike base_values: a change has a record object in any case, if need be
    // an empty one.
    m.record = change_access::objectOf(row.at("record"));
    m.report = change_access::optionalQString(row.at("report"));
    m.status = aiRecordChangeStatusFromValue(row.at("status").toQString());
    m.autoAccepted = row.at("auto_accepted").toInt() != 0;
    m.error = change_access::optionalQString(row.at("error"));
    m.reviewedAt = change_access::optionalInstant(row.at("reviewed_at"));
    m.reviewedBy = change_access::optionalQString(row.at("reviewed_by"));
    m.createdBy = change_access::optionalQString(row.at("created_by"));
    m.updatedBy = change_access::optionalQString(row.at("updated_by"));
    m.createdAt = change_access::instantOf(row.at("created_at"));
    m.updatedAt = change_access::optionalInstant(row.at("updated_at"));
    return AiRecordChange(std::move(m));
}

ChangeSet AiRecordChangeDataAccess::domainToInsertCompanion(const AiRecordChange& change) const
{
    TableCompanion companion = change_access::companionOf(change);
    // A change without an id leaves the column to its NULL.
    if (!change.id())
        companion.clear("id");
    companion.validate(true, change_access::kJsonColumns);
    return companion.toChangeSet();
}

ChangeSet AiRecordChangeDataAccess::domainToUpdateCompanion(const AiRecordChange& change) const
{
    // Every column, the id included: an update from a change without one makes the row
    // pending push.
    const TableCompanion companion = change_access::companionOf(change);
    companion.validate(false, change_access::kJsonColumns);
    return companion.toChangeSet();
}

// Appends the condition to the table's select. The question marks in its text must match its args
// in number and order, as nothing here checks them.
Future<std::vector<AiRecordChange>> AiRecordChangeDataAccess::changesWhere(Statement condition, bool ordered)
{
    std::string sql = selectBuilder() + " WHERE " + condition.sql;
    if (ordered)
        sql += " ORDER BY " + defaultOrdering().front();
    Future<database::Rows> query = selectNow(Statement{std::move(sql), std::move(condition.args)});
    const database::Rows rows = co_await query;
    std::vector<AiRecordChange> out;
    out.reserve(rows.size());
    // A row that fails to convert, for instance because its JSON is not an object, throws out of
    // this loop, so the caller gets an error and not a shortened list.
    for (const Row& row : rows)
        out.push_back(domainFromDataClass(row, {}));
    co_return out;
}

Future<std::vector<AiRecordChange>> AiRecordChangeDataAccess::getByOrganisation(QString organisation)
{
    return changesWhere({change_access::columnOf("organisation") + " = ?", {Value(organisation)}}, true);
}

Future<std::vector<AiRecordChange>> AiRecordChangeDataAccess::getPendingPush(QString organisation)
{
    // The test must be IS NULL, because in SQL a comparison with "= NULL" matches no row.
    return changesWhere({change_access::columnOf("organisation") + " = ? AND " + change_access::columnOf("id") + " IS NULL",
                         {Value(organisation)}},
                        false);
}

Future<std::vector<AiRecordChange>> AiRecordChangeDataAccess::getDeclinedChanges(QString organisation)
{
    // statusName also supplies the text that companionOf stores, so both sides of the comparison
    // agree. declineChanges writes the literal 'rejected', which must stay the same as that name
    // for its rows to be found here.
    return changesWhere({change_access::columnOf("organisation") + " = ? AND " + change_access::columnOf("status") + " = ?",
                         {Value(organisation), Value(statusName(AiRecordChangeStatus::rejected))}},
                        false);
}

Future<std::optional<utils::Instant>> AiRecordChangeDataAccess::lastUpdatedTimestamp()
{
    // MAX skips NULLs, and over an empty table it still gives one row, with both columns NULL.
    // That case therefore ends as none through optionalInstant, not through the check for empty
    // rows.
    Future<database::Rows> query =
        selectNow({"SELECT MAX(created_at) AS created, MAX(updated_at) AS updated FROM ai_record_changes", {}});
    const database::Rows rows = co_await query;
    std::optional<utils::Instant> latest;
    if (rows.empty())
        co_return latest;
    for (const char* column : {"created", "updated"}) {
        const std::optional<utils::Instant> time = change_access::optionalInstant(rows.front().at(column));
        // Keeps the later of the two times and passes over a NULL one. With created at 100 and
        // updated at 140 the answer is 140; with updated NULL it is 100.
        if (time && (!latest || *time > *latest))
            latest = time;
    }
    co_return latest;
}

Future<QSet<QString>> AiRecordChangeDataAccess::declineChanges(QSet<QString> uids, utils::Instant reviewedAt,
                                                               QString reviewer)
{
    QStringList list(uids.begin(), uids.end());
    // One order for the slices, so that a test or a log reads the same statements.
    list.sort();
    // The leading values fill the two question marks of the SET clause, so the time must come
    // before the reviewer. The status condition leaves changes in other states untouched, and
    // their uids are missing from the answer.
    return setChangeStatus(std::move(list), "status = 'rejected', error = NULL, reviewed_at = ?, reviewed_by = ?",
                           "status IN ('pending', 'failed')", {change_access::seconds(reviewedAt), Value(reviewer)});
}

Future<QSet<QString>> AiRecordChangeDataAccess::undoDeclineChanges(QStringList uids)
{
    // A change that had failed before it was declined also comes back as pending: the decline
    // cleared its error and did not keep its earlier status.
    return setChangeStatus(std::move(uids), "status = 'pending', reviewed_at = NULL, reviewed_by = NULL",
                           "status = 'rejected'");
}

Future<QSet<QString>> AiRecordChangeDataAccess::setChangeStatus(QStringList uids, std::string setClause,
                                                                std::string condition,
                                                                std::vector<Value> leading)
{
    // A repeated uid would only take up places in the slices; the answer is a set and would not
    // change.
    uids.removeDuplicates();
    // Shared so that the slices can fill the set inside the transaction while this coroutine keeps
    // hold of it. It is read only once the transaction has been awaited.
    auto changed = std::make_shared<QSet<QString>>();
    // Nothing to change means no transaction is opened.
    if (uids.isEmpty())
        co_return *changed;
    Future<void> written = transaction(
        [this, uids, setClause, condition, leading, changed](database::TableDataAccess<AiRecordChange>&) {
            return statusSlices(uids, setClause, condition, leading, changed);
        });
    co_await written;
    co_return *changed;
}

// Works through the list in steps of kStatusSlice, which bounds the number of bound values in a
// statement. For 450 uids the slices start at 0, 200 and 400 and hold 200, 200 and 50; a decline
// adds its two leading values, giving 202, 202 and 52 arguments.
Future<void> AiRecordChangeDataAccess::statusSlices(QStringList uids, std::string setClause, std::string condition,
                                                    std::vector<Value> leading, std::shared_ptr<QSet<QString>> changed)
{
    for (qsizetype start = 0; start < uids.size(); start += kStatusSlice) {
        const QStringList slice = uids.mid(start, kStatusSlice);
        std::string marks;
        // Each statement starts afresh from the leading values, since the marks of the SET clause
        // come before those of the uid list. Three uids give the marks "?,?,?".
        std::vector<Value> args = leading;
        for (const QString& uid : slice) {
            marks += marks.empty() ? "?" : ",?";
            args.emplace_back(uid);
        }
        // RETURNING lists only the rows that met the condition, which is how the callers learn
        // what really changed. Unknown uids and those in another status simply do not appear.
        Statement statement{"UPDATE ai_record_changes SET " + setClause + " WHERE uid IN (" + marks + ") AND "
                                + condition + " RETURNING uid",
                            std::move(args)};
        // Each statement is awaited before the next slice begins, so the slices run one after
        // another.
        Future<database::Rows> rows = customWriteReturning(std::move(statement));
        for (const Row& row : co_await rows)
            changed->insert(row.at("uid").toQString());
    }
}

} // namespace pellum::extraction
