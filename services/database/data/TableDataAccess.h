#pragma once

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/database/data/ChangeSet.h"
#include "services/database/data/TableDataAccessBase.h"
#include "services/database/service/WriteQueue.h"

#include <QtCore/QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace pellum::database {

//! \brief Typed access to one table of app.sqlite: maps rows to the domain objects of
//! a repository and offers the same reads and writes for every table.
//!
//! A subclass supplies the mapping and the primary key, and where it needs them joins,
//! extra data per row, ordering and grouping. Every write runs through its database's
//! write queue (`writeQueue().run`), so it takes a write turn or joins the one its caller
//! holds. Reads take none. Failures are never turned into empty results: a failed lookup
//! is logged and fails, it does not read as "no row".
//!
//! \warning `insert(…, true)`, `update(…, true)` and `insertMultiple(…, true)` use
//! INSERT OR REPLACE. SQLite carries that out by deleting the conflicting row and
//! inserting a new one, and with foreign keys on the delete cascades: every child row
//! under ON DELETE CASCADE (identifiers of a contact, changes of a workspace, …) is gone
//! afterwards. For a table that other tables reference with cascades, write with
//! `upsert` / `upsertMultiple` (INSERT … ON CONFLICT DO UPDATE), which changes the row
//! in place.
template<typename Domain>
class TableDataAccess : public TableDataAccessBase
{
public:
    using AdditionalData = QVariantMap;

    TableDataAccess(ConnectionProvider connection, std::string table, std::string primaryKeyColumn)
        : TableDataAccessBase(std::move(connection), std::move(table), std::move(primaryKeyColumn))
    {
    }

    // Builders: SQL text for a subclass's own queries.
    std::string selectAllBuilder() const { return sql().selectAll(); }
    std::string selectBuilder() const { return sql().select(joins()); }
    std::string selectOnlyBuilder(const std::vector<std::string>& columns) const { return sql().selectOnly(columns); }
    //! selectBuilder ordered by \a orderBy then defaultOrdering, grouped, limited.
    std::string getAllBuilder(std::optional<int> limit = std::nullopt, std::vector<std::string> orderBy = {}) const
    {
        for (auto& term : defaultOrdering())
            orderBy.push_back(std::move(term));
        return sql().selectList(joins(), orderBy, groupByExpressions(), limit);
    }
    Statement primaryKeyPredicate(const Value& key) const { return sql().primaryKeyPredicate(key); }

    //! The object whose primary key is \a key, or nothing when there is no such row.
    //! Fails with TimeoutError("Database query timed out") after the lookup time-out,
    //! and with the query's error on any other failure.
    Future<std::optional<Domain>> select(Value key);
    //! Every row, in list order (defaultOrdering: primary key ascending).
    Future<std::vector<Domain>> getAll();

    //! The new row's id. With \a replace, INSERT OR REPLACE (see the class warning).
    Future<int64_t> insert(Domain object, bool replace = false);
    //! Inserts, or changes the existing row with the same primary key in place.
    Future<void> upsert(Domain object);
    //! All rows in one batch; an empty list issues no statement. \a upsert: INSERT OR
    //! REPLACE (see the class warning).
    Future<void> insertMultiple(std::vector<Domain> objects, bool upsert = false);
    //! As upsert, for every object, in one batch.
    Future<void> upsertMultiple(std::vector<Domain> objects);
    //! The rows changed. Without \a insertOrReplace, the update change set's columns of
    //! the row with the object's key (0 without a statement when the set is empty).
    //! With it, `insert(object, true)` and 1. Failures propagate.
    Future<int> update(Domain object, bool insertOrReplace = false);
    //! True when a row with the object's key was deleted.
    Future<bool> remove(Domain object);
    Future<int> deleteByPrimaryKey(Value key);
    //! Deletes the rows matching \a condition (SQL with bound arguments).
    Future<int> deleteAll(Statement condition);
    //! Deletes every row; the table stays.
    Future<void> recreate();
    //! Runs \a action in one write turn and one database transaction: committed when it
    //! completes, rolled back when it fails (the failure propagates). Writes of the
    //! action through any data access join the turn.
    Future<void> transaction(std::function<Future<void>(TableDataAccess&)> action);

protected:
    //! The domain object of \a row (the table's columns first, then joined ones).
    virtual Domain domainFromDataClass(const Row& row, const AdditionalData& data) const = 0;
    virtual ChangeSet domainToInsertCompanion(const Domain& object) const = 0;
    virtual ChangeSet domainToUpdateCompanion(const Domain& object) const = 0;
    virtual Value extractPrimaryKey(const Domain& object) const = 0;

    //! JOIN clauses added to every joined select.
    virtual std::string joins() const { return {}; }
    virtual Future<AdditionalData> additionalData(const Row& row) const
    {
        (void)row;
        return Future<AdditionalData>::ready({});
    }
    virtual std::vector<std::string> defaultOrdering() const
    {
        return {TableSql::quote(sql().table()) + "." + TableSql::quote(sql().primaryKeyColumn()) + " ASC"};
    }
    virtual std::vector<std::string> groupByExpressions() const { return {}; }

private:
    Future<std::optional<Row>> findByPrimaryKey(Value key);
    Future<Domain> mapRow(Row row);
    std::vector<Statement> insertStatements(const std::vector<Domain>& objects, bool replace, bool upsert) const;
};

} // namespace pellum::database

#include "services/database/data/TableDataAccess_p.h"
