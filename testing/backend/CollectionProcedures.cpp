/*
 * Serves record sync over SQLite: a client pushes one record with its field values, pages through
 * changed records, decides on drafts and creates collections in bulk. addCollectionProcedures
 * hands these operations to the registry. They check sign-in first and then their parameters, and
 * those that write hold one transaction, so an error or early return before the commit leaves the
 * tables as they were. Updates and decisions stamp modified_at from changeTime, and paging sorts
 * and resumes by that same column. Pushes and pages build their JSON as text, while decisions and
 * bulk creation return json values, so numbers are turned into text by two different routes.
 */
#include "testing/backend/CollectionProcedures.h"

#include "testing/backend/AccessRules.h"
#include "testing/backend/CollectionRules.h"
#include "testing/backend/Procedures.h"
#include "testing/backend/RecordRows.h"
#include "testing/backend/RestEngine.h"
#include "testing/backend/StatementCache.h"
#include "testing/backend/TimeText.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

namespace pellum::backend {

using nlohmann::json;

namespace collection_procedures {

using namespace record_rows;

// Counted after duplicates are dropped, so 201 entries with one repeat still pass.
constexpr std::size_t kMostDecisionUids = 200;
// Used when p_limit is absent or null; an explicit p_limit may be larger.
constexpr std::int64_t kDefaultPageSize = 500;


const TableInfo& collectionsTable()
{
    return *BackendSchema::instance().table("public", "collections");
}

// Called before any parameter is looked at, so a caller without a sign-in gets 401 even when the
// parameters are malformed too.
void needSignIn(const ProcedureContext& c)
{
    if (!c.caller.signedIn())
        throw HttpError(401, "42501", "permission denied: sign-in required");
}

[[noreturn]] void badParameter(const std::string& what)
{
    throw HttpError(400, "22023", what);
}

//! The text at \a key of \a object, in place.
const std::string& requiredText(const json& object, const char* key, const std::string& where)
{
    // The result refers into the caller's JSON and holds only while that JSON lives unchanged;
    // checkedValues relies on this.
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        badParameter(where + "." + key + " must be a text");
    return found->get_ref<const std::string&>();
}

//! Null, absent or a timestamp, in the stored form.
std::optional<std::string> optionalTime(const json& object, const char* key, const std::string& where)
{
    // Absent and null look the same to the caller, so a push that sends "deleted_on": null does
    // not restore a deleted record.
    if (!object.contains(key) || object[key].is_null())
        return std::nullopt;
    // Text that canonical cannot read falls through to the same error as a value of another type.
    if (object[key].is_string())
        if (auto canonical = timetext::canonical(object[key].get<std::string>()))
            return canonical;
    throw HttpError(400, "22007", "invalid input syntax for type timestamp with time zone: " + where + "." + key);
}


//! What the decisions and the push need of a stored record, past every access rule.
struct StoredRecord
{
    std::string organisation;
    std::string collection;
    std::string createdBy;
    // False marks a draft, which only its creator sees until it is accepted.
    bool reviewed = true;
    bool deleted = false;

