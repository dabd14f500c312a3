/*
 * Reads and writes a workspace's contacts and their channels in SQLite, for signed-in members
 * through two registered procedures and for tests through seeding. Both writing paths open one
 * transaction and send their items through the same upsert, which answers the row as read back
 * from the tables. Reading and writing share one column list and one row builder, so a pushed
 * contact and a paged one have the same shape. Bad input, missing rights and uid clashes surface
 * as an HttpError, and one thrown during a write leaves the transaction uncommitted, so it rolls
 * back.
 */
#include "testing/backend/ContactProcedures.h"

#include "testing/backend/AccessRules.h"
#include "testing/backend/Procedures.h"
#include "testing/backend/TimeText.h"
#include "testing/common/TokenSigner.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>

namespace pellum::backend {

using nlohmann::json;

namespace contact_procedures {

constexpr std::int64_t kDefaultContactPage = 500;
constexpr std::int64_t kLargestContactPage = 1000;

// Being noreturn, it lets a caller use the checked value right after the test, with no else
// branch.
[[noreturn]] void badContact(const std::string& what)
{
    throw HttpError(400, "22023", what);
}

// An absent key and an explicit null both give null, and a string gives itself. Another type is
// refused, so a contact with name 5 fails with "contact.name must be a text or null".
json optionalText(const json& object, const char* key, const std::string& where)
{
    if (!object.contains(key) || object[key].is_null())
        return nullptr;
    if (!object[key].is_string())
        badContact(where + "." + key + " must be a text or null");
    return object[key];
}

std::string needText(const json& object, const char* key, const std::string& where)
{
    // The contains test has to come first, because reading a missing key of a const json object is
    // undefined in nlohmann json. Empty text is refused like a missing one.
    if (!object.contains(key) || !object[key].is_string() || object[key].get_ref<const std::string&>().empty())
        badContact(where + "." + key + " must be a text");
    return object[key].get<std::string>();
}

// Keeps SQL NULL as json null instead of turning it into empty text. It serves the columns that
// may be unset.
json columnOf(const SQLite::Statement& q, int index)
{
    const SQLite::Column column = q.getColumn(index);
    if (column.isNull())
        return nullptr;
    return column.getString();
}

json channelsOf(SQLite::Database& db, std::int64_t contactId)
{
    json channels = json::array();
    // Ordering by id gives the channels back in the order they were pushed, since upsert deletes
    // the old ones and inserts the new ones one by one.
    SQLite::Statement q(db, R"(SELECT "channel_type", "value", "is_primary" FROM "contact_channels"
                               WHERE "contact_id" = ? ORDER BY "id")");
    q.bind(1, static_cast<int64_t>(contactId));
    while (q.executeStep())
        channels.push_back({{"channel_type", q.getColumn(0).getString()},
                            {"value", q.getColumn(1).getString()},
                            {"is_primary", q.getColumn(2).getInt() != 0}});
    return channels;
}

// rowOf reads these columns by position, 0 for "id" up to 10 for "deleted_at". A column added,
// dropped or moved here needs the same change there.
const char* const kContactColumns = R"("id", "uid", "org_uid", "name", "description", "created_by", "source",
                                       "origin_record", "created_at", "updated_at", "deleted_at")";

// The statement must stand on a row selected with kContactColumns. Each call runs a second query
// for the channels, on the same connection, while q is still being stepped.
json rowOf(SQLite::Database& db, SQLite::Statement& q)
{
    const std::int64_t id = q.getColumn(0).getInt64();
    return {{"id", id},
            {"uid", q.getColumn(1).getString()},
            {"org_uid", q.getColumn(2).getString()},
            {"name", columnOf(q, 3)},
            {"description", columnOf(q, 4)},
            {"created_by", columnOf(q, 5)},
            {"source", q.getColumn(6).getString()},
            {"origin_record", columnOf(q, 7)},
            {"created_at", q.getColumn(8).getString()},
            {"updated_at", q.getColumn(9).getString()},
            {"deleted_at", columnOf(q, 10)},
            {"contact_channels", channelsOf(db, id)}};
}

// Used right after a write, so a missing row is an internal failure and gives 500, where
// contact_rows::stored answers nothing for the same case.
json storedRow(SQLite::Database& db, const std::string& uid)
{
    SQLite::Statement q(db, std::string("SELECT ") + kContactColumns + R"( FROM "contacts" WHERE "uid" = ?)");
    q.bind(1, uid);
    if (!q.executeStep())
        throw HttpError(500, "XX000", "the contact just written is missing");
    return rowOf(db, q);
}

// Sign-in is tested before membership, so an anonymous caller gets 401 and a signed-in outsider
// gets 403.
void needMember(SQLite::Database& db, const std::string& organisation, const Caller& caller)
{
    if (!caller.signedIn())
        throw HttpError(401, "42501", "permission denied: sign-in required");
    if (!access::isMember(db, organisation, caller))
        throw HttpError(403, "42501", "permission denied for the workspace's contacts");
}

json push(ProcedureContext& c, const json& params)
{
    const std::string organisation = needText(params, "p_org", "params");
    needMember(c.db, organisation, c.caller);
    if (!params.contains("p_contacts") || !params["p_contacts"].is_array())
        badContact("params.p_contacts must be an array");
    // If an item throws, the transaction is destroyed uncommitted and rolls back: when the third
    // of five contacts is refused, the first two are not kept either.
    SQLite::Transaction transaction(c.db);
    json out = json::array();
    for (const json& item : params["p_contacts"])
        out.push_back(contact_rows::upsert(c.db, organisation, c.caller.userId, item));
    transaction.commit();
    return out;
}

json page(ProcedureContext& c, const json& params)
{
    const std::string organisation = needText(params, "p_org", "params");
    needMember(c.db, organisation, c.caller);
    const json afterTime = optionalText(params, "p_after_updated_at", "params");
    const json afterUid = optionalText(params, "p_after_uid", "params");
    std::int64_t limit = kDefaultContactPage;
    if (params.contains("p_limit") && !params["p_limit"].is_null()) {
        if (!params["p_limit"].is_number_integer() || params["p_limit"].get<std::int64_t>() < 1)
            badContact("params.p_limit must be a positive integer");
        // Too large a limit is lowered and not refused: 5000 becomes 1000, while 0 fails the check
        // above.
        limit = std::min(params["p_limit"].get<std::int64_t>(), kLargestContactPage);
    }
    std::string after;
    if (afterTime.is_string()) {
        // The position is compared with "updated_at" as text, so it is first brought to the
        // canonical form.
        const auto canonical = timetext::canonical(afterTime.get<std::string>());
        if (!canonical)
            badContact("params.p_after_updated_at must be a timestamp");
        after = *canonical;
    }
    // The page starts strictly after the pair (updated_at, uid). With time T and uid "b", a row at
    // T with uid "c" is included and one at T with uid "a" is not, so contacts sharing a time are
    // neither repeated nor lost between pages. Without a time the first test lets all the
    // workspace's rows through, and the uid has no effect.
    SQLite::Statement q(c.db, std::string("SELECT ") + kContactColumns
                                  + R"( FROM "contacts" WHERE "org_uid" = ?1 AND (?2 = '' OR "updated_at" > ?2
                                       OR ("updated_at" = ?2 AND "uid" > ?3)) ORDER BY "updated_at", "uid" LIMIT ?4)");
    q.bind(1, organisation);
    q.bind(2, after);
    q.bind(3, afterUid.is_string() ? afterUid.get<std::string>() : std::string());
    q.bind(4, static_cast<int64_t>(limit));
    json out = json::array();
    while (q.executeStep())
        out.push_back(rowOf(c.db, q));
    return out;
}

} // namespace contact_procedures

