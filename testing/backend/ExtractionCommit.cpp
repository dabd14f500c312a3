/*
 * Stores the results of AI extraction work, sent either as a chunk of a run or from a chat
 * conversation. Both entry points check the caller, open one transaction, apply records, then
 * updates, then contacts, and build the same answer. An Origin carries where the rows come from
 * through these steps, and a Counts gathers the totals. A run's chunk also has to hold its leases,
 * and it stores coverage and room states and renews the run's heartbeat. An item that no longer
 * fits is mostly answered with an outcome, while malformed input or a lost lease throws and rolls
 * back the whole commit.
 */
#include "testing/backend/ExtractionProcedures.h"

#include "testing/backend/AccessRules.h"
#include "testing/backend/CollectionProcedures.h"
#include "testing/backend/ContactProcedures.h"
#include "testing/backend/Procedures.h"
#include "testing/backend/RecordRows.h"
#include "testing/backend/RestEngine.h"
#include "testing/backend/StatementCache.h"
#include "testing/backend/TimeText.h"
#include "testing/common/TokenSigner.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <set>

namespace pellum::backend {

using nlohmann::json;

namespace extraction_commit {

using namespace record_rows;

// Both lease checks end here. They differ in the message but pass the same fixed
// "extraction_lease_lost".
[[noreturn]] void leaseLost(const std::string& why)
{
    throw HttpError(409, "P0001", why, {}, "extraction_lease_lost");
}

[[noreturn]] void badCommit(const std::string& why)
{
    throw HttpError(400, "22023", why);
}

// Returns a reference into params, or to one shared empty list when the key is absent or null, so
// params must outlive the result. Since the items are known to be objects afterwards, the apply
// functions can read keys from them without testing that again.
const json& listParam(const json& params, const char* key)
{
    static const json s_empty = json::array();
    if (!params.contains(key) || params[key].is_null())
        return s_empty;
    if (!params[key].is_array())
        badCommit(std::string(key) + " must be a list");
    for (const auto& item : params[key])
        if (!item.is_object())
            badCommit(std::string(key) + " holds objects");
    return params[key];
}

// The message names the place, as in "p_records[].uid must be a text". Empty text is refused too.
std::string text(const json& object, const char* key, const char* where)
{
    if (!object.contains(key) || !object[key].is_string() || object[key].get_ref<const std::string&>().empty())
        badCommit(std::string(where) + "." + key + " must be a text");
    return object[key].get<std::string>();
}

// An absent "values" gives an empty list, but an explicit null is refused, because value() uses
// its default only for a missing key. Each entry's value must be an object or null, so {"field":
// "f", "value": 5} fails.
json valueList(const json& item)
{
    json values = item.value("values", json::array());
    if (!values.is_array())
        badCommit("values must be a list");
    for (const auto& v : values)
        if (!v.is_object() || !v.contains("field") || !v["field"].is_string() || !v.contains("value")
            || !(v["value"].is_object() || v["value"].is_null()))
            badCommit("values hold {field, value} objects");
    return values;
}

//! Where a commit's rows come from: a run (with its scope) or a conversation.
struct Origin
{
    // One of run and conversation holds text and the other is null. pendingChange relies on this
    // to choose the column it searches by.
    std::string organisation;
    json run;
    json conversation;
    // Collections whose new records are accepted at once. It is filled from a run's scope and
    // stays empty for a chat, whose new records thus count as created.
    std::set<std::string> autoAccept;
};

struct Counts
{
    // skipped covers both records that were not inserted and updates whose target is gone.
    // Contacts are not counted.
    int created = 0, autoAccepted = 0, amended = 0, changes = 0, skipped = 0;
};

// The "record" key is left out, not set to null, when no row is given, as for a conflict.
json recordOutcome(const std::string& uid, const std::string& collection, const char* outcome, json row = nullptr)
{
    json out = {{"uid", uid}, {"collection", collection}, {"outcome", outcome}};
    if (!row.is_null())
        out["record"] = std::move(row);
    return out;
}

json applyRecords(ProcedureContext& c, const Origin& o, const json& records, const RecordNumbering& numbering,
                  Counts& counts)
{
    json out = json::array();
    const std::string now = changeTime(c.db, o.organisation);
    for (const auto& item : records) {
        const std::string uid = text(item, "uid", "p_records[]");
        const std::string collection = text(item, "collection", "p_records[]");
        const json values = valueList(item);
        // Looked up by uid alone, in any workspace, and before the collection is checked. A
        // repeated commit therefore still answers "exists" after its collection has gone. A uid
        // listed twice in one commit is created the first time and found here the second time.
        json stored = recordRow(c.db, uid);
        if (!stored.is_null()) {
            ++counts.skipped;
            // The same record again (a repeated commit) answers with its row; a uid that
            // another workspace or collection already holds is a clash, and its row is not
            // the caller's to see.
            if (stored["organisation"] == o.organisation && stored["collection"] == collection)
                out.push_back(recordOutcome(uid, collection, "exists", std::move(stored)));
            else
                out.push_back(recordOutcome(uid, collection, "conflict"));
            continue;
        }
        // A missing collection skips this record only, and the rest of the commit goes on.
        if (!collectionOf(c.db, collection, o.organisation)) {
            ++counts.skipped;
            out.push_back(recordOutcome(uid, collection, "collection_gone"));
            continue;
        }
        const bool accepted = o.autoAccept.count(collection) > 0;
        insertRecord(c.db,
                     {uid, o.organisation, collection, item.value("reference", json()), o.run, o.conversation,
                      item.value("chats", json::array()), accepted, c.caller.userId},
                     numbering.floor, now);
        // The values need the inserted record, and the row in the answer is read after the merge
        // so that it includes them.
        mergeValues(c.db, uid, values, now);
        ++(accepted ? counts.autoAccepted : counts.created);
        out.push_back(recordOutcome(uid, collection, accepted ? "auto_accepted" : "created", recordRow(c.db, uid)));
    }
    return out;
}

// Stores new values for a reviewed record as a change to be decided on, leaving the record itself
// untouched. The result is the change row as the caller may fetch it, or null when the fetch gives
// nothing.
json pendingChange(ProcedureContext& c, const Origin& o, const json& stored, const json& item, const json& values,
                   const std::string& now)
{
    json valueRows = json::array();
    for (const auto& v : values)
        valueRows.push_back({{"field", v["field"]}, {"entity", stored["uid"]}, {"created_at", now}, {"value", v["value"]}});
    // The full row is built first. When a waiting change is replaced, only its proposal fields are
    // used, and the uid generated here is dropped in favour of the stored one.
    const json change = {{"uid", standin::TokenSigner::uuid()},
                         {"organisation", o.organisation},
                         {"collection", stored["collection"]},
                         {"run", o.run},
                         {"conversation", o.conversation},
                         {"record_uid", stored["uid"]},
                         {"record", {{"collection_record_field_values", valueRows}, {"chats", item.value("chats", json::array())}}},
                         {"base_values", item.value("base_values", json::object())},
                         {"base_updated_at", item.value("base_updated_at", json())},
                         {"status", "pending"},
                         {"auto_accepted", false}};
    const TableInfo& changes = *BackendSchema::instance().table("public", "ai_record_changes");
    // The same conversation (or run) proposing again for a record it has a change waiting
    // on replaces that change: a commit sent twice, or repeated, leaves one to review.
    const std::string origin = o.run.is_string() ? "run" : "conversation";
    const json& originValue = o.run.is_string() ? o.run : o.conversation;
    if (originValue.is_string()) {
        // Only a pending change made by the same caller for the same origin matches. A change that
        // is already decided, or that another user proposed, is left alone and a new row is added.
        // The column name comes from the two literals above, never from the request.
        auto waiting = prepared(c.db, R"(SELECT "id" FROM "ai_record_changes" WHERE "record_uid" = ? AND "status" = 'pending' AND "created_by" = ? AND ")"
                                + origin + R"(" = ? ORDER BY "id" LIMIT 1)");
        waiting->bind(1, stored["uid"].get<std::string>());
        waiting->bind(2, c.caller.userId);
        waiting->bind(3, originValue.get<std::string>());
        if (waiting->executeStep()) {
            const std::int64_t id = waiting->getColumn(0).getInt64();
            std::string sets;
            std::vector<SqlValue> binds;
            // The placeholders and the binds grow together in this loop, and the update time and
            // the id follow in the order the statement ends with.
            for (const char* key : {"record", "base_values", "base_updated_at"}) {
                sets += std::string(sets.empty() ? "" : ", ") + quoteIdentifier(key) + " = ?";
                binds.push_back(restquery::bindJson(changes, restquery::requireColumn(changes, key), change[key]));
            }
            binds.push_back(restquery::bindJson(changes, restquery::requireColumn(changes, "updated_at"), now));
            binds.emplace_back(id);
            auto replace = prepared(c.db, R"(UPDATE "ai_record_changes" SET )" + sets + R"(, "updated_at" = ? WHERE "id" = ?)");
            restquery::bindAll(*replace, binds);
            replace->exec();
            const json rows = c.rest.fetch(changes, {R"("id" = ?)", {id}}, restquery::parseSelect("*"), c.caller);
            return rows.empty() ? json() : rows[0];
        }
    }
    const std::int64_t id = c.rest.insertRow(changes, change, c.caller);
    const json rows = c.rest.fetch(changes, {R"("id" = ?)", {id}}, restquery::parseSelect("*"), c.caller);
    return rows.empty() ? json() : rows[0];
}

// Runs after applyRecords in the same transaction, so an update can address a record created by
// the same commit.
json applyUpdates(ProcedureContext& c, const Origin& o, const json& updates, Counts& counts)
{
    json out = json::array();
    const std::string now = changeTime(c.db, o.organisation);
    for (const auto& item : updates) {
        const std::string uid = text(item, "record_uid", "p_updates[]");
        const json values = valueList(item);
        const json stored = recordRow(c.db, uid);
        // The null test must come first, since the other two read keys of the row. A missing
        // record, a deleted one and one of another workspace get the same answer, so the caller
        // cannot tell them apart.
        if (stored.is_null() || stored["organisation"] != o.organisation || !stored["deleted_on"].is_null()) {
            ++counts.skipped;
            out.push_back({{"record_uid", uid}, {"outcome", "gone"}});
            continue;
        }
        if (stored["reviewed"] == false) {
            // An AI draft nobody reviewed yet takes the new values at once.
            mergeValues(c.db, uid, values, now);
            // The values are merged separately from the record row, so its own change times are
            // set here, before the row is read for the answer.
            auto touch = prepared(c.db, R"(UPDATE "collection_records" SET "modified_at" = ?, "updated_at" = ? WHERE "uid" = ?)");
            touch->bind(1, now);
            touch->bind(2, now);
            touch->bind(3, uid);
            touch->exec();
            ++counts.amended;
            out.push_back({{"record_uid", uid}, {"outcome", "amended"}, {"record", recordRow(c.db, uid)}});
            continue;
        }
        // A change that replaces a waiting one is counted as well.
        ++counts.changes;
        out.push_back({{"record_uid", uid}, {"outcome", "change_pending"}, {"change", pendingChange(c, o, stored, item, values, now)}});
    }
    return out;
}

json applyContacts(ProcedureContext& c, const Origin& o, const json& contacts)
{
    // Stored as the workspace's contacts (made by AI work unless the item says otherwise);
    // a contact the workspace holds already stays as it is, and one of another workspace is
    // left out. Answered in the committed-contact shape.
    json out = json::array();
    for (const auto& item : contacts) {
        if (!item.is_object())
            continue;
        if (item.contains("uid") && item["uid"].is_string()) {
            // Unlike a push, a known uid never reaches upsert here, so a repeated commit cannot
            // overwrite edits made to the contact since.
            if (auto stored = contact_rows::stored(c.db, item["uid"].get<std::string>())) {
                if ((*stored)["org_uid"] == o.organisation)
                    out.push_back(std::move(*stored));
                continue;
            }
        }
        json pushed = item;
        // Without this, upsert would store a new contact with the source "user".
        if (!item.contains("source") || !item["source"].is_string())
            pushed["source"] = "ai";
        out.push_back(contact_rows::upsert(c.db, o.organisation, c.caller.userId, pushed));
    }
    return out;
}

// Takes the lists by value so that the callers can move them in and the number conversion can work
// in place. Only the records and updates are converted to text numbers.
json commitAnswer(json records, json updates, json contacts, json coverage, json roomStates, const Counts& counts,
                  const RecordNumbering& numbering)
{
    if (numbering.asText) {
        recordNumbersAsText(records);
        recordNumbersAsText(updates);
    }
    return {{"records", std::move(records)},
            {"updates", std::move(updates)},
            {"contacts", std::move(contacts)},
            {"coverage", std::move(coverage)},
            {"room_states", std::move(roomStates)},
            {"counts",
             {{"created", counts.created},
              {"auto_accepted", counts.autoAccepted},
              {"amended", counts.amended},
              {"changes", counts.changes},
              {"skipped", counts.skipped}}}};
}

// Checks run from the request's form, through the run and membership, to the leases, and writing
// starts only after the last of them.
json commitChunk(ProcedureContext& c, const json& params, const RecordNumbering& numbering)
{
    if (!c.caller.signedIn())
        throw HttpError(401, "42501", "permission denied: sign-in required");
    const std::string runUid = text(params, "p_run", "params");
    const json& records = listParam(params, "p_records");
    const json& updates = listParam(params, "p_updates");
    const json& contacts = listParam(params, "p_contacts");
    const json& coverage = listParam(params, "p_coverage");
    const json& roomStates = listParam(params, "p_room_states");
    SQLite::Transaction transaction(c.db);
    auto run = prepared(c.db, R"(SELECT "organisation", "scope" FROM "extraction_runs" WHERE "uid" = ?)");
    run->bind(1, runUid);
    if (!run->executeStep())
        throw HttpError(404, "P0002", "run not found");
    // The workspace is taken from the stored run and not from the request, so membership is tested
    // against the run's real owner.
    Origin o{run->getColumn(0).getString(), runUid, nullptr, {}};
    if (!access::isMember(c.db, o.organisation, c.caller))
        throw HttpError(403, "42501", "permission denied for this workspace");
    // With exceptions turned off, a scope that cannot be parsed gives a discarded value, which is
    // not an object. The run then accepts nothing automatically instead of failing.
    const json scope = run->getColumn(1).isNull() ? json() : json::parse(run->getColumn(1).getString(), nullptr, false);
    if (scope.is_object() && scope.contains("auto_accept_collections") && scope["auto_accept_collections"].is_array())
        for (const auto& uid : scope["auto_accept_collections"])
            if (uid.is_string())
                o.autoAccept.insert(uid.get<std::string>());

    // One time serves the lease tests, coverage, room states and heartbeat of this chunk. Records
    // and updates take theirs from changeTime.
    const std::string now = timetext::now();
    if (params.contains("p_token")) {
        auto lease = prepared(c.db, R"(SELECT 1 FROM "extraction_agents" WHERE "organisation" = ? AND "user_uid" = ?
                                         AND "lease_token" = ? AND "lease_until" > ?)");
        lease->bind(1, o.organisation);
        lease->bind(2, c.caller.userId);
        lease->bind(3, params["p_token"].is_string() ? params["p_token"].get<std::string>() : std::string());
        lease->bind(4, now);
        if (!lease->executeStep())
            leaseLost("the agent lease is no longer this device's");
    }
    // Each covered room must be leased by this very run beyond the present time. All rooms are
    // tested before the first write, and one lost room refuses the whole chunk.
    for (const auto& item : coverage) {
        auto held = prepared(c.db, R"(SELECT 1 FROM "extraction_room_leases" WHERE "organisation" = ? AND "room_id" = ?
                                        AND "run" = ? AND "lease_until" > ?)");
        held->bind(1, o.organisation);
        held->bind(2, text(item, "room_id", "p_coverage[]"));
        held->bind(3, runUid);
        held->bind(4, now);
        if (!held->executeStep())
            leaseLost("room " + item["room_id"].get<std::string>() + " is not leased by this run");
    }

    Counts counts;
    json recordAnswers = applyRecords(c, o, records, numbering, counts);
    json updateAnswers = applyUpdates(c, o, updates, counts);
    json contactAnswers = applyContacts(c, o, contacts);
    const TableInfo& coverageTable = *BackendSchema::instance().table("public", "extraction_coverage");
    const TableInfo& statesTable = *BackendSchema::instance().table("public", "extraction_room_states");
    json coverageAnswers = json::array();
    // Works on a copy because params is const. Organisation, run and processing time are set over
    // whatever the item holds, so a request cannot choose them.
    for (json item : coverage) {
        item["organisation"] = o.organisation;
        item["run"] = runUid;
        item["processed_at"] = now;
        const std::int64_t id = c.rest.insertRow(coverageTable, item, c.caller);
        coverageAnswers.push_back(c.rest.fetch(coverageTable, {R"("id" = ?)", {id}}, restquery::parseSelect("*"), c.caller)[0]);
    }
    json stateAnswers = json::array();
    for (json item : roomStates) {
        const std::string room = text(item, "room_id", "p_room_states[]");
        const std::string collection = text(item, "collection", "p_room_states[]");
        item["organisation"] = o.organisation;
        // One row per room and collection, whose uid stays.
        SqlPart where{R"("organisation" = ? AND "room_id" = ? AND "collection" = ?)", {o.organisation, room, collection}};
        json existing = c.rest.fetch(statesTable, where, restquery::parseSelect("uid"), c.caller);
        if (existing.empty()) {
            c.rest.insertRow(statesTable, item, c.caller);
        } else {
            // The stored uid replaces one sent by the device, so the UPDATE still finds its row by
            // uid.
            item["uid"] = existing[0]["uid"];
            json changes = item;
            // Keeps the first creator of the row. The caller is recorded in "updated_by" instead.
            changes.erase("created_by");
            std::string sets;
            std::vector<SqlValue> binds;
            changes["updated_at"] = now;
            changes["updated_by"] = c.caller.userId;
            // Only keys present in the item are set, so other columns keep their stored values.
            // The keys come from the request, so each goes through requireColumn and
            // quoteIdentifier before it enters the SQL text. Its bind is added in the same pass to
            // keep the two in step.
            for (const auto& [key, value] : changes.items()) {
                const ColumnInfo& column = restquery::requireColumn(statesTable, key);
                sets += (sets.empty() ? "" : ", ") + quoteIdentifier(key) + " = ?";
                binds.push_back(restquery::bindJson(statesTable, column, value));
            }
            auto q = prepared(c.db, R"(UPDATE "extraction_room_states" SET )" + sets + R"( WHERE "uid" = ?)");
            binds.emplace_back(existing[0]["uid"].get<std::string>());
            restquery::bindAll(*q, binds);
            q->exec();
        }
        stateAnswers.push_back(c.rest.fetch(statesTable, where, restquery::parseSelect("*"), c.caller)[0]);
    }
    // Part of the transaction, so a chunk that fails does not renew the run's heartbeat.
    auto touch = prepared(c.db, R"(UPDATE "extraction_runs" SET "heartbeat_at" = ? WHERE "uid" = ?)");
    touch->bind(1, now);
    touch->bind(2, runUid);
    touch->exec();
    transaction.commit();
    return commitAnswer(std::move(recordAnswers), std::move(updateAnswers), std::move(contactAnswers),
                        std::move(coverageAnswers), std::move(stateAnswers), counts, numbering);
}

// The workspace comes from the request, as there is no run to read it from, and membership is
// tested against it. There are no leases, coverage or room states, so those two lists are answered
// empty.
json chatCommit(ProcedureContext& c, const json& params, const RecordNumbering& numbering)
{
    if (!c.caller.signedIn())
        throw HttpError(401, "42501", "permission denied: sign-in required");
    Origin o{text(params, "p_org", "params"), nullptr, text(params, "p_conversation", "params"), {}};
    if (!access::isMember(c.db, o.organisation, c.caller))
        throw HttpError(403, "42501", "permission denied for this workspace");
    const json& records = listParam(params, "p_records");
    const json& updates = listParam(params, "p_updates");
    const json& contacts = listParam(params, "p_contacts");
    SQLite::Transaction transaction(c.db);
    Counts counts;
    json recordAnswers = applyRecords(c, o, records, numbering, counts);
    json updateAnswers = applyUpdates(c, o, updates, counts);
    json contactAnswers = applyContacts(c, o, contacts);
    transaction.commit();
    return commitAnswer(std::move(recordAnswers), std::move(updateAnswers), std::move(contactAnswers), json::array(),
                        json::array(), counts, numbering);
}

} // namespace extraction_commit

// Both handlers hold numbering by reference, so it must live as long as the registry can call
// them.
void addExtractionCommitProcedures(ProcedureRegistry& registry, const RecordNumbering& numbering)
{
    registry.add("public", "v2_extraction_commit_chunk", [&numbering](ProcedureContext& c, const json& p) {
        return extraction_commit::commitChunk(c, p, numbering);
    });
    registry.add("public", "v1_ai_chat_commit", [&numbering](ProcedureContext& c, const json& p) {
        return extraction_commit::chatCommit(c, p, numbering);
    });
}

} // namespace pellum::backend