    bool visibleTo(SQLite::Database& db, const Caller& caller) const
    {
        // Both parts must hold: a creator who is no longer a member loses sight of even their own
        // draft, and a fellow member sees the record only once it is reviewed.
        return access::isMember(db, organisation, caller) && (reviewed || createdBy == caller.userId);
    }
};

std::optional<StoredRecord> storedRecord(SQLite::Database& db, const std::string& uid)
{
    // Deleted rows are returned as well, flagged, because callers answer "deleted" differently
    // from a uid that was never stored.
    const auto q = prepared(db, R"(SELECT "organisation", "collection", "created_by", "reviewed", "deleted_on"
                                   FROM "collection_records" WHERE "uid" = ?)");
    q->bind(1, uid);
    if (!q->executeStep())
        return std::nullopt;
    // Filled by position, so the order of the columns in the SELECT and of the fields in the
    // struct must stay in step. A NULL creator becomes empty text.
    return StoredRecord{q->getColumn(0).getString(), q->getColumn(1).getString(),
                        q->getColumn(2).isNull() ? std::string() : q->getColumn(2).getString(),
                        q->getColumn(3).getInt() != 0, !q->getColumn(4).isNull()};
}


void writeDeletionEvent(ProcedureContext& c, const std::string& uid, const std::string& organisation)
{
    c.rest.recordDeletion(recordsTable(), uid, organisation);
}


//! The values of a push, checked; read in place, never copied.
const json& checkedValues(const json& params)
{
    // Static because the function returns a reference: a push without values needs an empty list
    // that outlives the call.
    static const json s_none = json::array();
    const auto found = params.find("p_values");
    if (found == params.end() || found->is_null())
        return s_none;
    const json& values = *found;
    if (!values.is_array())
        badParameter("p_values must be a list");
    // The views point at the strings inside params, which works because requiredText returns a
    // reference; a copied field name would leave them dangling on the next turn of the loop.
    std::set<std::string_view> seen;
    for (const auto& entry : values) {
        if (!entry.is_object())
            badParameter("p_values holds {field, value} objects");
        const std::string& field = requiredText(entry, "field", "p_values[]");
        const auto value = entry.find("value");
        // A missing "value" is refused rather than read as null, so leaving it out by mistake
        // cannot pass for an explicit null.
        if (value == entry.end() || !(value->is_object() || value->is_null()))
            badParameter("p_values[].value must be an object or null");
        if (!seen.insert(field).second)
            badParameter("p_values names the field " + field + " twice");
    }
    return values;
}

json pushAnswer(const std::string& uid, const char* outcome, json record)
{
    return {{"uid", uid}, {"outcome", outcome}, {"record", std::move(record)}};
}

//! pushAnswer as JSON text, \a record already written ("null" for none).
std::string pushAnswerText(const std::string& uid, const char* outcome, const std::string& record = "null")
{
    // The uid goes through dump for quoting and escaping, and the replace handler keeps invalid
    // UTF-8 from throwing. The outcome and record are pasted in as they are, so the outcome must
    // be a plain word and the record valid JSON. For uid a"b and "gone" the text is
    // {"uid":"a\"b","outcome":"gone","record":null}.
    return R"({"uid":)" + json(uid).dump(-1, ' ', false, json::error_handler_t::replace) + R"(,"outcome":")" + outcome
           + R"(","record":)" + record + "}";
}

