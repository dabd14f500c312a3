/*
 * Builds room states either from a complete backend row or from a minimal Make, then checks what
 * is read, what is rejected and what is written back. The reading tests start from one valid row
 * and change or remove a key, so a failure points at that key. Optional content falls back to
 * empty or none, while required keys and malformed values throw. The last two tests leave JSON
 * reading aside and cover the commit form, the defaults, equality, hashing and text.
 */
#include "services/extraction/models/ExtractionRoomState.h"

#include "core/errors/Errors.h"
#include "tests/services/extraction/CoverageStoreFixture.h"

#include <nlohmann/json.hpp>

#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::extraction {
namespace room_state_test {

using test::atMillis;

// The row mixes wire forms on purpose: id and covered_to_ts arrive as text, covered_from_ts as a
// number. Changing either form here would lose that coverage without failing a test.
Json stateRow()
{
    return Json::parse(R"({"id":"7","uid":"rs-1","organisation":"org-1","room_id":"!a","collection":"c1",
        "digest":"A supplier chat.","open_items":[{"room":"!a","collection":"Orders","summary":"Price open.","message_ids":["$e3"]}],
        "covered_from_ts":1700000000000,"covered_from_event_id":"$e1","covered_to_ts":"1700000500000",
        "covered_to_event_id":"$e9","created_by":"u1","updated_by":"u2",
        "created_at":"2024-05-01T07:30:00Z","updated_at":"2024-05-02T07:30:00.5Z"})");
}

// Replaces the value under the key, or adds it, in a fresh copy of the valid row. Errors from
// fromJson pass through to the caller, which the EXPECT_THROW checks rely on.
ExtractionRoomState withKey(const char* key, Json value)
{
    Json row = stateRow();
    row[key] = std::move(value);
    return ExtractionRoomState::fromJson(row);
}

// Sets just organisation, room and collection, so the tests can see what the constructor fills in
// for the rest.
ExtractionRoomState::Make bareState()
{
    ExtractionRoomState::Make make;
    make.organisation = QStringLiteral("org-1");
    make.roomId = QStringLiteral("!a");
    make.collection = QStringLiteral("c1");
    return make;
}

TEST(ExtractionRoomState, ReadsABackendRow)
{
    const ExtractionRoomState s = ExtractionRoomState::fromJson(stateRow());
    EXPECT_EQ(s.id(), 7);
    EXPECT_EQ(s.uid(), QStringLiteral("rs-1"));
    EXPECT_EQ(s.digest(), QStringLiteral("A supplier chat."));
    ASSERT_EQ(s.openItems().size(), 1u);
    EXPECT_EQ(s.openItems()[0].summary, QStringLiteral("Price open."));
    EXPECT_EQ(s.coveredFromTs(), atMillis(1700000000000));
    EXPECT_EQ(s.coveredToTs(), atMillis(1700000500000));
    EXPECT_EQ(s.updatedByUid(), QStringLiteral("u2"));
    // The row says 00.5Z and the expectation 00.500Z: half a second must survive as 500 ms.
    EXPECT_EQ(s.updatedAt(), *utils::parseIsoTime("2024-05-02T07:30:00.500Z"));
}

TEST(ExtractionRoomState, OpenItemsOfAnotherShapeAreNone)
{
    // Json("[]") is a JSON string holding two brackets, not an array, so it too must give no
    // items.
    for (const Json& value : {Json(nullptr), Json::parse(R"({"summary":"x"})"), Json("[]"), Json(3)})
        EXPECT_TRUE(withKey("open_items", value).openItems().empty()) << value.dump();
    Json row = stateRow();
    row.erase("open_items");
    EXPECT_TRUE(ExtractionRoomState::fromJson(row).openItems().empty());
    // Inside a real array, entries that are not objects are dropped one by one: of three entries,
    // the middle one remains.
    const auto items = ExtractionRoomState::openItemsFromJson(Json::parse(R"(["text",{"summary":"kept"},7])"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].summary, QStringLiteral("kept"));
}

