/*
 * Checks how an ExtractionCoverage is read from backend JSON, written for a commit, given defaults
 * and compared. The parsing tests start from the one valid row of backendRow() and change or erase
 * a key at a time, so a failure points at that key. The other tests build the object from a Make
 * that test::segment fills. Each test builds its own data, so their order does not matter.
 */
#include "services/extraction/models/ExtractionCoverage.h"

#include "core/errors/Errors.h"
#include "tests/services/extraction/CoverageStoreFixture.h"

#include <nlohmann/json.hpp>

#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::extraction {
namespace coverage_test {

using test::atMillis;

Json backendRow()
{
    return Json::parse(R"({"id":41,"uid":"cov-1","organisation":"org-1","room_id":"!a","collection":"c1","run":"run-1",
        "from_ts":1700000000123,"from_event_id":"$e1","to_ts":1700000999456,"to_event_id":"$e2","summary":"Orders.",
        "tape_ref":null,"processed_at":"2024-05-01T07:30:00.250+00:00","status":"failed","superseded_by":null,
        "created_by":"u1","updated_by":null,"created_at":"2024-05-01T07:30:00.250Z","updated_at":null})");
}

// Parses the valid row with one key replaced by a value of any JSON type. A parse error passes
// through to the caller, which the EXPECT_THROW tests rely on.
ExtractionCoverage withKey(const char* key, Json value)
{
    Json row = backendRow();
    row[key] = std::move(value);
    return ExtractionCoverage::fromJson(row);
}

TEST(ExtractionCoverage, ReadsABackendRow)
{
    const ExtractionCoverage c = ExtractionCoverage::fromJson(backendRow());
    EXPECT_EQ(c.id(), 41);
    EXPECT_EQ(c.uid(), QStringLiteral("cov-1"));
    EXPECT_EQ(c.run(), QStringLiteral("run-1"));
    EXPECT_EQ(c.fromTs(), atMillis(1700000000123));
    EXPECT_EQ(c.toTs(), atMillis(1700000999456));
    EXPECT_EQ(c.status(), ExtractionCoverageStatus::failed);
    EXPECT_EQ(c.summary(), QStringLiteral("Orders."));
    EXPECT_FALSE(c.tapeRef());
    // The row writes this time with the offset +00:00, the expectation with Z; both must give the
    // same instant, fraction included.
    EXPECT_EQ(c.processedAt(), *utils::parseIsoTime("2024-05-01T07:30:00.250Z"));
    EXPECT_EQ(c.createdByUid(), QStringLiteral("u1"));
    EXPECT_FALSE(c.updatedAt());
    EXPECT_EQ(withKey("id", "42").id(), 42);
}

TEST(ExtractionCoverage, StatusTextsOtherThanTheThreeReadAsDone)
{
    // Matching is exact, case included: "Failed" is not "failed", so it falls back to done like
    // null and unknown text.
    const std::pair<Json, ExtractionCoverageStatus> cases[] = {
        {"done", ExtractionCoverageStatus::done},   {"failed", ExtractionCoverageStatus::failed},
        {"superseded", ExtractionCoverageStatus::superseded}, {nullptr, ExtractionCoverageStatus::done},
        {"Failed", ExtractionCoverageStatus::done}, {"stale", ExtractionCoverageStatus::done},
    };
    for (const auto& [status, expected] : cases)
        EXPECT_EQ(withKey("status", status).status(), expected) << status.dump();
    Json row = backendRow();
    row.erase("status");
    EXPECT_EQ(ExtractionCoverage::fromJson(row).status(), ExtractionCoverageStatus::done);
    EXPECT_EQ(toString(ExtractionCoverageStatus::superseded), QStringLiteral("ExtractionCoverageStatus.superseded"));
}

TEST(ExtractionCoverage, MessageTimesAreReadLeniently)
{
    // Text counts only as a whole integer, so "1.5" gives 0, while a JSON number loses its
    // fraction toward zero: -1.9 gives -1, not -2.
    const std::pair<Json, std::int64_t> cases[] = {
        {"1700000000000", 1700000000000}, {1700000000000.9, 1700000000000}, {-1.9, -1},
        {"abc", 0}, {nullptr, 0}, {"1.5", 0}, {true, 0}, {"-25", -25},
    };
    for (const auto& [value, millis] : cases)
        EXPECT_EQ(withKey("from_ts", value).fromTs(), atMillis(millis)) << value.dump();
    Json row = backendRow();
    row.erase("to_ts");
    EXPECT_EQ(ExtractionCoverage::fromJson(row).toTs(), atMillis(0));
}