std::string recordsPush(ProcedureContext& c, const json& params, const RecordNumbering& numbering)
{
    needSignIn(c);
    if (!params.contains("p_record") || !params["p_record"].is_object())
        badParameter("p_record must be an object");
    const json& record = params["p_record"];
    const std::string uid = requiredText(record, "uid", "p_record");
    const std::string organisation = requiredText(record, "organisation", "p_record");
    const std::string collection = requiredText(record, "collection", "p_record");
    const std::optional<std::string> deletedOn = optionalTime(record, "deleted_on", "p_record");
    const json& values = checkedValues(params);
    // Only a literal true counts. The type is tested first because reading null or a text as bool
    // would throw.
    const bool expectExists = params.value("p_expect_exists", json(false)).is_boolean()
        && params.value("p_expect_exists", false);
    for (const char* key : {"reference", "run", "conversation"})
        if (record.contains(key) && !record[key].is_null() && !record[key].is_string())
            badParameter(std::string("p_record.") + key + " must be a text or null");
    if (record.contains("chats") && !record["chats"].is_null() && !record["chats"].is_array())
        badParameter("p_record.chats must be a list");
    // An explicit null is refused here too; the insert below reads this key as bool, which would
    // throw on null.
    if (record.contains("reviewed") && !record["reviewed"].is_boolean())
        badParameter("p_record.reviewed must be a boolean");
    // This tests the workspace the request names; for a stored record, the workspace on the row is
    // compared with it further down.
    if (!access::isMember(c.db, organisation, c.caller))
        throw HttpError(403, "42501", "permission denied for the workspace of this record");

    // Opened before the lookup so that the decision to insert or update and the write itself
    // belong together. The early returns below skip the commit, and the destructor then rolls
    // back.
    SQLite::Transaction transaction(c.db);
    const auto stored = storedRecord(c.db, uid);
    // One time serves the whole push, so the record row and its values carry the same stamp.
    const std::string now = changeTime(c.db, organisation);
    std::string answer;
    if (!stored) {
        // A row the device expects that the backend lacks (its collection went, or it was
        // never here) is gone; a new row that is already deleted is not worth storing.
        if (expectExists)
            return pushAnswerText(uid, "gone");
        if (deletedOn)
            return pushAnswerText(uid, "deleted");
        if (!collectionOf(c.db, collection, organisation))
            throw HttpError(409, "23503", "collection " + collection + " is not a collection of this workspace");
        // The creator is whoever pushes the record first, never what the request says.
        answer = pushAnswerText(
            uid, "inserted",
            insertRecordText(c.db,
                             {uid, organisation, collection, record.value("reference", json()), record.value("run", json()),
                              record.value("conversation", json()), record.value("chats", json()),
                              record.value("reviewed", true), c.caller.userId},
                             values, numbering.floor, now, numbering.asText));
    } else {
        // Membership was proved only for the workspace in the request, so the row must belong to
        // that same workspace. Another member's draft is refused here as well.
        if (stored->organisation != organisation || !stored->visibleTo(c.db, c.caller))
            throw HttpError(403, "42501", "permission denied for record " + uid);
        if (stored->collection != collection)
            badParameter("record " + uid + " belongs to another collection");
        // Repeating a deletion succeeds and answers the stored row, so a client can retry it; any
        // other change to a deleted record is a conflict.
        if (stored->deleted) {
            if (deletedOn)
                return pushAnswerText(uid, "deleted", recordRowText(c.db, uid, numbering.asText));
            throw HttpError(409, "P0001", "record " + uid + " is deleted", {}, "record_deleted");
        }
        // Only what was sent changes: reference and chats when present, the values listed.
        std::string sets = R"("updated_at" = ?, "updated_by" = ?, "modified_at" = ?)";
        // Entries must follow the order of the placeholders in sets, with the uid last. A push
        // with a reference and a deletion binds six: now, user, now, reference, deleted_on, uid. A
        // "reviewed" sent for a stored record is not written; decide is what changes it.
        std::vector<std::optional<std::string>> binds{now, c.caller.userId, now};
        for (const char* key : {"reference", "run", "conversation"}) {
            if (!record.contains(key))
                continue;
            sets += std::string(", ") + quoteIdentifier(key) + " = ?";
            // A key sent as null becomes an SQL NULL and clears the column, whereas an absent key
            // was skipped above and keeps its stored value.
            binds.push_back(record[key].is_string() ? std::optional(record[key].get<std::string>()) : std::nullopt);
        }
        if (record.contains("chats")) {
            sets += R"(, "chats" = ?)";
            // Null empties the list instead of storing NULL.
            binds.emplace_back(record["chats"].is_array() ? record["chats"].dump() : std::string("[]"));
        }
        if (deletedOn) {
            sets += R"(, "deleted_on" = ?)";
            binds.emplace_back(*deletedOn);
        }
        SQLite::Statement update(c.db, R"(UPDATE "collection_records" SET )" + sets + R"( WHERE "uid" = ?)");
        binds.emplace_back(uid);
        for (std::size_t i = 0; i < binds.size(); ++i) {
            // SQLite numbers its parameters from 1, and bind without a value binds NULL.
            if (binds[i])
                update.bind(static_cast<int>(i + 1), *binds[i]);
            else
                update.bind(static_cast<int>(i + 1));
        }
        update.exec();
        mergeValues(c.db, uid, values, now);
        if (deletedOn)
            writeDeletionEvent(c, uid, organisation);
        // Read back after the merge, so the answer shows the record as stored, including columns
        // and values this push did not send.
        answer = pushAnswerText(uid, "updated", recordRowText(c.db, uid, numbering.asText));
    }
    transaction.commit();
    return answer;
}

