/*
 * Checks that collections, their fields and their deletions come from the backend into the local
 * store. A test changes the server through a second client (m_other) or seeds its tables, runs
 * syncCollections(), then reads the local tables with SQL. The answer of syncCollections() is part
 * of what is checked: true when a sync brought something, false when nothing was new. Cursors kept
 * between runs decide which rows are asked for, so the order of remote change and sync inside a
 * test matters.
 */
#include "core/errors/Errors.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "tests/services/collection/SyncFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace pellum::test {
namespace {

using namespace collection;
using nlohmann::json;

// Adds helpers that read the local tables with SQL and write to the backend through the other
// client, so neither side of a comparison depends on the sync being checked.
class CollectionSchemaSyncTest : public CollectionSyncTest
{
protected:
    std::vector<QString> localFields(const QString& collection)
    {
        // Sorted by uid and not by the field's index, so the expected lists in the tests are
        // alphabetical whatever order the collection shows its fields in.
        std::vector<QString> out;
        for (const auto& row : query("SELECT uid FROM collection_schema_fields WHERE collection = ? ORDER BY uid",
                                     {database::Value(collection)}))
            out.push_back(row.at(0).toQString());
        return out;
    }
    int count(const std::string& sql) { return int(scalar(sql).toInt()); }
    std::string lastTarget(const std::string& path)
    {
        // The target is percent-decoded so that a filter can be matched as it is written, such as
        // "or=(created_at.gt."; a path without requests gives an empty string.
        const auto requests = m_server->requests(path);
        return requests.empty() ? std::string()
                                : QUrl::fromPercentEncoding(QByteArray::fromStdString(requests.back().target)).toStdString();
    }
    void upsertRemotely(const Collection& collection)
    {
        // The trip through text turns the collection's own JSON into the nlohmann::json the client
        // is given here. The row is matched by uid, so an existing collection is overwritten and
        // not duplicated.
        await(m_other->schema("public").from("collections").upsert(json::parse(collection.toJson().dump()), "uid", false).execute());
    }
    json numberField(const QString& collection, const char* unitType)
    {
        // Raw JSON of a number field with a unit. The unitType is what the sync has to resolve
        // against the known units before it can store the collection.
        return {{"uid", (collection + "-n").toStdString()}, {"collection", collection.toStdString()}, {"index", 0},
                {"name", "Weight"}, {"type", "number"}, {"config", {{"hasUnit", true}, {"unitType", unitType}}},
                {"created_at", "2024-05-01T07:30:00Z"}};
    }
};

TEST_F(CollectionSchemaSyncTest, FieldsFollowTheBackendAndAnUnchangedWorkspaceGetsEmptyAnswers)
{
    createRemotely(textCollection("c1", {"a", "b"}));
    EXPECT_TRUE(await(sync().syncCollections()));
    // With no cursor yet, the first sync asks for the collections without a time filter.
    EXPECT_EQ(lastTarget("/rest/v1/collections").find("or="), std::string::npos);
    EXPECT_EQ(localFields("c1"), (std::vector<QString>{"c1-a", "c1-b"}));

    // B removed, C added, A renamed.
    Collection changed = textCollection("c1", {"a", "c"});
    // The server row now lists a and c only. The local fields must end up as exactly that set, so
    // c1-b has to be deleted and not just left out of the update.
    upsertRemotely(changed);
    EXPECT_TRUE(await(sync().syncCollections()));
    // The first sync left a cursor, so this request is limited to rows created after it.
    EXPECT_NE(lastTarget("/rest/v1/collections").find("or=(created_at.gt."), std::string::npos);
    EXPECT_EQ(localFields("c1"), (std::vector<QString>{"c1-a", "c1-c"}));

    // Nothing changed since the last sync, so the answer is false; a caller can use it to skip a
    // reload.
    EXPECT_FALSE(await(sync().syncCollections()));
}

TEST_F(CollectionSchemaSyncTest, DeletionEventsOfThisWorkspaceOnlyAndEachReportedOnce)
{
    createRemotely(textCollection("c1"));
    createRemotely(textCollection("c2"));
    ASSERT_TRUE(await(sync().syncCollections()));
    reloadCache();
    pushRemotely("r1", "c1", {{"c1-a", "x"}});
    await(sync().pullRecords());
    ASSERT_EQ(count("SELECT count(*) FROM collection_records WHERE collection = 'c1'"), 1);
    // The search row is written by hand so that the deletion has something to clear in that table
    // too.
    query("INSERT INTO record_search (record_uid, content) VALUES ('r1', 'x')");
    // Files lie under workspace, collection and record. The empty p.png makes the folder
    // non-empty, so removing it takes a recursive delete.
    const QString folder = m_files.path() + "/" + m_org + "/c1";
    QDir().mkpath(folder + "/r1");
    QFile(folder + "/r1/p.png").open(QIODevice::WriteOnly);

    // The events seeded below include none for c1, so its removal on this device rests on this
    // delete alone.
    await(m_other->schema("public").from("collections").remove(false).eq("uid", "c1").execute());
    const std::string org = m_org.toStdString();
    // By created_at the c2 event comes before the delete of c1 and the c-unknown event after it,
    // so one pull meets a stale event, a live one and one without a local row.
    m_server->seed("INSERT INTO sync_deletions (uid, \"table\", record, org, created_at) VALUES "
                   // An old event for c2, which changed after it: c2 stays.
                   "('00000000-0000-4000-8000-0000000000a1', 'public.collections', 'c2', '" + org
                   + "', '2020-01-01T00:00:00.000000+00:00'), "
                     // An event for a collection this device never had.
                     "('00000000-0000-4000-8000-0000000000a2', 'public.collections', 'c-unknown', '" + org
                   + "', '2099-01-01T00:00:00.000000+00:00'), "
                     // Another workspace's event is never read.
                     "('00000000-0000-4000-8000-0000000000a3', 'public.collections', 'c2', 'elsewhere', "
                     "'2099-06-01T00:00:00.000000+00:00')");
    EXPECT_TRUE(await(sync().syncCollections()));
    EXPECT_NE(lastTarget("/rest/v1/sync_deletions").find("org=eq." + org), std::string::npos);
    // Losing a collection takes its fields, records, field values, search rows and files with it.
    // A row left in one of these tables would belong to a collection that no longer exists.
    EXPECT_EQ(count("SELECT count(*) FROM collections WHERE uid = 'c1'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM collection_schema_fields WHERE collection = 'c1'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM collection_records WHERE collection = 'c1'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM collection_record_field_values WHERE entity = 'r1'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM record_search WHERE record_uid = 'r1'"), 0);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Transfers are cancelled by path prefix. The closing slash matters: without it, the prefix
    // for c1 would also match a collection named c10.
    EXPECT_TRUE(m_cancelledUnder.contains(m_org + "/c1/"));
    EXPECT_EQ(count("SELECT count(*) FROM collections WHERE uid = 'c2'"), 1);
    // The deletions cursor holds the newest event's server time: nothing is reported again.
    EXPECT_FALSE(await(sync().syncCollections()));
}

TEST_F(CollectionSchemaSyncTest, ADeviceClockTenMinutesAheadMissesNothing)
{
    // A collection stamped by this device's clock, ten minutes ahead of the server.
    Collection::Make ahead;
    ahead.name = "Made here";
    ahead.prefix = "MH";
    ahead.organisation = m_org;
    ahead.uid = "made-here";
    // If the cursor were taken from this local stamp, c1, which the server stamps with the present
    // time, would lie ten minutes before it and be passed over.
    ahead.createdAt = utils::nowInstant() + std::chrono::minutes(10);
    storeCollection(Collection::make(std::move(ahead)));
    createRemotely(textCollection("c1"));
    EXPECT_TRUE(await(sync().syncCollections()));
    EXPECT_EQ(count("SELECT count(*) FROM collections WHERE uid = 'c1'"), 1);
    // A change the server stamps later is still seen.
    upsertRemotely(textCollection("c1", {"a", "b", "later"}));
    EXPECT_TRUE(await(sync().syncCollections()));
    EXPECT_EQ(localFields("c1"), (std::vector<QString>{"c1-a", "c1-b", "c1-later"}));
    const auto cursor = await(sync().readCursor(CollectionRepository::collectionsCursorKey(m_org)));
    ASSERT_TRUE(cursor.has_value());
    // A cursor built from the local collection would stand about ten minutes ahead. The one-minute
    // bound rules that out and still leaves room for small differences between the clocks.
    EXPECT_LT(cursor->moment(), utils::nowInstant() + std::chrono::minutes(1));
}

TEST_F(CollectionSchemaSyncTest, UnitTypesAreSyncedOnceAndAMissingOneStoresNothing)
{
    Collection weighed = textCollection("c1");
    json row = json::parse(weighed.toJson().dump());
    row["config"]["fields"] = json::array({numberField("c1", "weight")});
    await(m_other->schema("public").rpc("collections_create_bulk", {{"p_collections", json::array({row})}}));
    // The units fake hands these over when it is synced. Kilogram has the unit type weight, so one
    // units sync is enough to resolve the field of c1.
    m_units->arriving = {Unit{"kg", "weight", "Kilogram", "kg"}};
    EXPECT_TRUE(await(sync().syncCollections()));
    EXPECT_EQ(m_units->syncs, 1);
    EXPECT_EQ(count("SELECT count(*) FROM collections WHERE uid = 'c1'"), 1);

    row["uid"] = "c2";
    // No unit of type volume is known or arriving. The sync tries the units once more, taking the
    // count from 1 to 2, and then fails.
    row["config"]["fields"] = json::array({numberField("c2", "volume")});
    await(m_other->schema("public").rpc("collections_create_bulk", {{"p_collections", json::array({row})}}));
    try {
        await(sync().syncCollections());
        // ADD_FAILURE records the problem and goes on, so the checks on the units count and on c2
        // still run.
        ADD_FAILURE() << "the sync did not fail";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Collection sync failed: unit types could not be resolved.");
    }
    EXPECT_EQ(m_units->syncs, 2);
    // The failure comes before anything of c2 is stored, so no collection is left behind with a
    // field whose unit cannot be resolved.
    EXPECT_EQ(count("SELECT count(*) FROM collections WHERE uid = 'c2'"), 0);
}

TEST_F(CollectionSchemaSyncTest, FieldsOfUnknownKindsAreKeptAndSentBackUnchanged)
{
    Collection base = textCollection("c1", {"a"});
    json row = json::parse(base.toJson().dump());
    // A field type this program has no class for. The sync has to keep it, since dropping it would
    // delete the field on the backend at the next write of the collection.
    const json hologram = {{"uid", "c1-holo"}, {"collection", "c1"}, {"index", 1}, {"name", "Hologram"},
                           {"type", "hologram"}, {"config", {{"depth", 3}}}, {"created_at", "2024-05-01T07:30:00.000Z"}};
    row["config"]["fields"].push_back(hologram);
    await(m_other->schema("public").rpc("collections_create_bulk", {{"p_collections", json::array({row})}}));
    EXPECT_TRUE(await(sync().syncCollections()));
    EXPECT_EQ(localFields("c1"), (std::vector<QString>{"c1-a", "c1-holo"}));
    const std::vector<Collection> stored = await(repo().getEntityTypesByOrg(m_org));
    ASSERT_EQ(stored.size(), 1u);
    // Writing the collection back keeps the field as the backend sent it.
    await(sync().upsertCollection(stored[0]));
    const json back = json::parse(m_server->scalar("SELECT config FROM collections WHERE uid = 'c1'").value_or("{}"));
    bool found = false;
    for (const json& field : back["fields"])
        if (field["uid"] == "c1-holo") {
            found = true;
            // Type and config are compared with what was sent, so an unknown field may not be
            // turned into a known type or lose its settings on the way back.
            EXPECT_EQ(field["type"], "hologram");
            EXPECT_EQ(field["config"], hologram["config"]);
        }
    EXPECT_TRUE(found) << back.dump();
    // A second sync of the unchanged collection keeps it too.
    upsertRemotely(stored[0]);
    // The contents are the same, but the upsert makes the row new to the cursor, so it is read and
    // stored again and the answer is true.
    EXPECT_TRUE(await(sync().syncCollections()));
    EXPECT_EQ(localFields("c1"), (std::vector<QString>{"c1-a", "c1-holo"}));
}

TEST_F(CollectionSchemaSyncTest, CreateAndDeleteCollections)
{
    const std::vector<Collection> created = await(sync().createCollections({textCollection("c1"), textCollection("c2")}));
    ASSERT_EQ(created.size(), 2u);
    // The collections returned carry the id of the backend's row, so callers should go on with
    // these and not with the ones they passed in.
    EXPECT_TRUE(created[0].id().has_value());
    EXPECT_EQ(localFields("c2"), (std::vector<QString>{"c2-a", "c2-b"}));
    reloadCache();
    pushRemotely("r1", "c2", {{"c2-a", "x"}});
    await(sync().pullRecords());
    // The two halves of a delete are separate calls here: this one clears the device, the next one
    // the backend row. The record r1 has to go with its collection.
    await(sync().deleteCollectionLocally(created[1]));
    await(sync().deleteCollection("c2"));
    EXPECT_EQ(count("SELECT count(*) FROM collections"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM collection_records"), 0);
    EXPECT_FALSE(m_server->scalar("SELECT uid FROM collections WHERE uid = 'c2'").has_value());
    // Deleting on the backend leaves an event in sync_deletions, which is how other devices learn
    // of it.
    EXPECT_TRUE(m_server->scalar("SELECT uid FROM sync_deletions WHERE record = 'c2'").has_value());
}

} // namespace
} // namespace pellum::test
