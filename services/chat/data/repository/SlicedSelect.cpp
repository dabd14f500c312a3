/*
 * Runs several statements as if they were one and restores a common order over their rows.
 * selectAll joins the results in statement order, so each part is sorted only within itself;
 * orderRows then sorts the whole in memory, with compare standing in for SQLite's own ordering of
 * values.
 */
#include "services/chat/data/repository/SlicedSelect.h"

#include <algorithm>
#include <iterator>

namespace pellum::chat::query {

namespace {

// Integer and Real share a rank, so 2 and 2.5 are compared as numbers and not by their type.
int typeRank(const database::Value& v)
{
    switch (v.type()) {
    case database::Value::Type::Null:
        return 0;
    case database::Value::Type::Integer:
    case database::Value::Type::Real:
        return 1;
    case database::Value::Type::Text:
        return 2;
    case database::Value::Type::Blob:
        return 3;
    }
    return 0;
}

int compare(const database::Value& a, const database::Value& b)
{
    const int ra = typeRank(a);
    const int rb = typeRank(b);
    // Past this point both values have the same rank, which the dereferences of textIf and blobIf
    // below rely on.
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (a.type()) {
    case database::Value::Type::Integer:
    case database::Value::Type::Real:
        // Two integers are not compared as doubles, which cannot tell 9007199254740993 from
        // 9007199254740992.
        if (a.type() == database::Value::Type::Integer && b.type() == database::Value::Type::Integer)
            return a.toInt() < b.toInt() ? -1 : (a.toInt() > b.toInt() ? 1 : 0);
        return a.toReal() < b.toReal() ? -1 : (a.toReal() > b.toReal() ? 1 : 0);
    case database::Value::Type::Text: {
        const int c = a.textIf()->compare(*b.textIf());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case database::Value::Type::Blob: {
        const auto& x = *a.blobIf();
        const auto& y = *b.blobIf();
        if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end()))
            return -1;
        return std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end()) ? 1 : 0;
    }
    case database::Value::Type::Null:
        break;
    }
    return 0;
}

} // namespace

Future<database::Rows> selectAll(database::Connection& connection, std::vector<database::Statement> statements)
{
    std::vector<Future<database::Rows>> pending;
    pending.reserve(statements.size());
    for (auto& statement : statements)
        pending.push_back(connection.select(std::move(statement.sql), std::move(statement.args)));
    database::Rows all;
    // Awaiting in queue order keeps the rows in statement order, whichever result is ready first.
    for (auto& future : pending) {
        database::Rows rows = co_await future;
        if (all.empty())
            all = std::move(rows);
        else
            all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    co_return all;
}

void orderRows(database::Rows& rows, const std::vector<OrderTerm>& terms)
{
    // The first term whose values differ decides. A full tie returns false both ways, as the sort
    // requires of a strict ordering.
    std::stable_sort(rows.begin(), rows.end(), [&](const database::Row& a, const database::Row& b) {
        for (const auto& term : terms) {
            const int c = compare(a.at(term.column), b.at(term.column));
            if (c != 0)
                return term.descending ? c > 0 : c < 0;
        }
        return false;
    });
}

} // namespace pellum::chat::query
