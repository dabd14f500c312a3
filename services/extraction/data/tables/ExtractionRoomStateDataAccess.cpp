/*
 * Keeps the digest, open items and covered range of a room and collection pair in one table. Reads
 * of whole states pass through states, which maps the rows with domainFromDataClass, and the open
 * items travel as JSON text in a single column. storeByPair prepares its statements first and runs
 * them as one batch in a turn of the write queue, replacing a row that holds the same pair under
 * another uid.
 */
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"

#include "core/errors/Errors.h"
#include "services/database/service/WriteQueue.h"
#include "services/extraction/data/tables/ExtractionColumns_p.h"

#include <nlohmann/json.hpp>

namespace pellum::extraction {

using database::ChangeSet;
using database::Row;
using database::Rows;
using database::Statement;
using database::Value;

ExtractionRoomStateDataAccess::ExtractionRoomStateDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "extraction_room_states", "uid")
{
}

std::vector<ExtractionOpenItem> ExtractionRoomStateDataAccess::decodeOpenItems(const Value& stored)
{
    // The rules of MapListConverter, read straight into the model's JSON.
    const std::string text = stored.toText();
    // These exact texts are answered without parsing. Other spellings go on: "[ ]" parses to an
    // empty array and passes the checks below, while "null" with a space around it parses to null
    // and is refused.
    if (text.empty() || text == "null" || text == "[]")
        return {};
    // With exceptions turned off, broken JSON comes back as a discarded value, so it ends in the
    // same FormatError as valid JSON of another kind, such as {"a":1}.
    const Json list = Json::parse(text, nullptr, false);
    if (list.is_discarded() || !list.is_array())
        throw FormatError("Stored open items are not a JSON list");
    // Checked before any item is built, so [1] is refused here and openItemsFromJson gets only
    // objects.
    for (const Json& element : list) {
        if (!element.is_object())
            throw FormatError("Stored open items hold an element that is not an object");
    }
    return ExtractionRoomState::openItemsFromJson(list);
}

Value ExtractionRoomStateDataAccess::encodeOpenItems(const std::vector<ExtractionOpenItem>& items)
{
    return Value(ExtractionRoomState::openItemsJson(items).dump());
}

ExtractionRoomState ExtractionRoomStateDataAccess::domainFromDataClass(const Row& row, const AdditionalData& data) const
{
    (void)data;
    ExtractionRoomState::Make make;
    make.id = columns::optionalInteger(row.at("id"));
    make.uid = row.at("uid").toQString();
    make.organisation = row.at("organisation").toQString();
    make.roomId = row.at("room_id").toQString();
    make.collection = row.at("collection").toQString();
    make.digest = columns::optionalText(row.at("digest"));
    // A FormatError from here is not caught in this class, so one unreadable row fails the whole
    // query that reads it, not just that state.
    make.openItems = decodeOpenItems(row.at("open_items"));
    // The covered bounds may be NULL, unlike from_ts and to_ts of a coverage segment, hence the
    // optional helpers.
    make.coveredFromTs = columns::optionalMillis(row.at("covered_from_ts"));
    make.coveredFromEventId = columns::optionalText(row.at("covered_from_event_id"));
    make.coveredToTs = columns::optionalMillis(row.at("covered_to_ts"));
    make.coveredToEventId = columns::optionalText(row.at("covered_to_event_id"));
    make.createdByUid = columns::optionalText(row.at("created_by"));
    make.updatedByUid = columns::optionalText(row.at("updated_by"));
    make.createdAt = columns::fromSeconds(row.at("created_at"));
    make.updatedAt = columns::optionalSeconds(row.at("updated_at"));
    return ExtractionRoomState(std::move(make));
}