std::string recordsPage(ProcedureContext& c, const json& params, const RecordNumbering& numbering)
{
    needSignIn(c);
    const std::string organisation = requiredText(params, "p_org", "params");
    const std::optional<std::string> afterTs = optionalTime(params, "p_after_ts", "params");
    std::optional<std::string> afterUid;
    if (params.contains("p_after_uid") && !params["p_after_uid"].is_null()) {
        if (!params["p_after_uid"].is_string())
            badParameter("p_after_uid must be a text or null");
        afterUid = params["p_after_uid"].get<std::string>();
    }
    // The uid only breaks ties between rows with the same time, so it means nothing alone.
    if (afterUid && !afterTs)
        badParameter("p_after_uid needs p_after_ts");
    std::int64_t limit = kDefaultPageSize;
    if (params.contains("p_limit") && !params["p_limit"].is_null()) {
        // A fraction such as 10.0 is refused too. Negative numbers must not get through, since
        // SQLite takes a negative LIMIT as no limit.
        if (!params["p_limit"].is_number_integer() || params["p_limit"].get<std::int64_t>() < 0)
            badParameter("p_limit must be a whole number, 0 or more");
        limit = params["p_limit"].get<std::int64_t>();
    }
    // The caller's read rule comes first and the filters below only narrow it, so naming another
    // workspace in p_org does not widen what is returned.
    SqlPart where = access::readRule("collection_records", c.caller);
    where.andWith({R"("organisation" = ?)", {organisation}});
    // With both parts the page starts strictly after that pair; with the time alone it includes
    // rows at that time. For rows (t1,a), (t1,b), (t2,a), the cursor t1 with a gives the last two,
    // and t1 alone gives all three.
    if (afterTs && afterUid)
        where.andWith({R"("modified_at" > ? OR ("modified_at" = ? AND "uid" > ?))", {*afterTs, *afterTs, *afterUid}});
    else if (afterTs)
        where.andWith({R"("modified_at" >= ?)", {*afterTs}});
    // The sort must match the cursor comparison above, or rows sharing a time could be skipped or
    // repeated between pages. A limit of 0 gives an empty page.
    return recordRowsText(c.db, where, R"( ORDER BY "modified_at", "uid" LIMIT )" + std::to_string(limit),
                          numbering.asText);
}

std::vector<std::string> decisionUids(const json& params)
{
    if (!params.contains("p_uids") || !params["p_uids"].is_array())
        badParameter("p_uids must be a list of record uids");
    std::vector<std::string> uids;
    for (const auto& uid : params["p_uids"]) {
        if (!uid.is_string())
            badParameter("p_uids must be a list of record uids");
        // Keeps the first of each uid in the order sent, so ["a","b","a"] becomes ["a","b"] and
        // the answer holds one decision per distinct uid.
        if (std::find(uids.begin(), uids.end(), uid.get<std::string>()) == uids.end())
            uids.push_back(uid.get<std::string>());
    }
    if (uids.size() > kMostDecisionUids)
        badParameter("p_uids holds more than 200 uids");
    return uids;
}

//! One decision per uid: \a accept takes a draft into the collection, else the draft is
//! deleted. Another member's draft and an unknown uid are both "absent".
json decide(ProcedureContext& c, const json& params, bool accept)
{
    needSignIn(c);
    const std::vector<std::string> uids = decisionUids(params);
    // One transaction covers the whole list: an error on a later uid also undoes the decisions
    // before it.
    SQLite::Transaction transaction(c.db);
    json answer = json::array();
    for (const auto& uid : uids) {
        const auto stored = storedRecord(c.db, uid);
        if (!stored || !stored->visibleTo(c.db, c.caller)) {
            answer.push_back(pushAnswer(uid, "absent", nullptr));
            continue;
        }
        if (stored->deleted) {
            answer.push_back(pushAnswer(uid, "deleted", recordRow(c.db, uid)));
            continue;
        }
        // A reviewed record is left as it is either way; rejecting it answers "reviewed" and does
        // not delete it.
        if (stored->reviewed) {
            answer.push_back(pushAnswer(uid, accept ? "already" : "reviewed", recordRow(c.db, uid)));
            continue;
        }
        // Taken per record from its own workspace, since one list may mix records of several
        // workspaces.
        const std::string now = changeTime(c.db, stored->organisation);
        SQLite::Statement q(c.db, accept ? R"(UPDATE "collection_records" SET "reviewed" = 1, "modified_at" = ? WHERE "uid" = ?)"
                                         : R"(UPDATE "collection_records" SET "deleted_on" = ?, "modified_at" = ? WHERE "uid" = ?)");
        int index = 1;
        // Rejecting has one more placeholder, deleted_on, ahead of the two both statements share.
        if (!accept)
            q.bind(index++, now);
        q.bind(index++, now);
        q.bind(index, uid);
        q.exec();
        if (accept) {
            answer.push_back(pushAnswer(uid, "accepted", recordRow(c.db, uid)));
        } else {
            writeDeletionEvent(c, uid, stored->organisation);
            // A draft deleted just now answers no record; rejecting it again takes the branch
            // above and answers the stored row.
            answer.push_back(pushAnswer(uid, "deleted", nullptr));
        }
    }
    transaction.commit();
    return answer;
}

