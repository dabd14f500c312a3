// The full-text rows of record_search: one per live record, its reference and the
// texts of its values (contacts and members named by the values joined in).

#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include "services/collection/data/tables/RecordQueryParts_p.h"

namespace pellum::collection {

namespace record_search_index {

using database::Statement;
using database::Value;

//! The value rows of the record, joined with their schema field.
constexpr const char* kTyped = " FROM collection_record_field_values v JOIN collection_schema_fields f ON f.uid = v.field";
//! A stored list, or NULL when the text is not a JSON array (nothing to read from it).
constexpr const char* kList = "(CASE WHEN json_valid(v.list) AND json_type(v.list) = 'array' THEN v.list END)";

std::string parts()
{
    const std::string own = " WHERE v.entity = r.uid";
    const std::string list = std::string(", json_each(") + kList + ") je";
    const std::string contact = " JOIN supabase_contacts c ON c.uid = v.string";
    const std::string listContact = " JOIN supabase_contacts c ON c.uid = je.value";
    const std::string person = " JOIN users u ON u.uid = v.string";
    const std::string listPerson = " JOIN users u ON u.uid = je.value";
    const std::string ids = " JOIN supabase_contact_identifiers ci ON ci.contact_id = c.id";
    const std::string typed = kTyped;
    std::vector<std::string> selects = {
        // Select and status values keep their option uid here: the uid is indexed.
        "SELECT v.string AS part" + typed + own
            + " AND f.type NOT IN ('contact', 'person') AND TRIM(COALESCE(v.string, '')) <> ''",
        "SELECT je.value AS part" + typed + list + own + " AND f.type NOT IN ('multi_contact', 'multi_person')",
        "SELECT json_extract(v.json, '$.address') AS part" + typed + own
            + " AND f.type = 'location' AND TRIM(COALESCE(json_extract(v.json, '$.address'), '')) <> ''",
        // The local calendar day, the day the screens show for the value.
        "SELECT strftime('%Y-%m-%d', v.date, 'unixepoch', 'localtime') AS part FROM collection_record_field_values v"
            + own + " AND v.date IS NOT NULL",
        "SELECT c.name AS part" + typed + contact + own + " AND f.type = 'contact'",
        "SELECT ci.value AS part" + typed + contact + ids + own + " AND f.type = 'contact'",
        "SELECT u.full_name AS part" + typed + person + own + " AND f.type = 'person'",
        "SELECT u.email AS part" + typed + person + own + " AND f.type = 'person' AND TRIM(COALESCE(u.email, '')) <> ''",
        "SELECT u.phone AS part" + typed + person + own + " AND f.type = 'person' AND TRIM(COALESCE(u.phone, '')) <> ''",
        "SELECT c.name AS part" + typed + list + listContact + own + " AND f.type = 'multi_contact'",
        "SELECT ci.value AS part" + typed + list + listContact + ids + own + " AND f.type = 'multi_contact'",
        "SELECT u.full_name AS part" + typed + list + listPerson + own + " AND f.type = 'multi_person'",
        "SELECT u.email AS part" + typed + list + listPerson + own
            + " AND f.type = 'multi_person' AND TRIM(COALESCE(u.email, '')) <> ''",
        "SELECT u.phone AS part" + typed + list + listPerson + own
            + " AND f.type = 'multi_person' AND TRIM(COALESCE(u.phone, '')) <> ''",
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
    static const std::string content = parts();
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
