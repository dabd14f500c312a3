/*
 * Turns coverage segments into rows of one table and back, and runs the queries that tell which
 * stretches of a room's messages were processed or failed. Queries that need whole segments pass a
 * statement to segments, which selects the rows and maps them through domainFromDataClass; the
 * others select a few columns and read them by position. Values go in through ? placeholders, so
 * SQL text and argument list must be extended in the same order. doneStretches and stretchEnds
 * work as a pair: the first gives light records with row numbers, the second fetches the event ids
 * for chosen rows.
 */
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"

#include "core/utils/IsoTime.h"
#include "services/extraction/data/tables/ExtractionColumns_p.h"

namespace pellum::extraction {

using database::ChangeSet;
using database::Row;
using database::Rows;
using database::Statement;
using database::Value;

namespace coverage_access {

// Must be the same text that value(status) writes to the column, since the queries compare it as
// it stands.
const Value kDone = Value("done");
const Value kFailed = Value("failed");

//! organisation, room and collection, in the order of the table's index.
std::string baseCondition(const QString& organisation, const QString& roomId, const QString& collection,
                          std::vector<Value>& args)
{
    // Binds the three values in the order of the placeholders returned below, so status and time
    // bounds that follow in the text must be appended after this call.
    args.emplace_back(organisation);
    args.emplace_back(roomId);
    args.emplace_back(collection);
    return R"("organisation" = ? AND "room_id" = ? AND "collection" = ?)";
}

} // namespace coverage_access

ExtractionCoverageDataAccess::ExtractionCoverageDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "extraction_coverage", "uid")
{
}

// Columns that may be NULL go through the optional helpers, the rest are read directly. The from
// and to times are in milliseconds while the processed, created and updated times are in seconds;
// the wrong helper would put an instant off by a factor of 1000.
ExtractionCoverage ExtractionCoverageDataAccess::domainFromDataClass(const Row& row, const AdditionalData& data) const
{
    (void)data;
    ExtractionCoverage::Make make;
    make.id = columns::optionalInteger(row.at("id"));
    make.uid = row.at("uid").toQString();
    make.organisation = row.at("organisation").toQString();
    make.roomId = row.at("room_id").toQString();
    make.collection = row.at("collection").toQString();
    make.run = columns::optionalText(row.at("run"));
    make.fromTs = columns::fromMillis(row.at("from_ts"));
    make.fromEventId = row.at("from_event_id").toQString();
    make.toTs = columns::fromMillis(row.at("to_ts"));
    make.toEventId = row.at("to_event_id").toQString();
    make.summary = columns::optionalText(row.at("summary"));
    make.tapeRef = columns::optionalText(row.at("tape_ref"));
    make.processedAt = columns::fromSeconds(row.at("processed_at"));
    make.status = coverageStatusFromValue(row.at("status").toQString());
    make.supersededBy = columns::optionalText(row.at("superseded_by"));
    make.createdByUid = columns::optionalText(row.at("created_by"));
    make.updatedByUid = columns::optionalText(row.at("updated_by"));
    make.createdAt = columns::fromSeconds(row.at("created_at"));
    make.updatedAt = columns::optionalSeconds(row.at("updated_at"));
    return ExtractionCoverage(std::move(make));
}

// Mirror of domainFromDataClass: a column added to one must be added to the other, in the same
// unit. An absent optional is written as NULL rather than left out of the set.
ChangeSet ExtractionCoverageDataAccess::domainToUpdateCompanion(const ExtractionCoverage& c) const
{
    ChangeSet set;
    set.set("id", columns::integer(c.id()));
    set.set("uid", c.uid());
    set.set("organisation", c.organisation());
    set.set("room_id", c.roomId());
    set.set("collection", c.collection());
    set.set("run", columns::text(c.run()));
    set.set("from_ts", columns::millis(c.fromTs()));
    set.set("from_event_id", c.fromEventId());
    set.set("to_ts", columns::millis(c.toTs()));
    set.set("to_event_id", c.toEventId());
    set.set("summary", columns::text(c.summary()));
    set.set("tape_ref", columns::text(c.tapeRef()));
    set.set("processed_at", columns::seconds(c.processedAt()));
    set.set("status", value(c.status()));
    set.set("superseded_by", columns::text(c.supersededBy()));
    set.set("created_by", columns::text(c.createdByUid()));
    set.set("updated_by", columns::text(c.updatedByUid()));
    set.set("created_at", columns::seconds(c.createdAt()));
    set.set("updated_at", columns::seconds(c.updatedAt()));
    return set;
}

