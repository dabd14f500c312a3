/*
 * Builds the SQL conditions that decide which records a query may see, each as text with "?"
 * placeholders plus the values to bind. Small helpers make single comparisons, `joined` combines
 * them, and `filter` picks the combination for the scope's kind before adding the decline
 * condition. `sql` does the same with fixed text over the alias "r". Placeholders are matched by
 * position, so the order of the text and of the arguments must change together.
 */
#include "services/collection/data/enums/ReviewScope.h"

#include "core/errors/Errors.h"
#include "services/database/data/TableSql.h"

#include <QtCore/QHashFunctions>

#include <utility>

namespace pellum::collection {

namespace review_scope_sql {

using database::Statement;
using database::Value;

std::string column(const std::string& table, const char* name)
{
    return database::TableSql::quote(table) + "." + database::TableSql::quote(name);
}

//! "(a) <op> (b)" with the arguments of both in order.
Statement joined(Statement a, const char* op, const Statement& b)
{
    // Both sides get parentheses because AND binds tighter than OR in SQL: an OR condition joined
    // to another by AND must stay one unit.
    a.sql = "(" + a.sql + ") " + op + " (" + b.sql + ")";
    // The arguments of `b` follow those of `a`, just as its placeholders do in the text.
    a.args.insert(a.args.end(), b.args.begin(), b.args.end());
    return a;
}

Statement reviewedIs(const std::string& table, bool reviewed)
{
    return {column(table, "reviewed") + " = ?", {Value(reviewed)}};
}

Statement createdBy(const std::string& table, const QString& me)
{
    return {column(table, "created_by") + " = ?", {Value(me)}};
}

//! The open changes of \a me in \a organisation, as a condition on ai_record_changes.
Statement openChangeOf(const QString& me, const QString& organisation)
{
    // Four placeholders take four values in this order: workspace, user, "pending", "failed".
    // Statements that embed this text must keep these values together and in place.
    const std::string changes = "ai_record_changes";
    return {column(changes, "organisation") + " = ? AND " + column(changes, "created_by") + " = ? AND "
                + column(changes, "status") + " IN (?, ?)",
            {Value(organisation), Value(me), Value("pending"), Value("failed")}};
}

} // namespace review_scope_sql

using database::Statement;
using database::Value;

ReviewScope::ReviewScope(Kind kind, QString me, QString organisation)
    : m_kind(kind), m_me(std::move(me)), m_organisation(std::move(organisation))
{
}

ReviewScope ReviewScope::reviewedOnly()
{
    // The unused fields stay empty, so any two ReviewedOnly scopes compare equal.
    return ReviewScope(Kind::ReviewedOnly, {}, {});
}

ReviewScope ReviewScope::withMine(QString me)
{
    return ReviewScope(Kind::WithMine, std::move(me), {});
}

ReviewScope ReviewScope::unreviewedMine(QString me)
{
    return ReviewScope(Kind::UnreviewedMine, std::move(me), {});
}

ReviewScope ReviewScope::ownPending(QString me, QString organisation)
{
    return ReviewScope(Kind::OwnPending, std::move(me), std::move(organisation));
}

Statement ReviewScope::notDeclining(const std::string& table)
{
    const std::string pending = review_scope_sql::column(table, "pending_review");
    // The NULL test is needed because in SQL NULL = 'reject' is NULL, and so is its negation.
    // Without it, a row with no pending decision would fail the condition and vanish from every
    // list.
    return {pending + " IS NULL OR NOT (" + pending + " = ?)", {Value("reject")}};
}

Statement ReviewScope::ownDraft(const std::string& table, const QString& me)
{
    return review_scope_sql::joined(review_scope_sql::reviewedIs(table, false), "AND", review_scope_sql::createdBy(table, me));
}

Statement ReviewScope::ownPendingCondition(const std::string& table, const QString& me, const QString& organisation)
{
    Statement open = review_scope_sql::openChangeOf(me, organisation);
    // The outer text adds no placeholder of its own, so the arguments of the open changes serve
    // unchanged.
    Statement changed{review_scope_sql::column(table, "uid") + " IN (SELECT " + review_scope_sql::column("ai_record_changes", "record_uid")
                          + " FROM \"ai_record_changes\" WHERE " + open.sql + ")",
                      std::move(open.args)};
    // The draft's values come first: false, me, organisation, me, "pending", "failed", six for six
    // placeholders.
    return review_scope_sql::joined(ownDraft(table, me), "OR", changed);
}

Statement ReviewScope::latestOwnChangeAt(const std::string& table, const QString& me, const QString& organisation)
{
    Statement open = review_scope_sql::openChangeOf(me, organisation);
    // The subquery is tied to the outer row through its uid, so `table` must be the name or alias
    // the surrounding statement uses. MAX over no rows gives null, not a missing row.
    return {"(SELECT MAX(" + review_scope_sql::column("ai_record_changes", "created_at") + ") FROM \"ai_record_changes\" WHERE "
                + open.sql + " AND " + review_scope_sql::column("ai_record_changes", "record_uid") + " = " + review_scope_sql::column(table, "uid") + ")",
            std::move(open.args)};
}

Statement ReviewScope::filter(const std::string& table) const
{
    Statement scope;
    switch (m_kind) {
    case Kind::ReviewedOnly: scope = review_scope_sql::reviewedIs(table, true); break;
    case Kind::WithMine: scope = review_scope_sql::joined(review_scope_sql::reviewedIs(table, true), "OR", review_scope_sql::createdBy(table, m_me)); break;
    case Kind::UnreviewedMine: scope = ownDraft(table, m_me); break;
    case Kind::OwnPending: scope = ownPendingCondition(table, m_me, m_organisation); break;
    }
    // The decline condition is added last for every kind, and its value is bound last.
    // WithMine("u1") binds true, "u1", "reject".
    return review_scope_sql::joined(std::move(scope), "AND", notDeclining(table));
}

const char* ReviewScope::notDecliningSql()
{
    // The decision is written into the text, so this fragment adds no argument to the statement it
    // joins.
    return "(r.pending_review IS NULL OR r.pending_review <> 'reject')";
}

Statement ReviewScope::sql() const
{
    Statement review;
    switch (m_kind) {
    case Kind::ReviewedOnly: review = {"r.reviewed = 1", {}}; break;
    case Kind::WithMine: review = {"r.reviewed = 1 OR r.created_by = ?", {Value(m_me)}}; break;
    case Kind::UnreviewedMine: review = {"r.reviewed = 0 AND r.created_by = ?", {Value(m_me)}}; break;
    case Kind::OwnPending: throw ArgumentError("OwnPending has no raw SQL form");
    }
    // The parentheses matter for WithMine: without them the AND would apply only to the created_by
    // part, and reviewed records with a waiting decline would show.
    review.sql = "(" + review.sql + ") AND " + notDecliningSql();
    return review;
}

QString ReviewScope::toString() const
{
    switch (m_kind) {
    case Kind::ReviewedOnly: return QStringLiteral("ReviewedOnly()");
    case Kind::WithMine: return QStringLiteral("WithMine(") + m_me + QLatin1Char(')');
    case Kind::UnreviewedMine: return QStringLiteral("UnreviewedMine(") + m_me + QLatin1Char(')');
    case Kind::OwnPending: return QStringLiteral("OwnPending(") + m_me + QStringLiteral(", ") + m_organisation + QLatin1Char(')');
    }
    return {};
}

std::size_t ReviewScope::hash() const
{
    // The factory leaves both strings empty for this kind, so the kind alone is enough and equal
    // scopes still hash alike.
    if (m_kind == Kind::ReviewedOnly)
        return ::qHash(static_cast<int>(m_kind), std::size_t(0));
    return qHashMulti(0, static_cast<int>(m_kind), m_me, m_organisation);
}

std::size_t qHash(const ReviewScope& scope, std::size_t seed)
{
    // The scope's own hash is computed with a fixed seed; the container's seed is mixed in only
    // here.
    return scope.hash() ^ seed;
}

} // namespace pellum::collection
