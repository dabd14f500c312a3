// The unit catalogue pulled from the stand-in backend into app.sqlite.
#include "services/reference/data/repository/UnitsRepository.h"
#include "tests/services/reference/ReferenceFixture.h"

#include <algorithm>

namespace pellum::test {
namespace {

using reference::Unit;
using reference::UnitsRepository;
using reference::UnitType;

class UnitsPullTest : public ReferenceTest
{
protected:
    UnitsRepository& repository()
    {
        // Created and initialised on first use, so a test can seed the server beforehand; later
        // calls return the same object and keep its state between pulls. The callback answers with
        // a ready future, so counting adds no waiting to a pull.
        if (!m_repository) {
            m_repository = std::make_unique<UnitsRepository>(stores(), [this] {
                ++m_changes;
                return Future<void>::ready();
            });
            await(m_repository->initialize());
        }
        return *m_repository;
    }
    std::vector<Unit> localUnits() { return await(repository().local().getUnits()); }
    std::optional<Unit> localUnit(const char* id) { return await(repository().local().units().select(QString::fromLatin1(id))); }
    std::vector<QString> localUnitIds(const char* type)
    {
        // Sorted here so that the expected lists hold whatever order the store returns.
        std::vector<QString> ids;
        for (const Unit& unit : await(repository().local().units().getByUnitTypeKey(QString::fromLatin1(type))))
            ids.push_back(unit.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Later pulls ask for types whose created_at or updated_at is at or after the marker, and
    // units arrive only embedded in their type. A change to a unit alone would therefore go
    // unfetched until its type's time is raised: with the marker at 2024-01-01, an updated_at of
    // 2024-02-01 passes.
    void touchType(const std::string& key, const std::string& at)
    {
        m_server->seed("UPDATE unit_types SET updated_at = " + quoted(at) + " WHERE key = " + quoted(key));
    }

    std::unique_ptr<UnitsRepository> m_repository;
    // Counts callbacks over the whole test; reset it to look at a single pull.
    int m_changes = 0;
};

TEST_F(UnitsPullTest, FirstPullTakesTheWholeCatalogueAndTheNextRefetchesTheMarkersSecond)
{
    ASSERT_TRUE(await(repository().sync()));
    EXPECT_EQ(m_changes, 1);
    const std::vector<UnitType> types = await(repository().local().getUnitTypes());
    ASSERT_EQ(types.size(), 5u);
    EXPECT_EQ(types.front().key, QStringLiteral("area")); // key order
    // getUnitTypes() leaves the units list empty, so units have to be read through their own
    // queries.
    EXPECT_TRUE(types.front().units.empty());
    // The expected size comes from the server's own table, so it follows the seed data.
    EXPECT_EQ(localUnits().size(),
              std::size_t(std::stoll(m_server->scalar("SELECT count(*) FROM units").value_or("0"))));
    const auto metre = localUnit("m");
    ASSERT_TRUE(metre);
    EXPECT_EQ(metre->unitTypeKey, QStringLiteral("length"));
    EXPECT_EQ(metre->symbol, QStringLiteral("m"));
    EXPECT_DOUBLE_EQ(localUnit("lb")->conversion, 0.45359237);
    EXPECT_FALSE(localUnit("dozen")->symbol);
    EXPECT_EQ(metre->createdAt, QDateTime::fromString(QStringLiteral("2024-01-01T00:00:00Z"), Qt::ISODate));

    // Without a marker the first read takes everything in one request, with the units embedded and
    // no time filter.
    std::vector<std::string> sent = targets("/rest/v1/unit_types");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(contains(sent[0], "select=*,units(*)") || contains(sent[0], "select=*, units(*)")) << sent[0];
    EXPECT_FALSE(contains(sent[0], "or="));
    std::vector<std::string> events = targets("/rest/v1/sync_deletions");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(contains(events[0], "table=eq.config.unit_types")) << events[0];
    EXPECT_FALSE(contains(events[0], "created_at"));

    // Whole seconds locally, and the filters take the marker's own second: a change again.
    EXPECT_TRUE(await(repository().sync()));
    EXPECT_EQ(m_changes, 2);
    sent = targets("/rest/v1/unit_types");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(contains(sent[1], R"(or=(created_at.gte."2024-01-01T00:00:00.000Z",updated_at.gte."2024-01-01T00:00:00.000Z"))"))
        << sent[1];
    // Deletion events are filtered from the same marker as the rows, again including the marker's
    // own second.
    events = targets("/rest/v1/sync_deletions");
    EXPECT_TRUE(contains(events[1], "created_at=gte.2024-01-01T00:00:00.000Z")) << events[1];
    // The backend is only read.
    for (const auto& request : m_server->requests("/rest/v1"))
        EXPECT_EQ(request.method, "GET") << request.target;
}

// With no rows there is nothing to take a marker from, so the second pull is as unfiltered as the
// first, and neither runs the callback.
TEST_F(UnitsPullTest, EmptyCatalogueReportsNoChangeAndReadsUnfiltered)
{
    m_server->seed("DELETE FROM units; DELETE FROM unit_types;");
    EXPECT_FALSE(await(repository().sync()));
    EXPECT_FALSE(await(repository().sync()));
    EXPECT_EQ(m_changes, 0);
    EXPECT_TRUE(localUnits().empty());
    for (const std::string& target : targets("/rest/v1/unit_types"))
        EXPECT_FALSE(contains(target, "or="));
}

TEST_F(UnitsPullTest, AKnownTypeLosesTheUnitsItNoLongerBrings)
{
    ASSERT_TRUE(await(repository().sync()));
    // The deleted unit sends no event of its own. It goes because the received type's embedded
    // list counts as complete: "ft" is missing from it, which leaves the other five lengths.
    m_server->seed("DELETE FROM units WHERE id = 'ft'");
    m_server->seed("UPDATE units SET label = 'Metre (SI)' WHERE id = 'm'");
    touchType("length", "2024-02-01T00:00:00.000000+00:00");
    // An embedded list that is empty must still clear the type's local units, while the type
    // itself stays.
    m_server->seed("DELETE FROM units WHERE unit_type_key = 'mass'");
    touchType("mass", "2024-02-01T00:00:00.000000+00:00");
    ASSERT_TRUE(await(repository().sync()));
    EXPECT_EQ(localUnitIds("length"),
              (std::vector<QString>{"cm", "in", "km", "m", "mm"}));
    EXPECT_EQ(localUnit("m")->label, QStringLiteral("Metre (SI)"));
    EXPECT_TRUE(localUnitIds("mass").empty());
    EXPECT_TRUE(await(repository().local().unitTypes().select(QStringLiteral("mass"))));
    // Types not received keep their units.
    EXPECT_EQ(localUnitIds("volume").size(), 3u);
}

TEST_F(UnitsPullTest, AUnitMovedToAnotherTypeOrTakenOverByANewTypeIsUpdatedInPlace)
{
    ASSERT_TRUE(await(repository().sync()));
    m_server->seed("UPDATE units SET unit_type_key = 'mass' WHERE id = 'dozen'");
    // Only the receiving type is touched. "count" is not sent again, so "dozen" has to leave it by
    // having its existing row rewritten under "mass".
    touchType("mass", "2024-02-01T00:00:00.000000+00:00");
    ASSERT_TRUE(await(repository().sync()));
    EXPECT_EQ(localUnit("dozen")->unitTypeKey, QStringLiteral("mass"));
    EXPECT_EQ(localUnitIds("count"), std::vector<QString>{"pcs"});

    // A new type whose unit id the device holds under another type.
    m_server->seed("INSERT INTO unit_types (key, label, base_unit_id, created_at) VALUES "
                   "('packs', 'Packs', 'pcs', '2024-03-01T00:00:00.000000+00:00')");
    // "count" stays untouched, so the device still files "pcs" there when "packs" brings the same
    // id. The new type passes the filter by its created_at of 2024-03-01, later than the
    // 2024-02-01 marker.
    m_server->seed("UPDATE units SET unit_type_key = 'packs' WHERE id = 'pcs'");
    ASSERT_TRUE(await(repository().sync()));
    EXPECT_EQ(localUnit("pcs")->unitTypeKey, QStringLiteral("packs"));
    // And the pulls after it still succeed.
    EXPECT_TRUE(await(repository().sync()));
}

TEST_F(UnitsPullTest, DeletionEventsAtTheSameSecondDeleteEarlierOnesKeepAndUnknownKeysCount)
{
    // In the row's second but after its start: the same second at whole-second precision.
    seedDeletionEvent("config.unit_types", "length", "2024-01-01T00:00:00.600000+00:00");
    // Before the row was made: kept.
    seedDeletionEvent("config.unit_types", "mass", "2023-12-31T23:59:59.000000+00:00");
    // A key with no local row must not make the pull fail.
    seedDeletionEvent("config.unit_types", "gone-long-ago", "2024-01-02T00:00:00.000000+00:00");
    // This event is later than the "volume" row and carries its key, but names another table, so
    // the type must survive.
    seedDeletionEvent("config.currencies", "volume", "2024-01-02T00:00:00.000000+00:00");
    ASSERT_TRUE(await(repository().sync()));
    EXPECT_FALSE(await(repository().local().unitTypes().select(QStringLiteral("length"))));
    EXPECT_TRUE(localUnitIds("length").empty()); // the foreign key cascades
    EXPECT_TRUE(await(repository().local().unitTypes().select(QStringLiteral("mass"))));
    EXPECT_TRUE(await(repository().local().unitTypes().select(QStringLiteral("volume"))));

    // Only a deletion event arrives: still a change.
    m_server->seed("DELETE FROM units; DELETE FROM unit_types;");
    // Old events are cleared so that the unknown key is the only thing the next pull can receive.
    m_server->seed("DELETE FROM sync_deletions");
    seedDeletionEvent("config.unit_types", "unknown", "2030-01-01T00:00:00.000000+00:00");
    m_changes = 0;
    EXPECT_TRUE(await(repository().sync()));
    EXPECT_EQ(m_changes, 1);
}

TEST_F(UnitsPullTest, AMalformedRowFailsThePullAndWritesNothing)
{
    // Only the next answer is spoiled, so the second sync below reads proper rows.
    answerNextWithWrongTypes("/rest/v1/unit_types");
    EXPECT_THROW(await(repository().sync()), FormatError);
    EXPECT_TRUE(localUnits().empty());
    EXPECT_TRUE(await(repository().local().getUnitTypes()).empty());
    EXPECT_EQ(m_changes, 0);
    // The next pull starts from the same (empty) marker.
    EXPECT_TRUE(await(repository().sync()));
    EXPECT_FALSE(localUnits().empty());
}

TEST_F(UnitsPullTest, AFailedReadFailsThePullBeforeAnythingIsWritten)
{
    // The failure hits the deletion read, not the unit read, so the empty store shows that both
    // reads finish before the first write.
    failNext("/rest/v1/sync_deletions", 500);
    EXPECT_ANY_THROW(await(repository().sync()));
    EXPECT_TRUE(localUnits().empty());
}

TEST_F(UnitsPullTest, ThreeSyncsInARowShareTheNewestPull)
{
    ASSERT_TRUE(await(repository().sync()));
    const std::size_t before = targets("/rest/v1/unit_types").size();
    // The futures are held without awaiting, so the calls overlap. All three still resolve to
    // true, including the one whose pull was replaced.
    Future<bool> first = repository().sync();
    Future<bool> second = repository().sync();
    Future<bool> third = repository().sync();
    EXPECT_TRUE(await(first));
    EXPECT_TRUE(await(second));
    EXPECT_TRUE(await(third));
    // The running pull and the newest one; the one that waited between them was replaced.
    EXPECT_LE(targets("/rest/v1/unit_types").size() - before, 2u);
}

TEST_F(UnitsPullTest, SyncBeforeInitialisationFails)
{
    // The callback may be null here because the call fails before any change could be reported.
    UnitsRepository unstarted(stores(), nullptr);
    EXPECT_THROW(await(unstarted.sync()), StateError);
}

} // namespace
} // namespace pellum::test