ChangeSet ExtractionCoverageDataAccess::domainToInsertCompanion(const ExtractionCoverage& c) const
{
    ChangeSet all = domainToUpdateCompanion(c);
    return c.id() ? all : columns::withoutId(all);
}

// The statement is taken by value so that it stays alive in the coroutine. The mapping runs after
// the await and uses this, so the object must outlive the returned future.
Future<std::vector<ExtractionCoverage>> ExtractionCoverageDataAccess::segments(Statement statement)
{
    Future<Rows> query = selectNow(std::move(statement));
    const Rows rows = co_await query;
    co_return columns::mapRows<ExtractionCoverage>(rows, [this](const Row& row) { return domainFromDataClass(row, {}); });
}

Future<std::map<QString, utils::Instant>> ExtractionCoverageDataAccess::lastReadByCollection(
    std::vector<QString> collections, QString organisation, std::optional<std::vector<QString>> rooms)
{
    std::map<QString, utils::Instant> latest;
    const std::vector<QString> wanted = columns::distinct(collections);
    if (wanted.empty())
        co_return latest;
    // No rooms given means every room: one statement without a room condition.
    std::vector<std::optional<std::vector<QString>>> roomBatches;
    // None and an empty list differ here: none adds one batch without a room condition, an empty
    // list adds no batch, so the loop below is skipped and the map stays empty.
    if (!rooms) {
        roomBatches.emplace_back(std::nullopt);
    } else {
        for (std::vector<QString>& batch : columns::batches(columns::distinct(*rooms), kRoomBatch))
            roomBatches.emplace_back(std::move(batch));
    }
    for (const auto& batch : roomBatches) {
        Statement s;
        s.sql = R"(SELECT "collection", MAX("processed_at") FROM "extraction_coverage" WHERE "organisation" = ?)";
        s.args.emplace_back(organisation);
        s.sql += R"( AND "collection" IN )" + columns::inList(wanted, s.args);
        s.sql += R"( AND "status" = ?)";
        // Bound before the room ids because its placeholder stands before theirs; swapping the two
        // steps would compare the status with a room id.
        s.args.push_back(coverage_access::kDone);
        if (batch)
            s.sql += R"( AND "room_id" IN )" + columns::inList(*batch, s.args);
        s.sql += R"( GROUP BY "collection")";
        Future<Rows> query = selectNow(std::move(s));
        const Rows rows = co_await query;
        for (const Row& row : rows) {
            if (row.at(1).isNull())
                continue;
            const utils::Instant time = columns::fromSeconds(row.at(1));
            const QString collection = row.at(0).toQString();
            // A collection can turn up once per room batch, so the later time is kept: 100 s from
            // the first batch and 250 s from the second leave 250 s.
            const auto it = latest.find(collection);
            if (it == latest.end())
                latest.emplace(collection, time);
            else if (time > it->second)
                it->second = time;
        }
    }
    co_return latest;
}

Future<std::map<QString, utils::Instant>> ExtractionCoverageDataAccess::earliestFromByRoom(
    QString collection, QString organisation, std::vector<QString> rooms)
{
    std::map<QString, utils::Instant> earliest;
    // Rooms are made distinct before they are split, so a room falls into one batch and its MIN is
    // final; no comparison across batches is needed as in lastReadByCollection.
    for (const std::vector<QString>& batch : columns::batches(columns::distinct(rooms), kRoomBatch)) {
        Statement s;
        s.sql = R"(SELECT "room_id", MIN("from_ts") FROM "extraction_coverage" WHERE "organisation" = ?)"
                R"( AND "collection" = ? AND "room_id" IN )";
        s.args.emplace_back(organisation);
        s.args.emplace_back(collection);
        s.sql += columns::inList(batch, s.args);
        s.sql += R"( AND "status" IN (?, ?) GROUP BY "room_id")";
        s.args.push_back(coverage_access::kDone);
        s.args.push_back(coverage_access::kFailed);
        Future<Rows> query = selectNow(std::move(s));
        const Rows rows = co_await query;
        for (const Row& row : rows) {
            if (!row.at(1).isNull())
                earliest.insert_or_assign(row.at(0).toQString(), columns::fromMillis(row.at(1)));
        }
    }
    co_return earliest;
}

