// The full-text rows of record_search: one per live record, its reference and the
// texts of its values (contacts and members named by the values joined in).

#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include "services/collection/data/tables/RecordQueryParts_p.h"

namespace pellum::collection {

namespace record_search_index {

using database::Statement;
using database::Value;

//! A stored list, or NULL when the text is not a JSON array (nothing to read from it).
constexpr const char* kList = "(CASE WHEN json_valid(v.list) AND json_type(v.list) = 'array' THEN v.list END)";

//! How the parts below tell a value's field type: each value joined with its field, or the
//! fields of each type read into a list once per statement (see kSearchListsFrom).
enum class FieldTypes
{
    joined,
    listed,
};

//! The record's values, with their field when \a types joins it.
std::string values(FieldTypes types)
{
    return types == FieldTypes::joined
               ? " FROM collection_record_field_values v JOIN collection_schema_fields f ON f.uid = v.field"
               : " FROM collection_record_field_values v";
}

//! Keeps the values whose field has a type \a condition admits. Listed, the "+" keeps the
//! uids from steering the lookup: a workspace's many fields would each be looked for among
//! the record's few values.
std::string ofType(FieldTypes types, const std::string& condition)
{
    return types == FieldTypes::joined
               ? " AND f.type " + condition
               : " AND +v.field IN (SELECT uid FROM collection_schema_fields WHERE type " + condition + ")";
}

//! The texts of the record `r`, kind by kind, each kind in the order of the record's fields.
std::string parts(FieldTypes types)
{
    const std::string own = " WHERE v.entity = r.uid";
    const std::string list = std::string(", json_each(") + kList + ") je";
    const std::string contact = " JOIN supabase_contacts c ON c.uid = v.string";
    const std::string listContact = " JOIN supabase_contacts c ON c.uid = je.value";
    const std::string person = " JOIN users u ON u.uid = v.string";
    const std::string listPerson = " JOIN users u ON u.uid = je.value";
    const std::string ids = " JOIN supabase_contact_identifiers ci ON ci.contact_id = c.id";
    const std::string typed = values(types);
    const std::string notPeople = ofType(types, "NOT IN ('contact', 'person')");
    const std::string notPeopleLists = ofType(types, "NOT IN ('multi_contact', 'multi_person')");
    const std::string contacts = ofType(types, "= 'contact'");
    const std::string people = ofType(types, "= 'person'");
    const std::string contactLists = ofType(types, "= 'multi_contact'");
    const std::string peopleLists = ofType(types, "= 'multi_person'");
    std::vector<std::string> selects = {
        // Select and status values keep their option uid here: the uid is indexed.
        "SELECT v.string AS part" + typed + own + notPeople + " AND TRIM(COALESCE(v.string, '')) <> ''",
        "SELECT je.value AS part" + typed + list + own + notPeopleLists,
        "SELECT json_extract(v.json, '$.address') AS part" + typed + own + ofType(types, "= 'location'")
            + " AND TRIM(COALESCE(json_extract(v.json, '$.address'), '')) <> ''",
        // The local calendar day, the day the screens show for the value.
        "SELECT strftime('%Y-%m-%d', v.date, 'unixepoch', 'localtime') AS part FROM collection_record_field_values v"
            + own + " AND v.date IS NOT NULL",
        "SELECT c.name AS part" + typed + contact + own + contacts,
        "SELECT ci.value AS part" + typed + contact + ids + own + contacts,
        "SELECT u.full_name AS part" + typed + person + own + people,
        "SELECT u.email AS part" + typed + person + own + people + " AND TRIM(COALESCE(u.email, '')) <> ''",
        "SELECT u.phone AS part" + typed + person + own + people + " AND TRIM(COALESCE(u.phone, '')) <> ''",
        "SELECT c.name AS part" + typed + list + listContact + own + contactLists,
        "SELECT ci.value AS part" + typed + list + listContact + ids + own + contactLists,
        "SELECT u.full_name AS part" + typed + list + listPerson + own + peopleLists,
        "SELECT u.email AS part" + typed + list + listPerson + own + peopleLists
            + " AND TRIM(COALESCE(u.email, '')) <> ''",
        "SELECT u.phone AS part" + typed + list + listPerson + own + peopleLists
            + " AND TRIM(COALESCE(u.phone, '')) <> ''",
    };
    std::string all;
    for (const std::string& s : selects)
        all += (all.empty() ? "" : " UNION ALL ") + s;
    return all;
}

std::string placeholders(qsizetype n)
{
    std::string marks;
    for (qsizetype i = 0; i < n; ++i)
        marks += i ? ",?" : "?";
    return marks;
}

std::vector<Value> bound(const QStringList& uids)
{
    std::vector<Value> args;
    args.reserve(std::size_t(uids.size()));
    for (const QString& uid : uids)
        args.emplace_back(uid);
    return args;
}

//! The search rows of every record of \a uids, in one statement: the uid is no index of
//! the full-text table, so each statement reads the whole table once.
Statement deletion(const QStringList& uids)
{
    Statement in = recordquery::inList("record_uid", uids);
    return {"DELETE FROM record_search WHERE " + in.sql, std::move(in.args)};
}

Statement insertion(const QStringList& uids)
{
    // Joined, each part looks up the field of every value of the record; listed, the
    // statement first reads the workspace's fields into one list per part. The lists cost
    // about what joining a few dozen records does, so a save (one record) joins and a
    // pull's pages (hundreds) list.
    static const std::string joined = parts(FieldTypes::joined);
    static const std::string listed = parts(FieldTypes::listed);
    const std::string& content = uids.size() >= CollectionRecordDataAccess::kSearchListsFrom ? listed : joined;
    return {"INSERT INTO record_search (record_uid, content) SELECT r.uid, TRIM(COALESCE(r.reference, '') || ' ' || "
            "COALESCE((SELECT GROUP_CONCAT(part, ' ') FROM ("
                + content + ")), '')) FROM collection_records r WHERE r.uid IN (" + placeholders(uids.size())
                + ") AND r.deleted_on IS NULL",
            bound(uids)};
}

} // namespace record_search_index

std::vector<database::Statement> CollectionRecordDataAccess::searchRewrite(const QSet<QString>& uids)
{
    if (uids.isEmpty())
        return {};
    QStringList list(uids.begin(), uids.end());
    std::vector<database::Statement> statements{record_search_index::deletion(list)};
    for (const QStringList& chunk : recordquery::chunked(list, kUidChunk))
        statements.push_back(record_search_index::insertion(chunk));
    return statements;
}

Future<void> CollectionRecordDataAccess::reindexSearch(QSet<QString> uids)
{
    if (uids.isEmpty())
        return Future<void>::ready();
    // One transaction (a savepoint inside the caller's): a failed chunk leaves no record
    // without its row.
    return batchNow(searchRewrite(uids));
}

Future<void> CollectionRecordDataAccess::deleteSearch(QStringList uids)
{
    if (uids.isEmpty())
        return Future<void>::ready();
    return batchNow({record_search_index::deletion(recordquery::distinct(uids))});
}

} // namespace pellum::collection