ChangeSet ExtractionRoomStateDataAccess::domainToUpdateCompanion(const ExtractionRoomState& s) const
{
    ChangeSet set;
    set.set("id", columns::integer(s.id()));
    set.set("uid", s.uid());
    set.set("organisation", s.organisation());
    set.set("room_id", s.roomId());
    set.set("collection", s.collection());
    set.set("digest", columns::text(s.digest()));
    set.set("open_items", encodeOpenItems(s.openItems()));
    set.set("covered_from_ts", columns::millis(s.coveredFromTs()));
    set.set("covered_from_event_id", columns::text(s.coveredFromEventId()));
    set.set("covered_to_ts", columns::millis(s.coveredToTs()));
    set.set("covered_to_event_id", columns::text(s.coveredToEventId()));
    set.set("created_by", columns::text(s.createdByUid()));
    set.set("updated_by", columns::text(s.updatedByUid()));
    set.set("created_at", columns::seconds(s.createdAt()));
    set.set("updated_at", columns::seconds(s.updatedAt()));
    return set;
}

ChangeSet ExtractionRoomStateDataAccess::domainToInsertCompanion(const ExtractionRoomState& s) const
{
    ChangeSet all = domainToUpdateCompanion(s);
    return s.id() ? all : columns::withoutId(all);
}

Future<std::vector<ExtractionRoomState>> ExtractionRoomStateDataAccess::states(Statement statement)
{
    Future<Rows> query = selectNow(std::move(statement));
    const Rows rows = co_await query;
    co_return columns::mapRows<ExtractionRoomState>(rows, [this](const Row& row) { return domainFromDataClass(row, {}); });
}

Future<std::vector<ExtractionRoomState>> ExtractionRoomStateDataAccess::forRooms(std::vector<QString> rooms,
                                                                               std::vector<QString> collections)
{
    // The two lists treat emptiness differently: no rooms means no result and no query, no
    // collections means every collection of the given rooms.
    if (rooms.empty())
        return Future<std::vector<ExtractionRoomState>>::ready({});
    Statement s;
    s.sql = selectAllBuilder() + R"( WHERE "room_id" IN )" + columns::inList(columns::distinct(rooms), s.args);
    if (!collections.empty())
        s.sql += R"( AND "collection" IN )" + columns::inList(columns::distinct(collections), s.args);
    return states(std::move(s));
}

Future<std::optional<ExtractionRoomState>> ExtractionRoomStateDataAccess::forPair(QString roomId, QString collection)
{
    Future<std::vector<ExtractionRoomState>> found =
        states({selectAllBuilder() + R"( WHERE "room_id" = ? AND "collection" = ?)", {Value(roomId), Value(collection)}});
    std::vector<ExtractionRoomState> rows = co_await found;
    // The query has no ORDER BY, so taking the first row relies on there being one row per pair,
    // which storeByPair upholds for the pairs it writes.
    if (rows.empty())
        co_return std::nullopt;
    co_return std::move(rows.front());
}

Future<std::optional<utils::Instant>> ExtractionRoomStateDataAccess::lastUpdatedTimestamp()
{
    return columns::newestOf(selectNow(columns::newestTimesStatement(sql().table())));
}

Future<void> ExtractionRoomStateDataAccess::storeByPair(std::vector<ExtractionRoomState> states)
{
    std::vector<Statement> statements;
    statements.reserve(states.size() * 2);
    for (const ExtractionRoomState& state : states) {
        // The delete goes in before the upsert and spares the state's own uid. If the pair is
        // stored under uid a and a state with uid b arrives, row a is removed and b written; if a
        // arrives again, the delete passes over it and the upsert renews the row.
        statements.push_back(sql().deleteWhere({R"("room_id" = ? AND "collection" = ? AND "uid" <> ?)",
                                                {Value(state.roomId()), Value(state.collection()), Value(state.uid())}}));
        statements.push_back(sql().upsert(domainToUpdateCompanion(state)));
    }
    // The statements move into the task, so they no longer depend on the caller's states when
    // their turn comes. An empty input still goes through the queue but runs no batch.
    return writeQueue().run([this, statements = std::move(statements)]() -> Future<void> {
        if (statements.empty())
            return Future<void>::ready();
        return batchNow(statements);
    });
}

} // namespace pellum::extraction