TEST(ExtractionCoverage, MessageTimesPastTheRangeFail)
{
    // The limit itself is accepted; one millisecond more throws, whereas unreadable values quietly
    // become 0.
    EXPECT_NO_THROW(withKey("from_ts", 8'640'000'000'000'000));
    EXPECT_THROW(withKey("from_ts", 8'640'000'000'000'001), std::out_of_range);
    EXPECT_THROW(withKey("to_ts", -9e15), std::out_of_range);
    EXPECT_THROW(withKey("to_ts", "-8640000000000001"), std::out_of_range);
}

TEST(ExtractionCoverage, RequiredKeysAndTimesMustBeThere)
{
    for (const char* key : {"uid", "organisation", "room_id", "collection", "from_event_id", "to_event_id",
                            "processed_at", "created_at"}) {
        Json row = backendRow();
        row.erase(key);
        EXPECT_THROW(ExtractionCoverage::fromJson(row), FormatError) << key;
        // The number 5 is neither text nor a time here, so a wrong type must fail just as an
        // absent key does.
        EXPECT_THROW(withKey(key, 5), FormatError) << key;
    }
    EXPECT_THROW(withKey("processed_at", "yesterday"), FormatError);
    EXPECT_THROW(withKey("updated_at", "soon"), FormatError);
    EXPECT_THROW(withKey("id", "x"), FormatError);
    EXPECT_THROW(withKey("id", 4.5), FormatError);
    EXPECT_THROW(withKey("summary", 3), FormatError);
}

TEST(ExtractionCoverage, CommitFormHasElevenKeysWithNulls)
{
    // The expected event ids come from the times given to segment(), not from those set
    // afterwards: to_event_id ends in 1700000999456 although to_ts is -1.
    ExtractionCoverage::Make make = test::segment("!a", 1700000000123, 1700000999456);
    make.uid = QStringLiteral("cov-9");
    make.fromTs = atMillis(1700000000123) + std::chrono::microseconds(999);
    // -1 ms plus 1 µs is -0.999 ms. It is written as -1, so times are rounded down; integer
    // division would give 0.
    make.toTs = atMillis(-1) + std::chrono::microseconds(1);
    make.run = QStringLiteral("run-1");
    make.id = 5;
    const ExtractionCoverage c(std::move(make));
    // Comparing the dumped text also fixes the key order, and shows that id and run stay out
    // although both are set.
    EXPECT_EQ(c.toCommitJson().dump(),
              R"({"uid":"cov-9","room_id":"!a","collection":"c1","from_ts":1700000000123,"from_event_id":"$e1700000000123",)"
              R"("to_ts":-1,"to_event_id":"$e1700000999456","summary":null,"tape_ref":null,"status":"done","created_by":null})");
}

TEST(ExtractionCoverage, DefaultsGiveAFreshUuidAndNow)
{
    ExtractionCoverage::Make make = test::segment("!a", 1, 2);
    make.processedAt.reset();
    make.createdAt.reset();
    const utils::Instant before = utils::nowInstant();
    const ExtractionCoverage a(make);
    // Built from the same Make as a, so differing uids prove that the default is drawn per object.
    const ExtractionCoverage b(make);
    EXPECT_NE(a.uid(), b.uid());
    EXPECT_EQ(QUuid::fromString(a.uid()).version(), QUuid::Random);
    EXPECT_GE(a.processedAt(), before);
    EXPECT_GE(a.createdAt(), before);
    EXPECT_LE(a.createdAt(), utils::nowInstant());
}

TEST(ExtractionCoverage, EqualityIsUidIdAndUpdateTime)
{
    ExtractionCoverage::Make make = test::segment("!a", 1, 2);
    make.uid = QStringLiteral("same");
    make.summary = QStringLiteral("one");
    const ExtractionCoverage a(make);
    make.summary = QStringLiteral("two");
    make.status = ExtractionCoverageStatus::failed;
    const ExtractionCoverage b(make);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    make.updatedAt = atMillis(5000);
    EXPECT_NE(a, ExtractionCoverage(make));
    // Cleared again so that the id alone makes the next difference.
    make.updatedAt.reset();
    make.id = 3;
    EXPECT_NE(a, ExtractionCoverage(make));
    EXPECT_EQ(a.toString(), QStringLiteral("ExtractionCoverage(room: !a, collection: c1, "
                                           "1970-01-01T00:00:00.001Z..1970-01-01T00:00:00.002Z, done)"));
}

} // namespace coverage_test
} // namespace pellum::extraction