// Works in two queries: the first finds the closest done segment on the asked side, the second
// looks for a failed one in between. A hit in the second gives none, not the next done segment
// further away.
Future<std::optional<ExtractionCoverage>> ExtractionCoverageDataAccess::adjacentSegment(
    bool before, utils::Instant moment, QString collection, QString organisation, QString roomId)
{
    const Value at = columns::millis(moment);
    Statement candidate;
    candidate.sql = selectAllBuilder() + " WHERE "
        + coverage_access::baseCondition(organisation, roomId, collection, candidate.args) + R"( AND "status" = ?)";
    candidate.args.push_back(coverage_access::kDone);
    // Both bounds are inclusive, so a segment that ends or starts exactly at the moment counts as
    // adjacent.
    candidate.sql += before ? R"( AND "to_ts" <= ? ORDER BY "to_ts" DESC LIMIT 1)"
                            : R"( AND "from_ts" >= ? ORDER BY "from_ts" ASC LIMIT 1)";
    candidate.args.push_back(at);
    Future<std::vector<ExtractionCoverage>> found = segments(std::move(candidate));
    std::vector<ExtractionCoverage> nearest = co_await found;
    if (nearest.empty())
        co_return std::nullopt;

    // A failed stretch between the moment and the candidate breaks the neighbourhood.
    Statement gap;
    gap.sql = R"(SELECT 1 FROM "extraction_coverage" WHERE )"
        + coverage_access::baseCondition(organisation, roomId, collection, gap.args) + R"( AND "status" = ?)";
    gap.args.push_back(coverage_access::kFailed);
    if (before) {
        // Both bounds are strict, and only the failed segment's end is looked at. With a moment of
        // 10000 ms and a done segment ending at 7000 ms, a failed one ending at 8000 ms blocks it,
        // while one ending at 7000 or 10000 ms does not.
        gap.sql += R"( AND "to_ts" > ? AND "to_ts" < ? LIMIT 1)";
        gap.args.push_back(columns::millis(nearest.front().toTs()));
    } else {
        // The same test on start times. The candidate's bound comes first here as well, so the
        // moment can be appended last for both directions.
        gap.sql += R"( AND "from_ts" < ? AND "from_ts" > ? LIMIT 1)";
        gap.args.push_back(columns::millis(nearest.front().fromTs()));
    }
    gap.args.push_back(at);
    Future<Rows> blocking = selectNow(std::move(gap));
    const Rows rows = co_await blocking;
    if (!rows.empty())
        co_return std::nullopt;
    co_return std::move(nearest.front());
}

Future<std::vector<ExtractionCoverage>> ExtractionCoverageDataAccess::doneSegments(QString collection,
                                                                                   QString organisation, QString roomId)
{
    Statement s;
    s.sql = selectAllBuilder() + " WHERE " + coverage_access::baseCondition(organisation, roomId, collection, s.args)
        + R"( AND "status" = ? ORDER BY "to_ts" DESC)";
    s.args.push_back(coverage_access::kDone);
    return segments(std::move(s));
}

Future<std::vector<ExtractionCoverageDataAccess::DoneStretch>> ExtractionCoverageDataAccess::doneStretches(
    std::vector<QString> collections, QString organisation, QString roomId)
{
    const std::vector<QString> wanted = columns::distinct(collections);
    if (wanted.empty())
        co_return std::vector<DoneStretch>{};
    Statement s;
    s.sql = R"(SELECT "rowid", "collection", "from_ts", "to_ts", "processed_at" FROM "extraction_coverage")"
            R"( WHERE "organisation" = ? AND "room_id" = ? AND "collection" IN )";
    s.args = {Value(organisation), Value(roomId)};
    s.sql += columns::inList(wanted, s.args) + R"( AND "status" = ?)";
    s.args.push_back(coverage_access::kDone);
    Future<Rows> query = selectNow(std::move(s));
    // Moved into the await: the rows are handed over, not copied.
    const Rows rows = co_await std::move(query);
    // By position, in the order selected: a room's thousands of rows spare a name lookup per
    // value, and each shares the text of its collection as asked instead of a copy of its own.
    std::vector<std::string> wantedText;
    wantedText.reserve(wanted.size());
    for (const QString& uid : wanted)
        wantedText.push_back(uid.toStdString());
    // Gives back the caller's own string when the stored text equals one of those asked for, and
    // otherwise a string made from the value. The search is linear in the number of collections
    // asked for.
    const auto collectionOf = [&](const Value& value) {
        if (const std::string* text = value.textIf()) {
            for (std::size_t i = 0; i < wantedText.size(); ++i)
                if (wantedText[i] == *text)
                    return wanted[i];
        }
        return value.toQString();
    };
    co_return columns::mapRows<DoneStretch>(rows, [&](const Row& row) {
        // The positions follow the SELECT list: the row number is selected first but is the last
        // field of DoneStretch.
        return DoneStretch{collectionOf(row.at(1)), columns::fromMillis(row.at(2)), columns::fromMillis(row.at(3)),
                           columns::fromSeconds(row.at(4)), row.at(0).toInt()};
    });
}

