/*
 * Converts runs to rows and back through ExtractionRunRow and runs the table's queries. A write
 * maps the run to a companion, checks it against the schema and hands it on as a change set; the
 * insert form is the update form with a missing id taken out, so both share one mapping. The list
 * queries extend the text of selectAllBuilder and go through runsOf, which starts the select and
 * converts its rows.
 */
#include "services/extraction/data/tables/ExtractionRunDataAccess.h"

#include "services/database/schema/AppSchema.h"
#include "services/extraction/data/tables/ExtractionRunRow.h"
#include "services/extraction/data/tables/RowFields_p.h"

#include <algorithm>

namespace pellum::extraction {

using database::Statement;
using database::Value;

ExtractionRunDataAccess::ExtractionRunDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "extraction_runs", "uid")
{
}

std::vector<std::string> ExtractionRunDataAccess::defaultOrdering() const
{
    // Newest start first; the column is qualified with its table name.
    return {R"("extraction_runs"."started_at" DESC)"};
}

ExtractionRun ExtractionRunDataAccess::domainFromDataClass(const database::Row& row, const AdditionalData&) const
{
    return ExtractionRunRow::read(row).toDomain();
}

ExtractionRunsCompanion ExtractionRunDataAccess::updateCompanion(const ExtractionRun& run) const
{
    // toColumns leaves empty fields absent, and an absent column stays out of the change set, so
    // an update would keep its old value. Setting NULL below makes a field that was emptied in the
    // run, such as error, empty in the table too.
    ExtractionRunsCompanion companion = ExtractionRunRow::of(run).toColumns();
    // Every column is written; an empty value as NULL.
    for (const database::ColumnDef& column : database::AppSchema::current().find("extraction_runs")->columns) {
        if (!companion.isPresent(column.name))
            companion.set(column.name, Value());
    }
    return companion;
}

ExtractionRunsCompanion ExtractionRunDataAccess::insertCompanion(const ExtractionRun& run) const
{
    ExtractionRunsCompanion companion = updateCompanion(run);
    // updateCompanion has put NULL here for a run without an id; clearing makes the column absent,
    // so the insert does not name it.
    if (!run.id())
        companion.clear("id");
    return companion;
}

database::ChangeSet ExtractionRunDataAccess::domainToInsertCompanion(const ExtractionRun& run) const
{
    const ExtractionRunsCompanion companion = insertCompanion(run);
    companion.validate(true);
    return companion.toChangeSet();
}

database::ChangeSet ExtractionRunDataAccess::domainToUpdateCompanion(const ExtractionRun& run) const
{
    const ExtractionRunsCompanion companion = updateCompanion(run);
    companion.validate(false);
    return companion.toChangeSet();
}

Future<std::vector<ExtractionRun>> ExtractionRunDataAccess::runsOf(Statement statement)
{
    Future<database::Rows> query = selectNow(std::move(statement));
    const database::Rows rows = co_await query;
    std::vector<ExtractionRun> out;
    out.reserve(rows.size());
    // A row that cannot be read throws FormatError here, so the call fails as a whole instead of
    // giving a shorter list.
    for (const database::Row& row : rows)
        out.push_back(domainFromDataClass(row, {}));
    co_return out;
}

Future<std::vector<ExtractionRun>> ExtractionRunDataAccess::getByUids(QSet<QString> uids)
{
    // This is the set's iteration order and the queries do not sort, so callers must not rely on
    // the order of the result.
    QStringList sorted(uids.begin(), uids.end());
    std::vector<ExtractionRun> out;
    for (qsizetype start = 0; start < sorted.size(); start += kUidSlice) {
        // For example, 1200 uids give the ranges 0 to 500, 500 to 1000 and 1000 to 1200, hence
        // three queries.
        const qsizetype end = std::min<qsizetype>(sorted.size(), start + kUidSlice);
        Statement statement{selectAllBuilder() + R"( WHERE "uid" IN ()", {}};
        for (qsizetype i = start; i < end; ++i) {
            // One placeholder per uid keeps the values bound. The loop condition makes sure that a
            // slice has at least one uid, so the IN list is not empty.
            statement.sql += i == start ? "?" : ", ?";
            statement.args.emplace_back(sorted[i]);
        }
        statement.sql += ")";
        Future<std::vector<ExtractionRun>> slice = runsOf(std::move(statement));
        std::vector<ExtractionRun> runs = co_await slice;
        for (ExtractionRun& run : runs)
            out.push_back(std::move(run));
    }
    co_return out;
}

Future<std::vector<ExtractionRun>> ExtractionRunDataAccess::getByOrganisation(QString organisation)
{
    return runsOf({selectAllBuilder() + R"( WHERE "organisation" = ? ORDER BY "started_at" DESC LIMIT )"
                       + std::to_string(kOrganisationLimit),
                   {Value(organisation)}});
}

Future<std::vector<ExtractionRun>> ExtractionRunDataAccess::getPendingPush(QString organisation)
{
    return runsOf({selectAllBuilder() + R"( WHERE "organisation" = ? AND "id" IS NULL)", {Value(organisation)}});
}

Future<std::optional<utils::Instant>> ExtractionRunDataAccess::lastUpdatedTimestamp()
{
    Future<database::Rows> query = selectNow({rowfield::latestChangeSql("extraction_runs"), {}});
    const database::Rows rows = co_await query;
    co_return rowfield::latestChange(rows);
}

} // namespace pellum::extraction