json collectionsCreateBulk(ProcedureContext& c, const json& params)
{
    needSignIn(c);
    if (!params.contains("p_collections") || !params["p_collections"].is_array())
        badParameter("p_collections must be a list of collections");
    const TableInfo& table = collectionsTable();
    // All or nothing: one bad entry leaves none of the list's collections created.
    SQLite::Transaction transaction(c.db);
    std::vector<std::int64_t> ids;
    for (const auto& collection : params["p_collections"]) {
        if (!collection.is_object())
            badParameter("p_collections holds collection objects");
        const std::string uid = requiredText(collection, "uid", "p_collections[]");
        const std::string organisation = requiredText(collection, "organisation", "p_collections[]");
        SQLite::Statement q(c.db, R"(SELECT "id", "organisation" FROM "collections" WHERE "uid" = ?)");
        q.bind(1, uid);
        if (q.executeStep()) {
            // A retried create answers what the first one stored.
            if (q.getColumn(1).getString() != organisation || !access::isMember(c.db, organisation, c.caller))
                throw HttpError(409, "23505", "duplicate key value violates unique constraint \"collections_uid_key\"");
            // The stored row is kept and the other fields sent are ignored. A uid listed twice in
            // one request also lands here the second time, so its collection appears twice in the
            // answer.
            ids.push_back(q.getColumn(0).getInt64());
            continue;
        }
        ids.push_back(c.rest.insertRow(table, collection, c.caller));
    }
    json answer = json::array();
    // Read after the inserts and in request order, so the answers line up with the collections
    // sent.
    for (const std::int64_t id : ids) {
        SQLite::Statement q(c.db, "SELECT " + columnsOf(table) + R"( FROM "collections" WHERE "id" = ?)");
        q.bind(1, static_cast<std::int64_t>(id));
        if (q.executeStep())
            answer.push_back(readRow(q, table));
    }
    transaction.commit();
    return answer;
}

void numbersAsText(json& row)
{
    // Only integers change, so 42 becomes "42" while null or text stays, and a second pass does no
    // harm.
    for (const char* key : {"id", "seq_no"})
        if (row.contains(key) && row[key].is_number_integer())
            row[key] = std::to_string(row[key].get<std::int64_t>());
}

} // namespace collection_procedures

void recordNumbersAsText(json& answer)
{
    using namespace collection_procedures;
    if (answer.is_array()) {
        for (auto& element : answer)
            recordNumbersAsText(element);
        return;
    }
    if (!answer.is_object())
        return;
    // An "outcome" marks a decision, whose numbers sit one level down in "record"; a null record
    // is left alone. An object without it is treated as a row itself.
    if (answer.contains("outcome")) {
        if (answer.contains("record") && answer["record"].is_object())
            numbersAsText(answer["record"]);
        return;
    }
    numbersAsText(answer);
}

void addCollectionProcedures(ProcedureRegistry& registry, const RecordNumbering& numbering)
{
    using namespace collection_procedures;
    // The numbering is held by reference and read on each call, so a later change to it takes
    // effect at once, and it must outlive the registered handlers.
    auto asText = [&numbering](json answer) {
        if (numbering.asText)
            recordNumbersAsText(answer);
        return answer;
    };
    // The pages and pushes write their answers as text, numbers as text when asked.
    registry.addText("public", "v1_records_page",
                     [&numbering](ProcedureContext& c, const json& p) { return recordsPage(c, p, numbering); });
    registry.addText("public", "v1_records_push",
                     [&numbering](ProcedureContext& c, const json& p) { return recordsPush(c, p, numbering); });
    registry.add("public", "v1_records_accept",
                 [asText](ProcedureContext& c, const json& p) { return asText(decide(c, p, true)); });
    registry.add("public", "v1_records_reject",
                 [asText](ProcedureContext& c, const json& p) { return asText(decide(c, p, false)); });
    // Registered without asText, so its answer does not follow the numbering setting.
    registry.add("public", "collections_create_bulk", collectionsCreateBulk);
}

} // namespace pellum::backend