Future<std::vector<ExtractionCoverageDataAccess::StretchEnds>> ExtractionCoverageDataAccess::stretchEnds(
    std::vector<std::int64_t> rows)
{
    if (rows.empty())
        co_return std::vector<StretchEnds>{};
    // The rows go in as one JSON array, however many there are.
    std::string list = "[";
    // A list longer than the opening bracket already holds a number, so the comma goes in front of
    // the next: 3 and 7 give [3,7].
    for (const std::int64_t row : rows) {
        if (list.size() > 1)
            list += ',';
        list += std::to_string(row);
    }
    list += ']';
    // json_each unfolds the array into rows, so a single placeholder serves any count and the
    // limit on bound variables plays no part. A row number given twice still gives one result, as
    // IN only tests membership.
    Future<Rows> query = selectNow({R"(SELECT "rowid", "from_ts", "to_ts", "from_event_id", "to_event_id")"
                                    R"( FROM "extraction_coverage" WHERE "rowid" IN (SELECT "value" FROM json_each(?)))",
                                    {Value(std::move(list))}});
    const Rows found = co_await std::move(query);
    co_return columns::mapRows<StretchEnds>(found, [](const Row& row) {
        return StretchEnds{row.at(0).toInt(), columns::fromMillis(row.at(1)), columns::fromMillis(row.at(2)),
                           row.at(3).toQString(), row.at(4).toQString()};
    });
}

Future<std::vector<ExtractionCoverage>> ExtractionCoverageDataAccess::failedSegmentsOfRun(QString collection,
                                                                                          QString roomId, QString run)
{
    // The values are bound in the order of the placeholders, run, room, collection, which is the
    // reverse of the parameter order. All three are strings, so the compiler would not notice a
    // swap.
    return segments({selectAllBuilder() + R"( WHERE "run" = ? AND "room_id" = ? AND "collection" = ? AND "status" = ?)",
                     {Value(run), Value(roomId), Value(collection), coverage_access::kFailed}});
}

Future<std::vector<ExtractionCoverage>> ExtractionCoverageDataAccess::forReport(
    std::vector<QString> collections, QString organisation, std::optional<std::vector<QString>> rooms)
{
    Statement s;
    s.sql = selectAllBuilder() + R"( WHERE "organisation" = ?)";
    s.args.emplace_back(organisation);
    // An empty room list lifts the restriction here, whereas in lastReadByCollection it selects
    // nothing.
    if (rooms && !rooms->empty())
        s.sql += R"( AND "room_id" IN )" + columns::inList(columns::distinct(*rooms), s.args);
    if (!collections.empty())
        s.sql += R"( AND "collection" IN )" + columns::inList(columns::distinct(collections), s.args);
    s.sql += R"( ORDER BY "to_ts" DESC LIMIT )" + std::to_string(kReportLimit);
    return segments(std::move(s));
}

Future<std::vector<ExtractionCoverage>> ExtractionCoverageDataAccess::forRun(QString run)
{
    return segments({selectAllBuilder() + R"( WHERE "run" = ? ORDER BY "to_ts" DESC)", {Value(run)}});
}

Future<std::optional<utils::Instant>> ExtractionCoverageDataAccess::lastUpdatedTimestamp()
{
    return columns::newestOf(selectNow(columns::newestTimesStatement(sql().table())));
}

} // namespace pellum::extraction
