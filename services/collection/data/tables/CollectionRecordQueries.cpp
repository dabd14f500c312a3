// The read side of collection_records for everything that lists records: pages under
// a review scope with field filters, a text query and an order, counts, the full-text
// search and one visible record.

#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include "services/collection/data/tables/RecordQueryParts_p.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/database/Row.h"
#include "services/database/convert/FtsQuery.h"

namespace pellum::collection {

namespace record_queries {

using database::Statement;
using database::Value;

// Already quoted, so it serves both as the FROM name and as the prefix that column() puts before
// each column.
constexpr const char* kRecords = "\"collection_records\"";

// Gives a fully qualified name, so column("uid") yields "collection_records"."uid". The prefix
// lets a subquery over another table still refer to the outer record row. The name is pasted in as
// it stands, so pass only fixed column names; values belong in the bound arguments.
std::string column(const char* name)
{
    return std::string(kRecords) + ".\"" + name + "\"";
}

Statement fromCondition(SqlCondition condition)
{
    return {std::move(condition.sql), std::move(condition.params)};
}

//! A record-time filter is a condition on the record row; every other filter selects the
//! records that have a matching value row.
Statement filterCondition(const FieldValuePtr& filter)
{
    const auto* date = dynamic_cast<const DateFieldFilter*>(filter.get());
    // Creation and update times are columns of the record itself, so they have no value row to
    // look up. A date filter on another field fails this test and takes the subquery below.
    if (date && (filter->fieldUid() == QLatin1String(DateSchemaField::kCreatedTimeUid)
                 || filter->fieldUid() == QLatin1String(DateSchemaField::kUpdatedTimeUid))) {
        SqlCondition time = date->recordTimeCondition();
        // A date filter that sets no bound has no SQL. The constant 1 is true for every row, which
        // keeps the combined WHERE valid without narrowing it.
        if (time.sql.empty())
            return {"1", {}};
        return fromCondition(std::move(time));
    }
    // The filter's expression is evaluated inside the subquery, against the value table's columns.
    // Because of IN, a record with several matching values is still listed once.
    SqlCondition own = filter->filterExpression();
    return {column("uid") + " IN (SELECT \"entity\" FROM \"collection_record_field_values\" WHERE " + own.sql + ")",
            std::move(own.params)};
}

//! A LIKE pattern that finds \a term anywhere, its own "%" and "_" matching only themselves.
QString literalPattern(const QString& term)
{
    // The outer signs are wildcards, while those in the term are escaped: 5% becomes %5\%%.
    // Queries using this pattern need ESCAPE '\' or the backslash would be matched literally.
    return QLatin1Char('%') + escapeLike(term) + QLatin1Char('%');
}

//! The text condition, or none for a query without usable terms.
std::optional<Statement> textCondition(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const database::FtsQuery fts = database::buildFtsQuery(*text);
    // Text without usable terms puts no restriction on a listing, so the page shows the same
    // records as without text. search() answers the same input with no hits.
    if (!fts.match && fts.literalShortTerms.isEmpty())
        return std::nullopt;
    // The match expression and the short terms are collected separately, since either may be
    // absent; the check above ensures that at least one statement reaches allOf.
    std::vector<Statement> inner;
    if (fts.match)
        inner.push_back({"record_search MATCH ?", {Value(*fts.match)}});
    for (const QString& term : fts.literalShortTerms)
        inner.push_back({"\"content\" LIKE ? ESCAPE '\\'", {Value(literalPattern(term))}});
    Statement all = recordquery::allOf(std::move(inner));
    return Statement{column("uid") + " IN (SELECT \"record_uid\" FROM \"record_search\" WHERE " + all.sql + ")",
                     std::move(all.args)};
}

// Each order ends with the uid, so rows with equal times, numbers or references still have one
// fixed sequence. Paging by LIMIT and OFFSET relies on this: with ties left open, a record could
// show up on two pages or on none.
std::vector<std::string> plainTerms(EntitySort sort)
{
    const std::string uid = column("uid") + " ASC";
    switch (sort) {
    case EntitySort::numberDesc:
        // SQLite treats NULL as the smallest value and would put it last in a descending order.
        // NULLS FIRST lifts records without a number to the top, newest first among themselves.
        return {column("seq_no") + " DESC NULLS FIRST", column("created_at") + " DESC", uid};
    case EntitySort::createdAtAsc: return {column("created_at") + " ASC", column("seq_no") + " ASC", uid};
    case EntitySort::updatedAtAsc: return {column("updated_at") + " ASC", column("seq_no") + " ASC", uid};
    case EntitySort::updatedAtDesc: return {column("updated_at") + " DESC", column("seq_no") + " DESC", uid};
    case EntitySort::referenceAsc: return {column("reference") + " ASC", column("seq_no") + " ASC", uid};
    case EntitySort::referenceDesc: return {column("reference") + " DESC", column("seq_no") + " DESC", uid};
    // Nearby shares the default order. It ranks records at equal distance, and is the whole order
    // when no location filter is present.
    case EntitySort::createdAtDesc:
    case EntitySort::nearby: break;
    }
    return {column("created_at") + " DESC", column("seq_no") + " DESC", uid};
}

// Appends SQL and arguments in the same sequence, because the placeholders are positional. Terms
// may be reordered only as whole statements, never by their text alone.
Statement joinedTerms(std::vector<Statement> terms)
{
    Statement out;
    for (Statement& term : terms) {
        out.sql += (out.sql.empty() ? "" : ", ") + term.sql;
        out.args.insert(out.args.end(), term.args.begin(), term.args.end());
    }
    return out;
}

//! The two attention terms of a scope with a user, else none.
std::vector<Statement> attentionTerms(const ReviewScope& scope, const QString& organisation)
{
    if (scope.kind() == ReviewScope::Kind::ReviewedOnly)
        return {};
    const std::string table = "collection_records";
    const Statement needs = ReviewScope::ownPendingCondition(table, scope.me(), organisation);
    const Statement latest = ReviewScope::latestOwnChangeAt(table, scope.me(), organisation);
    // Records that need the user's attention get 0 and the others 1, so ascending order puts the
    // former on top.
    Statement first{"CASE WHEN " + needs.sql + " THEN 0 ELSE 1 END ASC", needs.args};
    // Ranks the records needing attention by the latest own change, or by creation time where
    // there is none. Without an ELSE the other records all get NULL and tie here, leaving their
    // sequence to the terms that follow.
    Statement second{"CASE WHEN " + needs.sql + " THEN COALESCE(" + latest.sql + ", " + column("created_at")
                         + ") END DESC",
                     needs.args};
    // The condition stands before the COALESCE in the text, so its arguments must come before
    // those of the latest change. It is bound a second time because its placeholders occur in both
    // terms.
    second.args.insert(second.args.end(), latest.args.begin(), latest.args.end());
    return {std::move(first), std::move(second)};
}

} // namespace record_queries

using database::Row;
using database::Rows;
using database::Statement;
using database::Value;

// Builds the WHERE part for both the page and the count, so the two agree on which records belong
// to the listing. Put a new restriction here rather than in one of the callers.
Statement CollectionRecordDataAccess::buildGetFilters(const QString& organisation, const QStringList& collectionUids,
                                                      const ReviewScope& scope, const QStringList& recordUids,
                                                      const std::vector<FieldValuePtr>& fieldFilters,
                                                      const std::optional<QString>& textQuery)
{
    std::vector<Statement> parts;
    parts.push_back({record_queries::column("organisation") + " = ?", {Value(organisation)}});
    parts.push_back({record_queries::column("deleted_on") + " IS NULL", {}});
    parts.push_back(scope.filter());
    // An empty uid list means no restriction, not an empty result. A caller whose own selection
    // came out empty must not pass it on expecting no rows; the collection list below works the
    // same way.
    if (!recordUids.isEmpty())
        parts.push_back(recordquery::inList(record_queries::column("uid"), recordUids));
    if (!collectionUids.isEmpty())
        parts.push_back(recordquery::inList(record_queries::column("collection"), collectionUids));
    for (const FieldValuePtr& filter : fieldFilters)
        parts.push_back(record_queries::filterCondition(filter));
    if (auto text = record_queries::textCondition(textQuery))
        parts.push_back(std::move(*text));
    return recordquery::allOf(std::move(parts));
}

Statement CollectionRecordDataAccess::buildOrderingTerms(std::optional<EntitySort> sort,
                                                         const std::vector<FieldValuePtr>& fieldFilters)
{
    const EntitySort order = sort.value_or(EntitySort::createdAtDesc);
    std::vector<Statement> terms;
    if (order == EntitySort::nearby) {
        // Only the first location filter supplies the reference point. From latitude 52.0 and
        // longitude 4.0, a record at 52.3 and 3.9 scores 0.3 + 0.1 = 0.4.
        for (const FieldValuePtr& filter : fieldFilters) {
            const auto* near = dynamic_cast<const LocationFieldFilter*>(filter.get());
            if (!near)
                continue;
            // Manhattan distance in degrees; a record without coordinates in that field
            // has none, and NULL sorts first.
            terms.push_back({"(SELECT abs(\"latitude\" - ?) + abs(\"longitude\" - ?) FROM "
                             "\"collection_record_field_values\" WHERE \"entity\" = "
                                 + record_queries::column("uid") + " AND \"field\" = ? LIMIT 1) ASC",
                             {Value(near->lat()), Value(near->lng()), Value(filter->fieldUid())}});
            break;
        }
    }
    // Added for every sort, after the distance if there is one, so the uid tie-breaker is never
    // lost.
    for (std::string& term : record_queries::plainTerms(order))
        terms.push_back({std::move(term), {}});
    return record_queries::joinedTerms(std::move(terms));
}

Statement CollectionRecordDataAccess::entitiesStatement(const EntityQuery& query)
{
    Statement where = buildGetFilters(query.organisation, query.entityTypeUids, query.scope, query.entityUids,
                                      query.fieldFilters, query.textQuery);
    std::vector<Statement> order;
    // Attention terms go in front and therefore outrank the requested sort, which then orders
    // records only within equal attention ranks.
    if (query.attentionFirst)
        order = record_queries::attentionTerms(query.scope, query.organisation);
    order.push_back(buildOrderingTerms(query.sort, query.fieldFilters));
    Statement terms = record_queries::joinedTerms(std::move(order));
    Statement out{std::string("SELECT ") + record_queries::kRecords + ".* FROM " + record_queries::kRecords
                      + " WHERE " + where.sql + " ORDER BY " + terms.sql + " LIMIT ? OFFSET ?",
                  std::move(where.args)};
    // Arguments follow the placeholders through the text: WHERE, ORDER BY, LIMIT, OFFSET. Moving a
    // clause means moving its arguments too.
    out.args.insert(out.args.end(), terms.args.begin(), terms.args.end());
    out.args.emplace_back(query.limit);
    out.args.emplace_back(query.offset);
    return out;
}

Future<std::vector<Record>> CollectionRecordDataAccess::getEntities(EntityQuery query)
{
    return recordsOf(entitiesStatement(query));
}

// Ignores sort, limit and offset, so the result is the total over all pages, not the size of one.
Future<int> CollectionRecordDataAccess::countEntities(EntityQuery query)
{
    Statement where = buildGetFilters(query.organisation, query.entityTypeUids, query.scope, query.entityUids,
                                      query.fieldFilters, query.textQuery);
    Future<Rows> read = selectNow({std::string("SELECT count(") + record_queries::column("uid") + ") AS n FROM "
                                       + record_queries::kRecords + " WHERE " + where.sql,
                                   std::move(where.args)});
    const Rows rows = co_await read;
    co_return rows.empty() ? 0 : static_cast<int>(rows.front().at("n").toInt());
}

// The parameters are taken by value because this is a coroutine: references could dangle once it
// suspends and the caller's temporaries are gone.
Future<std::vector<RecordSearchHit>> CollectionRecordDataAccess::search(QString query, int limit,
                                                                        QString organisation, ReviewScope scope)
{
    const database::FtsQuery fts = database::buildFtsQuery(query);
    if (!fts.match && fts.literalShortTerms.isEmpty())
        co_return std::vector<RecordSearchHit>{};
    // Conditions and arguments grow in step, so each condition's values have to be added before
    // the next condition that binds any.
    std::vector<std::string> conditions;
    std::vector<Value> args;
    if (fts.match) {
        conditions.emplace_back("record_search MATCH ?");
        args.emplace_back(*fts.match);
    }
    for (const QString& term : fts.literalShortTerms) {
        conditions.emplace_back("rs.content LIKE ? ESCAPE '\\'");
        args.emplace_back(record_queries::literalPattern(term));
    }
    conditions.emplace_back("r.organisation = ?");
    args.emplace_back(organisation);
    conditions.emplace_back("r.deleted_on IS NULL");
    // OwnPending has no fixed fragment; its bound form over the alias selects the same rows.
    const Statement visible = scope.kind() == ReviewScope::Kind::OwnPending ? scope.filter("r") : scope.sql();
    conditions.push_back(visible.sql);
    args.insert(args.end(), visible.args.begin(), visible.args.end());
    // The limit is bound last because its placeholder closes the statement, after every condition.
    args.emplace_back(limit);
    std::string where;
    for (const std::string& c : conditions)
        where += (where.empty() ? "" : " AND ") + c;
    // bm25 works only in a full-text query with MATCH. With short terms alone the score is a
    // constant 0.0 and the reference decides the order. Better matches get lower bm25 values, so
    // plain ascending order puts the best hit first.
    const std::string sql =
        std::string("SELECT rs.record_uid AS record_uid, r.collection AS collection_uid, r.reference AS reference, "
                    "rs.content AS content, ")
        + (fts.match ? "bm25(record_search)" : "0.0")
        + " AS score, r.reviewed AS reviewed FROM record_search rs JOIN collection_records r ON r.uid = "
          "rs.record_uid WHERE "
        + where + " ORDER BY " + (fts.match ? "score" : "r.reference") + " LIMIT ?";
    Future<Rows> read = selectNow({sql, std::move(args)});
    const Rows rows = co_await read;
    std::vector<RecordSearchHit> hits;
    hits.reserve(rows.size());
    for (const Row& row : rows) {
        RecordSearchHit hit;
        hit.collectionUid = row.at("collection_uid").toQString();
        hit.content = row.at("content").toQString();
        hit.recordUid = row.at("record_uid").toQString();
        hit.reference = row.at("reference").toQString();
        hit.reviewed = row.at("reviewed").toInt() != 0;
        hit.score = row.at("score").toReal();
        hits.push_back(std::move(hit));
    }
    co_return hits;
}

// Returns nothing alike for an unknown uid, a deleted record and one outside the scope, so the
// caller can't tell these apart.
Future<std::optional<Record>> CollectionRecordDataAccess::getVisibleByUid(QString uid, ReviewScope scope)
{
    Statement where = recordquery::allOf({{record_queries::column("uid") + " = ?", {Value(uid)}},
                                          {record_queries::column("deleted_on") + " IS NULL", {}},
                                          scope.filter()});
    Future<std::vector<Record>> read = recordsOf({std::string("SELECT ") + record_queries::kRecords + ".* FROM "
                                                      + record_queries::kRecords + " WHERE " + where.sql + " LIMIT 1",
                                                  std::move(where.args)});
    std::vector<Record> found = co_await read;
    if (found.empty())
        co_return std::nullopt;
    co_return std::move(found.front());
}

} // namespace pellum::collection