TEST(ExtractionRoomState, CoveredTimesThatCannotBeReadAreNone)
{
    // A number loses its fraction, so 1700000000000.75 reads as 1700000000000, but text must be a
    // whole number: "12.5" gives none.
    const std::pair<Json, std::optional<std::int64_t>> cases[] = {
        {"1700000000000", 1700000000000}, {1700000000000.75, 1700000000000}, {"abc", std::nullopt},
        {nullptr, std::nullopt}, {"12.5", std::nullopt},
    };
    for (const auto& [value, millis] : cases) {
        const auto read = withKey("covered_from_ts", value).coveredFromTs();
        EXPECT_EQ(read, millis ? std::optional(atMillis(*millis)) : std::nullopt) << value.dump();
    }
    Json row = stateRow();
    row.erase("covered_to_ts");
    EXPECT_FALSE(ExtractionRoomState::fromJson(row).coveredToTs());
    // A readable number beyond the supported time range throws instead of counting as none.
    EXPECT_THROW(withKey("covered_to_ts", 9e15), std::out_of_range);
}

TEST(ExtractionRoomState, RequiredKeysAndTimesMustBeThere)
{
    for (const char* key : {"uid", "organisation", "room_id", "collection", "created_at"}) {
        Json row = stateRow();
        row.erase(key);
        EXPECT_THROW(ExtractionRoomState::fromJson(row), FormatError) << key;
    }
    EXPECT_THROW(withKey("created_at", "now"), FormatError);
    EXPECT_THROW(withKey("updated_at", 5), FormatError);
    EXPECT_THROW(withKey("id", "seven"), FormatError);
    EXPECT_THROW(withKey("digest", false), FormatError);
}

TEST(ExtractionRoomState, CommitFormHasNineKeysWithNulls)
{
    // The comparison is on dumped text, so key order is part of the check. The uid and
    // organisation are not in the commit form, and unset values are written as null.
    EXPECT_EQ(ExtractionRoomState(bareState()).toCommitJson().dump(),
              R"({"room_id":"!a","collection":"c1","digest":null,"open_items":[],"covered_from_ts":null,)"
              R"("covered_from_event_id":null,"covered_to_ts":null,"covered_to_event_id":null,"created_by":null})");
    ExtractionRoomState::Make make = bareState();
    make.digest = QStringLiteral("d");
    // An item without a room leaves its room key out, unlike the top-level fields, which are
    // written as null.
    make.openItems = {ExtractionOpenItem{std::nullopt, "Orders", "s", {"$e1"}}};
    // 10 ms plus 700 µs must be committed as 10: the part below a millisecond is cut, not rounded.
    make.coveredFromTs = atMillis(10) + std::chrono::microseconds(700);
    make.coveredToTs = atMillis(20);
    make.createdByUid = QStringLiteral("u1");
    EXPECT_EQ(ExtractionRoomState(make).toCommitJson().dump(),
              R"({"room_id":"!a","collection":"c1","digest":"d","open_items":[{"collection":"Orders","summary":"s",)"
              R"("message_ids":["$e1"]}],"covered_from_ts":10,"covered_from_event_id":null,"covered_to_ts":20,)"
              R"("covered_to_event_id":null,"created_by":"u1"})");
}

TEST(ExtractionRoomState, DefaultsEqualityAndText)
{
    // Taken before construction, so a default creation time can't be earlier than it.
    const utils::Instant before = utils::nowInstant();
    const ExtractionRoomState fresh(bareState());
    EXPECT_EQ(QUuid::fromString(fresh.uid()).version(), QUuid::Random);
    EXPECT_GE(fresh.createdAt(), before);

    ExtractionRoomState::Make make = bareState();
    make.uid = QStringLiteral("rs");
    make.digest = QStringLiteral("one");
    const ExtractionRoomState a(make);
    make.digest = QStringLiteral("two");
    make.openItems = {ExtractionOpenItem{}, ExtractionOpenItem{}};
    const ExtractionRoomState b(make);
    // The two differ in digest and open items and are still equal, so neither takes part in
    // equality or in the hash. The update time does, as the next change shows.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    make.updatedAt = atMillis(1);
    EXPECT_NE(a, ExtractionRoomState(make));
    EXPECT_EQ(b.toString(), QStringLiteral("ExtractionRoomState(room: !a, collection: c1, openItems: 2)"));
}

} // namespace room_state_test
} // namespace pellum::extraction