using namespace contact_procedures;

json contact_rows::upsert(SQLite::Database& db, const std::string& organisation, const std::string& userId,
                          const json& item)
{
    if (!item.is_object())
        badContact("a contact must be an object");
    // An absent, empty or non-text uid gets a fresh one, so such an item makes a new contact each
    // time it is pushed.
    const std::string uid = item.contains("uid") && item["uid"].is_string() && !item["uid"].get<std::string>().empty()
                                ? item["uid"].get<std::string>()
                                : standin::TokenSigner::uuid();
    const json name = optionalText(item, "name", "contact");
    const json description = optionalText(item, "description", "contact");
    const json origin = optionalText(item, "origin_record", "contact");
    const json source = optionalText(item, "source", "contact");
    // Only a boolean true marks the contact deleted. Leaving the key out counts as false, which
    // brings a deleted contact back on update.
    const bool deleted = item.contains("deleted") && item["deleted"].is_boolean() && item["deleted"].get<bool>();
    // Channels are replaced as a whole, so an item without a channel list leaves the contact with
    // none.
    const json channels = item.contains("channels") && item["channels"].is_array() ? item["channels"] : json::array();
    const std::string now = timetext::now();

    // The lookup covers all workspaces, because the uid is unique across them. The organisation
    // must therefore be compared before anything is changed.
    SQLite::Statement existing(db, R"(SELECT "id", "org_uid" FROM "contacts" WHERE "uid" = ?)");
    existing.bind(1, uid);
    std::int64_t id = 0;
    if (existing.executeStep()) {
        if (existing.getColumn(1).getString() != organisation)
            throw HttpError(409, "23505", "the contact uid belongs to another workspace");
        id = existing.getColumn(0).getInt64();
        // The COALESCE calls differ in direction: a stored "origin_record" wins over the pushed
        // one, while a pushed "source" wins over the stored one. Name and description are
        // overwritten, also with null. A contact deleted again keeps its first deletion time.
        SQLite::Statement update(db, R"(UPDATE "contacts" SET "name" = ?, "description" = ?, "origin_record" =
                                        COALESCE("origin_record", ?), "source" = COALESCE(?, "source"), "updated_at" = ?,
                                        "deleted_at" = CASE WHEN ? THEN COALESCE("deleted_at", ?) ELSE NULL END
                                        WHERE "id" = ?)");
        int i = 0;
        // The list order must match the first four placeholders. Calling bind with only an index
        // binds NULL.
        for (const json* value : {&name, &description, &origin, &source}) {
            ++i;
            if (value->is_null())
                update.bind(i);
            else
                update.bind(i, value->get<std::string>());
        }
        update.bind(5, now);
        update.bind(6, deleted ? 1 : 0);
        update.bind(7, now);
        update.bind(8, static_cast<int64_t>(id));
        update.exec();
        SQLite::Statement drop(db, R"(DELETE FROM "contact_channels" WHERE "contact_id" = ?)");
        drop.bind(1, static_cast<int64_t>(id));
        drop.exec();
    } else {
        SQLite::Statement insert(db, R"(INSERT INTO "contacts" ("uid", "org_uid", "name", "description", "created_by",
                                        "source", "origin_record", "created_at", "updated_at", "deleted_at")
                                        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
        insert.bind(1, uid);
        insert.bind(2, organisation);
        name.is_null() ? insert.bind(3) : insert.bind(3, name.get<std::string>());
        description.is_null() ? insert.bind(4) : insert.bind(4, description.get<std::string>());
        // No user is stored as NULL and not as empty text.
        userId.empty() ? insert.bind(5) : insert.bind(5, userId);
        insert.bind(6, source.is_null() ? std::string("user") : source.get<std::string>());
        origin.is_null() ? insert.bind(7) : insert.bind(7, origin.get<std::string>());
        insert.bind(8, now);
        insert.bind(9, now);
        deleted ? insert.bind(10, now) : insert.bind(10);
        insert.exec();
        // Must be read before the channel inserts below, which change the last rowid.
        id = db.getLastInsertRowid();
    }
    SQLite::Statement channel(db, R"(INSERT INTO "contact_channels" ("contact_id", "channel_type", "value", "is_primary",
                                     "created_at") VALUES (?, ?, ?, ?, ?))");
    // A malformed channel throws after the contact row is written and its old channels are
    // dropped. Only the caller's transaction undoes that.
    for (const json& entry : channels) {
        if (!entry.is_object() || !entry.contains("channel_type") || !entry["channel_type"].is_string()
            || !entry.contains("value") || !entry["value"].is_string())
            badContact("a channel needs a channel_type and a value");
        channel.bind(1, static_cast<int64_t>(id));
        channel.bind(2, entry["channel_type"].get<std::string>());
        channel.bind(3, entry["value"].get<std::string>());
        channel.bind(4, entry.value("is_primary", false) ? 1 : 0);
        channel.bind(5, now);
        channel.exec();
        // A finished statement has to be reset before it takes new bindings for the next channel.
        channel.reset();
    }
    return storedRow(db, uid);
}

std::optional<json> contact_rows::stored(SQLite::Database& db, const std::string& uid)
{
    SQLite::Statement q(db, std::string("SELECT ") + kContactColumns + R"( FROM "contacts" WHERE "uid" = ?)");
    q.bind(1, uid);
    if (!q.executeStep())
        return std::nullopt;
    return rowOf(db, q);
}

void addContactProcedures(ProcedureRegistry& registry)
{
    registry.add("public", "v1_contacts_push", push);
    registry.add("public", "v1_contacts_page", page);
}

// Takes the creator from the request instead of from a signed-in caller. When "created_by" is
// absent, new contacts are stored with no creator.
json seedContacts(SQLite::Database& db, const json& request)
{
    const std::string organisation = needText(request, "org_uid", "request");
    const std::string creator = request.value("created_by", std::string());
    SQLite::Transaction transaction(db);
    json out = json::array();
    for (const json& item : request.value("contacts", json::array()))
        out.push_back(contact_rows::upsert(db, organisation, creator, item));
    transaction.commit();
    return {{"contacts", std::move(out)}};
}

} // namespace pellum::backend
