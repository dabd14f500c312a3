/*
 * Drives the collection service against a local SQLite store and a test backend, and compares what
 * the backend, the store and the service's cache hold afterwards. The fixture drops the repository
 * that the sync fixture built and lets the service build its own; tests then call the service
 * while faults, offline mode, held answers or a second client shape what the backend does. m_heard
 * counts listener calls and is compared with an earlier reading to see whether a change was
 * announced. Background syncs are awaited by polling the backend and the sync turn lock, and timed
 * ones are driven by a fake clock. The tests at the end use no fixture: they cover analytics
 * events, missing constructor ports and the holder that joins the service to its repositories.
 */
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RecordResolver.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/data/tables/CollectionDataAccess.h"
#include "services/collection/service/CollectionObjects.h"
#include "services/collection/service/CollectionService.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "tests/services/app/FakeAppNeighbours.h"
#include "tests/services/collection/ServiceFixture.h"
#include "tests/services/collection/SyncFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/RequiredPortCases.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <algorithm>

namespace pellum::test {
namespace collection_service_test {

using namespace collection;
using nlohmann::json;

// Drops the result so that calls with different return types fit one Future<void> table. An error
// still passes through the co_await, which the test of failing changes relies on.
template<typename T>
Future<void> done(Future<T> future)
{
    co_await future;
}

//! The sync fixture with the collection service in front of the repository: the service
//! builds the repository with its own reload and field lookup, and counts its listener calls.
class CollectionServiceTest : public CollectionSyncTest
{
protected:
    void SetUp() override
    {
        CollectionSyncTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // looked up here before the half-built fixture is used.
        if (::testing::Test::HasFatalFailure())
            return;
        // The repository made by the base fixture has to go first; the service builds one with its
        // own reload and field lookup.
        objects().repository().reset();
        startService();
    }

    void TearDown() override
    {
        // Running syncs still use the repository, the store and the server, so they must end
        // before the service is reset and before the base fixture takes the rest down.
        awaitSyncsEnded();
        // Asking for service() builds one when there is none, so a test that already let it go
        // must not reach the reset.
        if (objects().hasService())
            objects().service().reset();
        CollectionSyncTest::TearDown();
    }

    void startService(bool initialise = true)
    {
        // Wires the ports, builds the service and listens before it initialises. Starting over an
        // empty store and backend leaves m_heard at 0, which tests with absolute counts depend on.
        // Passing false stops short of initialize(), so that a test can watch that call fail.
        CollectionRepository::Collaborators base;
        base.units = m_units;
        useService(testServicePorts(m_registered), testServiceCollaborators(base, m_knownOrganisations, objects()));
        CollectionService& s = objects().service();
        s.setListener("test", [this] { ++m_heard; });
        if (initialise)
            await(s.initialize());
    }

    CollectionService& service() { return objects().service(); }
    int localCount(const std::string& table, const QString& uid)
    {
        // A table name cannot be a bound parameter, so it is joined into the statement; the uid is
        // bound.
        return int(scalar("SELECT count(*) FROM " + table + " WHERE uid = ?", {database::Value(uid)}).toInt());
    }
    bool onBackend(const QString& uid)
    {
        return m_server->scalar("SELECT 1 FROM collections WHERE uid = '" + uid.toStdString() + "'").has_value();
    }
    //! The field uids of the backend's row of \a uid, in order.
    QStringList backendFields(const QString& uid)
    {
        // On the backend the fields are part of the config column of the collection's row, unlike
        // the local store, which has a table for them. A missing row gives an empty list.
        const auto config = m_server->scalar("SELECT config FROM collections WHERE uid = '" + uid.toStdString() + "'");
        QStringList out;
        if (!config)
            return out;
        for (const json& field : json::parse(*config).value("fields", json::array()))
            out << QString::fromStdString(field.value("uid", ""));
        return out;
    }
    // Counts requests other than GET, failed ones included. Tests take one reading before a step
    // and one after it, so that a push too many shows up.
    std::size_t collectionWrites()
    {
        std::size_t n = 0;
        for (const auto& request : m_server->requests("/rest/v1/collections"))
            n += request.method != "GET";
        return n;
    }
    // The fault stays in force until clearFaults() is called; one test sends six changes in a row
    // into it.
    void failCollections(int status = 503)
    {
        backend::Fault fault;
        fault.pathPrefix = "/rest/v1/collections";
        fault.method = "";
        fault.status = status;
        fault.remaining = -1;
        m_server->addFault(fault);
    }
    //! Text field \a name of collection \a collection at \a index.
    SchemaFieldPtr textField(const QString& collection, const QString& name, int index,
                             const std::optional<QString>& uid = std::nullopt)
    {
        // Built from JSON, the form in which fields arrive from the backend. Passing a uid
        // describes a change to an existing field: textField("n1", "z", 0, "n1-a") is the field
        // n1-a renamed to z, while without a uid the result would be the new field n1-z.
        Json field = Json::object();
        field["uid"] = uid.value_or(collection + QLatin1Char('-') + name).toStdString();
        field["collection"] = collection.toStdString();
        field["index"] = index;
        field["name"] = name.toStdString();
        field["type"] = "text";
        field["config"] = Json::object();
        field["created_at"] = "2024-05-01T07:30:00Z";
        FieldKeyCache keys;
        return SchemaField::fromJson(field, keys);
    }
    // Reads the service's cache, in cached order. Together with backendFields() and localCount()
    // it covers the three places that have to agree after a change.
    QStringList cachedFields(const QString& collection)
    {
        QStringList out;
        for (const Collection& c : service().types())
            if (c.uid() == collection)
                for (const SchemaFieldPtr& f : c.fields())
                    out << f->uid();
        return out;
    }

    //! A draft of \a collection pushed to the backend from another device.
    void pushDraftElsewhere(const std::string& uid, const std::string& collection)
    {
        // Not reviewed, which is what makes it a draft that can be declined. It is sent as a new
        // record without values.
        const json draft = {{"uid", uid}, {"organisation", m_org.toStdString()}, {"collection", collection},
                            {"deleted_on", nullptr}, {"reference", nullptr}, {"chats", json::array()},
                            {"reviewed", false}, {"run", nullptr}, {"conversation", nullptr}};
        await(m_other->schema("public").rpc("v1_records_push",
                                            {{"p_record", draft}, {"p_values", json::array()}, {"p_expect_exists", false}}));
    }

    int m_heard = 0;
    ServiceRegistrations m_registered;
};

TEST_F(CollectionServiceTest, StartingRegistersTheReloadWithTheWorkspaceAndUserServicesAndWaitsForTheFirstSyncOfAnEmptyStore)
{
    // Starting leaves one entry under the service's name with both neighbours. The members are
    // compared as a whole list, so a second registration by the same start would fail here.
    EXPECT_EQ(m_registered.workspace.contains("collection_service"), 1u);
    EXPECT_EQ(m_registered.members, std::vector<std::string>{"collection_service"});
    EXPECT_TRUE(service().types().empty());

    // Restart over a store that is empty while the backend holds a collection: start-up
    // completes only after the sync that brings it.
    createRemotely(textCollection("c1"));
    service().reset();
    EXPECT_FALSE(objects().hasRepository()) << "the repositories go with the service";
    startService();
    ASSERT_EQ(service().types().size(), 1u);
    EXPECT_EQ(service().findField("c1-b")->uid(), "c1-b");
}

TEST_F(CollectionServiceTest, StartingWithoutAWorkspaceFailsWithItsOwnText)
{
    service().reset();
    // The fixture answers with m_org as the current workspace, so clearing it means that none is
    // selected. The service is then built without being initialised, which leaves the failing call
    // to the test.
    m_org.clear();
    startService(false);
    try {
        await(service().initialize());
        FAIL() << "started without a workspace";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "Current Organisation must be selected to initialize EntityService.");
    }
    EXPECT_FALSE(service().isInitialized());
    EXPECT_EQ(m_registered.workspace.contains("collection_service"), 1u) << "the callbacks stay registered";
    try {
        // A reload checks for the workspace by itself and has its own message, so the two cases
        // can be told apart.
        await(service().refreshData());
        FAIL() << "reloaded without a workspace";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "No organisation is currently selected");
    }
}

TEST_F(CollectionServiceTest, FindFieldAnswersFromTheIndexInCacheOrderAndNamesAnUnknownUid)
{
    createRemotely(textCollection("c1", {"a", "b"}));
    createRemotely(textCollection("c2", {"x"}));
    // The collections were created past the service, so its cache learns of them only through this
    // sync. Two collections arrive and the listener is still called once.
    EXPECT_TRUE(await(service().sync()));
    EXPECT_EQ(m_heard, 1) << "one listener call after a sync that changed something";
    EXPECT_EQ(service().types().size(), 2u);
    for (const char* uid : {"c1-a", "c1-b", "c2-x"})
        EXPECT_EQ(service().findField(uid)->uid(), uid);
    EXPECT_EQ(service().findField("c2-x")->collection(), "c2");
    try {
        service().findField("gone");
        FAIL() << "an unknown field was found";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "Field not found: gone");
    }
    EXPECT_FALSE(await(service().sync()));
    EXPECT_EQ(m_heard, 1) << "an unchanged sync calls nobody";
}

TEST_F(CollectionServiceTest, ACreatedCollectionIsOnTheBackendAndHereAndARetryAfterA503DoesNotClash)
{
    const Collection c = textCollection("n1", {"a", "b"});
    // The backend is written before the store, so a refused request must leave no local row, no
    // cached collection and no listener call. That is what lets the user simply try again.
    failCollections();
    EXPECT_THROW(await(service().createCollection(c)), BackendError);
    EXPECT_FALSE(onBackend("n1"));
    EXPECT_EQ(localCount("collections", "n1"), 0) << "nothing half-done on this device";
    EXPECT_EQ(m_heard, 0);

    m_server->clearFaults();
    EXPECT_EQ(await(service().createCollection(c)).uid(), "n1");
    EXPECT_TRUE(onBackend("n1"));
    EXPECT_EQ(localCount("collections", "n1"), 1);
    // After a success the cache is already reloaded when the future completes; a caller need not
    // refresh.
    EXPECT_EQ(cachedFields("n1"), (QStringList{"n1-a", "n1-b"}));
    EXPECT_EQ(m_heard, 1);

    // Creating the same collection again (a form sent twice) upserts rather than clashing.
    EXPECT_NO_THROW(await(service().createCollection(c)));
    EXPECT_EQ(localCount("collections", "n1"), 1);
    EXPECT_EQ(m_heard, 2);
}

TEST_F(CollectionServiceTest, EveryCollectionAndFieldChangeWritesTheBackendFirstAndA503LeavesTheDeviceAsItWas)
{
    const Collection c = textCollection("n1", {"a", "b"});
    await(service().createCollection(c));
    const int heard = m_heard;
    Collection::Changes renamed;
    renamed.name = QStringLiteral("Renamed");
    // A named change. It is kept as a function so that the request starts inside the loop, after
    // the fault is in place, and not while the table is being built.
    struct Case
    {
        const char* name;
        std::function<Future<void>()> change;
    };
    // Six ways to alter n1: the collection itself, its schema as a whole, single fields, and the
    // delete. Since a failed change must leave no trace, they can share one collection, and the
    // order of the cases has no effect.
    const std::vector<Case> cases = {
        {"updateCollection", [&] { return done(service().updateCollection(c.copyWith(renamed))); }},
        {"updateCollectionSchema",
         [&] {
             return done(service()
                                     .updateCollectionSchema(c, {textField("n1", "c", 2)}, {"n1-a"}, {})
                                     );
         }},
        {"createSchemaField", [&] { return done(service().createSchemaField(textField("n1", "c", 2))); }},
        {"updateSchemaField", [&] { return done(service().updateSchemaField(textField("n1", "z", 0, QStringLiteral("n1-a")))); }},
        {"deleteSchemaField", [&] { return service().deleteSchemaField("n1-b"); }},
        {"deleteCollection", [&] { return service().deleteCollection("n1"); }},
    };
    failCollections();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_THROW(await(test.change()), BackendError);
        // The same state is expected after every case: one local row under its old name, the
        // fields a and b, an unchanged count of listener calls, and a backend row with both
        // fields. A change that wrote locally first would fail here and also spoil the cases after
        // it.
        EXPECT_EQ(localCount("collections", "n1"), 1);
        EXPECT_EQ(scalar("SELECT name FROM collections WHERE uid = 'n1'").toQString(), c.name());
        const auto fields = query("SELECT uid FROM collection_schema_fields WHERE collection = 'n1' ORDER BY uid");
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[0].at(0).toQString(), "n1-a");
        EXPECT_EQ(fields[1].at(0).toQString(), "n1-b");
        EXPECT_EQ(m_heard, heard) << "no reload or listener call after a failure";
        EXPECT_TRUE(onBackend("n1"));
        EXPECT_EQ(backendFields("n1"), (QStringList{"n1-a", "n1-b"}));
    }
}

TEST_F(CollectionServiceTest, ADeleteGoesToTheBackendFirstThenTheDeviceAndAnUnstoredUidStillDeletesTheBackendRow)
{
    await(service().createCollection(textCollection("n1")));
    // This one is made on the backend directly and no sync follows, so the service has neither a
    // row nor a cache entry for it.
    createRemotely(textCollection("r1"));
    const int heard = m_heard;
    await(service().deleteCollection("n1"));
    EXPECT_FALSE(onBackend("n1"));
    EXPECT_EQ(localCount("collections", "n1"), 0);
    EXPECT_TRUE(cachedFields("n1").isEmpty());
    EXPECT_EQ(m_heard, heard + 1);

    // r1 was never synced here.
    await(service().deleteCollection("r1"));
    // The uid is enough to delete the backend row, so a collection this device does not hold can
    // still be removed.
    EXPECT_FALSE(onBackend("r1"));
    EXPECT_EQ(m_heard, heard + 1) << "nothing changed on this device";
}

TEST_F(CollectionServiceTest, ASchemaChangeDropsAFieldBothChangedAndRemovedAndAppendsTheAddedOnes)
{
    const Collection c = textCollection("n1", {"a", "b", "c"});
    await(service().createCollection(c));
    // After the collection come the added fields, the uids to remove and the changed fields. n1-b
    // is both removed and changed, and removal wins: a, b, c without b and with d added gives a,
    // c, d. Were the change applied last, the removed field would come back.
    const Collection updated = await(service().updateCollectionSchema(
        c, {textField("n1", "d", 3)}, {"n1-b"},
        {textField("n1", "B2", 1, QStringLiteral("n1-b")), textField("n1", "C2", 2, QStringLiteral("n1-c"))}));
    QStringList uids;
    for (const SchemaFieldPtr& f : updated.fields())
        uids << f->uid();
    // The returned collection, the backend, the store and the cache are compared in turn, so that
    // none of them may keep an older version of the schema.
    EXPECT_EQ(uids, (QStringList{"n1-a", "n1-c", "n1-d"}));
    EXPECT_EQ(backendFields("n1"), uids) << "the pushed collection lacks the removed field";
    EXPECT_EQ(localCount("collection_schema_fields", "n1-b"), 0);
    EXPECT_EQ(scalar("SELECT name FROM collection_schema_fields WHERE uid = 'n1-c'").toQString(), "C2");
    EXPECT_EQ(cachedFields("n1"), uids);
    // The lookup index follows the schema change: the new name is found under the same uid, and
    // the removed uid now throws.
    EXPECT_EQ(service().findField("n1-c")->name(), "C2");
    EXPECT_THROW(service().findField("n1-b"), StateError);
}

TEST_F(CollectionServiceTest, ASchemaTheServerTookButThisDeviceCouldNotStoreIsToldApartAndReadAgain)
{
    const Collection c = textCollection("n1", {"a", "b"});
    await(service().createCollection(c));
    // The trigger makes inserts into the local fields table fail while the backend still accepts
    // the push, which splits the change in two.
    query("CREATE TRIGGER refuse_fields BEFORE INSERT ON collection_schema_fields BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // The separate error type tells the caller that the server already has the change, so the
    // remedy is to read it again and not to send it again.
    EXPECT_THROW(await(service().updateCollectionSchema(c, {textField("n1", "c", 2)}, {}, {})), SchemaSavedRemotelyError);
    EXPECT_EQ(backendFields("n1"), (QStringList{"n1-a", "n1-b", "n1-c"})) << "the server holds the change";
    EXPECT_EQ(localCount("collection_schema_fields", "n1-c"), 0);
    // The trigger has to go first, because the refresh inserts the same field rows it refuses.
    query("DROP TRIGGER refuse_fields");
    await(service().refreshCollections());
    EXPECT_EQ(cachedFields("n1"), (QStringList{"n1-a", "n1-b", "n1-c"})) << "read again from the server";
}

TEST_F(CollectionServiceTest, SchemaFieldOperationsRepushTheWholeCollection)
{
    await(service().createCollection(textCollection("n1", {"a"})));
    // Creating, updating or deleting one field sends the whole collection again, because the
    // backend holds the fields inside the collection's row.
    await(service().createSchemaField(textField("n1", "b", 1)));
    EXPECT_EQ(backendFields("n1"), (QStringList{"n1-a", "n1-b"}));
    await(service().updateSchemaField(textField("n1", "A2", 0, QStringLiteral("n1-a"))));
    EXPECT_EQ(service().findField("n1-a")->name(), "A2");
    await(service().deleteSchemaField("n1-b"));
    EXPECT_EQ(backendFields("n1"), QStringList{"n1-a"});
    EXPECT_EQ(cachedFields("n1"), QStringList{"n1-a"});
    const int heard = m_heard;
    const std::size_t writes = collectionWrites();
    // A uid the service does not know ends the call early, without an error, a request or a
    // listener call.
    await(service().deleteSchemaField("unknown"));
    EXPECT_EQ(m_heard, heard);
    EXPECT_EQ(collectionWrites(), writes);
}

//! What the collection named \a uid holds on the backend: its name and its fields' uids by
//! index.
std::pair<QString, QStringList> backendNameAndOrder(backend::BackendServer& server, const QString& uid)
{
    const auto config = server.scalar("SELECT config FROM collections WHERE uid = '" + uid.toStdString() + "'");
    const auto name = server.scalar("SELECT name FROM collections WHERE uid = '" + uid.toStdString() + "'");
    // The place of a field is given by its index, not by its position in the JSON array, so the
    // fields are sorted before they are compared. A field without an index counts as -1 and would
    // show up first.
    std::vector<std::pair<int, QString>> byIndex;
    for (const json& field : json::parse(config.value_or("{}")).value("fields", json::array()))
        byIndex.emplace_back(field.value("index", -1), QString::fromStdString(field.value("uid", "")));
    std::sort(byIndex.begin(), byIndex.end());
    QStringList order;
    for (const auto& [index, fieldUid] : byIndex)
        order << fieldUid;
    return {QString::fromStdString(name.value_or("")), order};
}

TEST_F(CollectionServiceTest, EditsOfDifferentSettingsMadeInQuickSuccessionAllStay)
{
    // Each edit starts before the one before it has reached the backend, as a rename on one
    // settings page and a reorder on the next do.
    struct Case
    {
        const char* what;
        bool renameFirst;
    };
    // Both orders are tried, on separate collections q1 and q2 so that the second case does not
    // start from the result of the first.
    for (const Case& c : {Case{"a rename, then a reorder", true}, Case{"a reorder, then a rename", false}}) {
        SCOPED_TRACE(c.what);
        const QString uid = c.renameFirst ? QStringLiteral("q1") : QStringLiteral("q2");
        await(service().createCollection(textCollection(uid, {"a", "b", "c"})));
        Collection::Changes renamed;
        renamed.name = QStringLiteral("Renamed");
        Collection::Changes described;
        described.description = QStringLiteral("Kept too");
        const QStringList order{uid + "-c", uid + "-a", uid + "-b"};
        // The futures are collected before one of them is awaited, so the three edits overlap. A
        // push carries the whole collection: an edit based on a copy from before the rename would
        // write the old name back. For q1 the result must hold the new name, the order c, a, b and
        // the new description.
        std::vector<Future<Collection>> edits;
        if (c.renameFirst)
            edits.push_back(service().editCollection(uid, renamed));
        edits.push_back(service().reorderFields(uid, order));
        if (!c.renameFirst)
            edits.push_back(service().editCollection(uid, renamed));
        edits.push_back(service().editCollection(uid, described));
        for (Future<Collection>& edit : edits)
            await(std::move(edit));

        // Name and order are checked on the backend first, then the store and the cache, since a
        // lost edit could show in one of them and not in the others.
        EXPECT_EQ(backendNameAndOrder(*m_server, uid), std::make_pair(QStringLiteral("Renamed"), order));
        EXPECT_EQ(scalar("SELECT name FROM collections WHERE uid = ?", {database::Value(uid)}).toQString(), "Renamed");
        EXPECT_EQ(scalar("SELECT description FROM collections WHERE uid = ?", {database::Value(uid)}).toQString(),
                  "Kept too");
        QStringList stored;
        for (const auto& row : query("SELECT uid FROM collection_schema_fields WHERE collection = ? ORDER BY \"index\"",
                                     {database::Value(uid)}))
            stored << row.at(0).toQString();
        EXPECT_EQ(stored, order);
        const std::vector<Collection> types = service().types();
        const auto cached = std::find_if(types.begin(), types.end(), [&](const Collection& k) { return k.uid() == uid; });
        // Fatal, because the iterator is dereferenced right after.
        ASSERT_NE(cached, types.end());
        EXPECT_EQ(cached->name(), "Renamed");
        EXPECT_EQ(cached->description(), "Kept too");
    }
}

TEST_F(CollectionServiceTest, AReorderRenumbersTheStoredFieldsInOneWriteAndAnUnknownCollectionIsRefused)
{
    const Collection c = textCollection("n1", {"a", "b", "c", "d"});
    await(service().createCollection(c));
    // Stored indexes with gaps: the reorder renumbers every field 0..n-1.
    std::vector<SchemaFieldPtr> gapped;
    // Stored indexes of 0, 1, 2, 3 become 1, 3, 5, 7, as index * 2 + 1. The order stays the same,
    // so only the numbers show whether a later reorder has closed the gaps.
    for (const SchemaFieldPtr& f : c.fields()) {
        SchemaField::Changes changes;
        changes.index = f->index() * 2 + 1;
        gapped.push_back(f->copyWith(changes));
    }
    await(service().updateCollectionSchema(c, {}, {}, gapped));
    const std::size_t writes = collectionWrites();
    const int heard = m_heard;

    // A field the order does not name follows the named ones in its stored place.
    await(service().reorderFields("n1", {"n1-c", "n1-a"}));
    const QStringList expected{"n1-c", "n1-a", "n1-b", "n1-d"};
    // Four fields get a new index, but they go out in a single push and with a single listener
    // call.
    EXPECT_EQ(collectionWrites(), writes + 1) << "one push";
    EXPECT_EQ(m_heard, heard + 1);
    EXPECT_EQ(backendNameAndOrder(*m_server, "n1").second, expected);
    // The indexes are read as well as the order, because gapped numbers could give the right order
    // too.
    QStringList indexes;
    for (const auto& row : query("SELECT uid, \"index\" FROM collection_schema_fields WHERE collection = 'n1' ORDER BY \"index\""))
        indexes << row.at(0).toQString() + "=" + row.at(1).toQString();
    EXPECT_EQ(indexes, (QStringList{"n1-c=0", "n1-a=1", "n1-b=2", "n1-d=3"}));

    // The same order again changes nothing and writes nothing.
    await(service().reorderFields("n1", expected));
    EXPECT_EQ(collectionWrites(), writes + 1);

    // A uid that is not in the cache is refused before anything is sent, so the count of writes
    // stays where it was.
    EXPECT_THROW(await(service().reorderFields("missing", {"x"})), StateError);
    Collection::Changes renamed;
    renamed.name = QStringLiteral("Renamed");
    EXPECT_THROW(await(service().editCollection("missing", renamed)), StateError);
    EXPECT_EQ(collectionWrites(), writes + 1);
}

TEST_F(CollectionServiceTest, CreatingNoCollectionsCallsNothing)
{
    // Counts requests to the whole REST path and not just to collections, so an empty list may not
    // cause a read either.
    const std::size_t before = m_server->requests("/rest/v1").size();
    EXPECT_TRUE(await(service().createCollections({})).empty());
    EXPECT_EQ(m_server->requests("/rest/v1").size(), before);
    EXPECT_EQ(m_heard, 0);
    const auto created = await(service().createCollections({textCollection("m1"), textCollection("m2")}));
    EXPECT_EQ(created.size(), 2u);
    EXPECT_EQ(service().types().size(), 2u);
    // Two collections made in one call bring one listener call, not two.
    EXPECT_EQ(m_heard, 1);
}

TEST_F(CollectionServiceTest, SearchFindsCollectionsByNameOrDescriptionAndTheWorkspacesRecords)
{
    // Creates a text collection with its own name and description through the service, so that it
    // is cached as well as stored.
    const auto named = [this](const QString& uid, const QString& name, const QString& description) {
        Collection::Changes changes;
        changes.name = name;
        changes.description = description;
        return await(service().createCollection(textCollection(uid).copyWith(changes)));
    };
    named("g1", "Garden tools", "Rakes");
    named("g2", "Alpha", "Things for the GARDEN");
    const Collection kitchen = named("g3", "Kitchen", "Pots");
    // The record is put into the local store directly, so its search entry is built explicitly
    // below. Its collection does not match the word by name or description; the record's text
    // does.
    const SchemaFieldPtr text = kitchen.fields().front();
    storeRecord(Record::make(recordData("pot", "g3", m_org,
                                        {std::make_shared<TextFieldValue>(FieldValue::fresh(text, "pot"),
                                                                          QStringLiteral("garden pot"))})));
    await(repo().records().reindexSearch({"pot"}));

    // The blanks around the word and its mixed case must not matter. "Garden tools" matches by
    // name and "Alpha" by its description, and the kitchen collection is found only through its
    // record.
    CollectionSearchAnswer found = await(service().searchCollections("  gArDen ", 10, ReviewScope::reviewedOnly()));
    QStringList names;
    for (const Collection& c : found.collections)
        names << c.name();
    EXPECT_EQ(names, (QStringList{"Alpha", "Garden tools"})) << "name or description, ignoring case, by name";
    ASSERT_EQ(found.records.size(), 1u);
    EXPECT_EQ(found.records[0].recordUid, "pot");
    EXPECT_EQ(found.records[0].collectionUid, "g3");

    // The limit applies after sorting by name, so a limit of 1 keeps Alpha and not the collection
    // that was created first.
    found = await(service().searchCollections("garden", 1, ReviewScope::reviewedOnly()));
    ASSERT_EQ(found.collections.size(), 1u);
    EXPECT_EQ(found.collections[0].name(), "Alpha");
    // A query of blanks is treated as no query: the answer is empty rather than a list of
    // everything.
    found = await(service().searchCollections("   ", 10, ReviewScope::reviewedOnly()));
    EXPECT_TRUE(found.collections.empty());
    EXPECT_TRUE(found.records.empty());

    // Done last, since the service has no workspace to search from here on.
    m_org.clear();
    EXPECT_THROW(await(service().searchCollections("garden", 10, ReviewScope::reviewedOnly())), StateError);
}

TEST_F(CollectionServiceTest, AViewPreferenceIsAnsweredAtOnceMergedAndPrunedToCachedCollections)
{
    await(service().createCollection(textCollection("n1")));
    // The future is not awaited yet. The check below reads the preference from memory, so a view
    // can switch at once while the write is still under way.
    Future<void> saving = service().saveViewPreference("n1", QStringLiteral("table"), QStringList{"n1-a"},
                                                       QStringList{"n1-b"});
    EXPECT_EQ(service().viewPreference("n1")->layout, QStringLiteral("table")) << "before anything is written";
    await(saving);
    // Only the layout is given this time. The two field lists from the first save must survive, so
    // a missing argument means "leave as it is" and not "clear".
    await(service().saveViewPreference("n1", QStringLiteral("gallery")));
    const auto kept = service().viewPreference("n1");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->layout, QStringLiteral("gallery"));
    EXPECT_EQ(kept->tableHidden, QStringList{"n1-a"});
    EXPECT_EQ(kept->galleryVisible, QStringList{"n1-b"});
    // This collection is not in the cache, so its preference is dropped from memory and from the
    // store; the stored list below holds n1 alone. Otherwise preferences of deleted collections
    // would pile up.
    await(service().saveViewPreference("elsewhere", QStringLiteral("table")));
    EXPECT_FALSE(service().viewPreference("elsewhere").has_value());
    const auto stored = await(repo().getViewPreferences(m_org));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().first, "n1");
    // A reload reads the same back.
    await(service().refreshData());
    EXPECT_EQ(service().viewPreference("n1")->layout, QStringLiteral("gallery"));
}

TEST_F(CollectionServiceTest, AFillOfferIsStoredPerWorkspaceAndRemovedByNothing)
{
    QJsonObject offer;
    offer.insert("collection", "n1");
    await(service().writeFillOffer(m_org, offer));
    EXPECT_EQ(await(service().readFillOffer(m_org)), std::optional<QJsonObject>(offer));
    EXPECT_FALSE(await(service().readFillOffer("other")).has_value());
    // Writing nullopt takes the offer back. Reading it afterwards gives the same empty answer as a
    // workspace that never had one.
    await(service().writeFillOffer(m_org, std::nullopt));
    EXPECT_FALSE(await(service().readFillOffer(m_org)).has_value());
}

TEST_F(CollectionServiceTest, AStoredFillOfferComesBackAfterARestartOverTheSameStore)
{
    QJsonObject offer;
    offer.insert("fresh", QJsonArray{"c1"});
    offer.insert("fields", QJsonObject{{"c2", QJsonArray{"f1", "f2"}}});
    offer.insert("options", QJsonObject{});
    await(service().writeFillOffer(m_org, offer));
    // The service goes first and takes the repositories with it, then the local side is restarted
    // and a new service is built on it. The offer read afterwards can come only from the store,
    // not from memory.
    service().reset();
    restartRepository();
    startService();
    EXPECT_EQ(await(service().readFillOffer(m_org)), std::optional<QJsonObject>(offer));
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_datas WHERE key LIKE 'fill_offer:%'").toInt(), 1);
    // Taken back before another restart, it stays gone.
    await(service().writeFillOffer(m_org, std::nullopt));
    service().reset();
    restartRepository();
    startService();
    EXPECT_FALSE(await(service().readFillOffer(m_org)).has_value());
    // Taking an offer back deletes its row; a row left with an empty value would still be counted
    // here.
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_datas WHERE key LIKE 'fill_offer:%'").toInt(), 0);
}

TEST_F(CollectionServiceTest, SavingARecordStampsItsCreatorCallsTheListenersAndPushesIt)
{
    await(service().createCollection(textCollection("n1", {"a"})));
    const int heard = m_heard;
    // No creator is set, so the uid checked below can only have been filled in by the service
    // while saving.
    Record::Make make;
    make.collection = "n1";
    make.organisationId = m_org;
    make.uid = QStringLiteral("rec1");
    make.reviewed = true;
    const Record saved = await(service().saveRecord(Record::make(make)));
    EXPECT_EQ(saved.data().createdByUid, QString::fromStdString(m_userId));
    EXPECT_EQ(m_heard, heard + 1);
    // The future completes once the record is saved on this device and the push follows in the
    // background, so its arrival has to be polled for.
    ASSERT_TRUE(spinUntil([&] { return m_server->scalar("SELECT 1 FROM collection_records WHERE uid = 'rec1'").has_value(); }));
    const auto any = await(service().getAnyByUid("rec1"));
    ASSERT_TRUE(any.has_value());
    EXPECT_EQ(any->collectionUid(), "n1");
}

TEST_F(CollectionServiceTest, FiftyFastEditsOfARecordLeaveOneOrTwoSyncTurnsAndTheLastEditOnTheBackend)
{
    const Collection c = textCollection("n1", {"a"});
    await(service().createCollection(c));
    // The uid stays the same and only the text changes, so the edits overwrite one record, and the
    // backend must end with the text of the last one.
    const auto edit = [&](int n) {
        Record::Make make;
        make.collection = "n1";
        make.organisationId = m_org;
        make.uid = QStringLiteral("rec1");
        make.reviewed = true;
        make.values = {std::make_shared<TextFieldValue>(FieldValue::fresh(c.fields().at(0), "rec1"),
                                                        QStringLiteral("edit %1").arg(n))};
        return Record::make(std::move(make));
    };
    await(service().saveRecord(edit(0)));
    const auto backendText = [&] {
        return m_server->scalar(
            "SELECT json_extract(value, '$.string') FROM collection_record_field_values WHERE entity = 'rec1'");
    };
    // Both conditions are needed. The text can reach the backend while the turn that sent it is
    // still running, and a page requested late in that turn would then be counted against the
    // edits below.
    ASSERT_TRUE(spinUntil([&] { return backendText() == "edit 0" && !sync().syncTurnLock().isBusy(); }));
    const std::size_t pages = pageRequests().size();
    // Each edit is saved at once and asks for a sync, as the record view does.
    for (int n = 1; n <= 50; ++n)
        await(service().saveRecord(edit(n), QSet<QString>{"n1-a"}));
    ASSERT_TRUE(spinUntil([&] { return backendText() == "edit 50" && !sync().syncTurnLock().isBusy(); }));
    // Page requests stand for sync turns here, so the difference is the number of turns the fifty
    // edits caused.
    const std::size_t turns = pageRequests().size() - pages;
    // At least one turn has to run to send the edits. Two is the most: one that is under way when
    // edits arrive, and one more that takes what came in meanwhile.
    EXPECT_GE(turns, 1u);
    EXPECT_LE(turns, 2u) << "edits made while a turn runs join the next one";
    EXPECT_TRUE(await(repo().records().getPendingPush(m_org)).empty()) << "nothing is left to push";
}

TEST_F(CollectionServiceTest, SavesMadeTogetherWhileTheSyncWaitsForThePauseStartItWithoutWaiting)
{
    struct Case
    {
        const char* collection;
        //! Saves started at once while the next sync waits for the saves to pause.
        int together;
        //! Whether their sync starts before the pause has passed.
        bool startsAtOnce;
    };
    // A lone save may be one of a stream of edits and waits for the pause; saves made
    // together are a batch with nothing more to wait for.
    for (const Case& c : {Case{"w1", 1, false}, Case{"w2", 5, true}}) {
        SCOPED_TRACE(c.together);
        // A new clock for each case, created before the saves so that their pause timers run on
        // it.
        async::FakeClock clock;
        const Collection collection = textCollection(c.collection, {"a"});
        await(service().createCollection(collection));
        ASSERT_TRUE(spinUntil([&] { return !sync().syncTurnLock().isBusy(); }));
        // Uids are built from the collection and a number, such as w2-r3, so the two cases never
        // touch each other's records.
        const auto record = [&](int n) {
            const QString uid = QStringLiteral("%1-r%2").arg(c.collection).arg(n);
            Record::Make make;
            make.collection = c.collection;
            make.organisationId = m_org;
            make.uid = uid;
            make.reviewed = true;
            make.values = {std::make_shared<TextFieldValue>(FieldValue::fresh(collection.fields().at(0), uid),
                                                            QStringLiteral("v%1").arg(n))};
            return Record::make(std::move(make));
        };
        const auto stored = [&] {
            return std::stoi(m_server->scalar("SELECT count(*) FROM collection_records WHERE collection = '"
                                              + std::string(c.collection) + "'")
                                 .value_or("0"));
        };
        // A save made while the sync of the one before runs leaves one more sync waiting
        // for the saves to pause (the lone save's case shows it waits).
        m_server->holdAnswers("v1_records_page");
        await(service().saveRecord(record(0)));
        ASSERT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_page") == 1; }));
        await(service().saveRecord(record(1)));
        m_server->releaseAnswers("v1_records_page");
        // Records 0 and 1 are on the backend and the turn is free, so the page count taken next is
        // a clean starting point.
        ASSERT_TRUE(spinUntil([&] { return stored() == 2 && !sync().syncTurnLock().isBusy(); }));
        const std::size_t pages = pageRequests().size();

        // The saves are started in one go and awaited afterwards. For w1 that is record 2 alone;
        // for w2 it is records 2 to 6, which makes 7 stored records in the end.
        std::vector<Future<Record>> saves;
        for (int n = 2; n < 2 + c.together; ++n)
            saves.push_back(service().saveRecord(record(n)));
        for (const Future<Record>& save : saves)
            await(save);
        // Gives queued work a chance to run, so that a sync that starts too early would be seen by
        // the checks below.
        settle();
        if (!c.startsAtOnce) {
            EXPECT_FALSE(sync().syncTurnLock().isBusy());
            EXPECT_EQ(pageRequests().size(), pages) << "no sync before the pause";
            // The lone save needs the clock to pass the pause. The batch case skips this step, so
            // its sync must start with the clock standing still.
            clock.advance(CollectionService::kSaveBurstPause);
        }
        ASSERT_TRUE(spinUntil([&] { return stored() == 2 + c.together && !sync().syncTurnLock().isBusy(); }))
            << "every save reached the backend";
        EXPECT_EQ(pageRequests().size() - pages, 1u) << "in one sync";
        EXPECT_TRUE(await(repo().records().getPendingPush(m_org)).empty());
        // Saves made while that sync ran leave one more waiting; it finds nothing to send.
        clock.advance(CollectionService::kSaveBurstWait);
        ASSERT_TRUE(spinUntil([&] { return !sync().syncTurnLock().isBusy(); }));
    }
}

TEST_F(CollectionServiceTest, ResetForgetsTheListenersAndTheHoldTimers)
{
    async::FakeClock clock;
    // Arms one timer for a later sync. It must not outlive the service: fired after the reset, it
    // would reach for the repository and build it again.
    service().syncAfterHold();
    EXPECT_EQ(clock.pendingTimers(), 1u);
    service().reset();
    EXPECT_FALSE(objects().hasRepository());
    EXPECT_FALSE(objects().hasLocal());
    // Moves the clock to the moment at which the timer would have fired.
    clock.advance(CollectionService::kSyncAfterDecline);
    EXPECT_FALSE(objects().hasRepository()) << "a forgotten hold timer starts no sync";
    // service() builds a new service, so this comes after the checks that nothing was left or
    // rebuilt.
    EXPECT_FALSE(service().hasListener("test")) << "a fresh service";
    EXPECT_FALSE(service().isInitialized());
}

TEST_F(CollectionServiceTest, ARetiredServiceIgnoresTheWorkspaceHookItLeftRegistered)
{
    // A workspace switch retires the service; until the next one starts, its hook is still
    // the one the workspace service calls, as when the workspace is deleted right after.
    ASSERT_EQ(m_registered.workspace.count("collection_service"), 1u);
    // Taken as a copy before the reset, so it stays callable, just as the workspace service would
    // still hold it.
    const auto hook = m_registered.workspace.at("collection_service");
    service().reset();
    // The hook has to complete without an error, because the workspace service that calls it
    // cannot know that the service behind it is gone.
    EXPECT_NO_THROW(await(hook()));
    EXPECT_FALSE(objects().hasRepository()) << "no repository is built for the retired service";
}

TEST_F(CollectionServiceTest, DeletingADraftDeclinesItAndSendsItOnceTheHoldHasPassed)
{
    // Installed before the delete, so that the hold timer it arms runs on this clock.
    async::FakeClock clock;
    createRemotely(textCollection("c1", {"a"}));
    pushDraftElsewhere("d1", "c1");
    await(service().sync());
    const auto stored = await(service().getAnyByUid("d1"));
    ASSERT_TRUE(stored.has_value());
    const int heard = m_heard;
    // Deleting a draft marks it as declining and does not remove it from the backend yet. The
    // listener is told at once, so a view can drop it while the decline can still be undone.
    await(service().deleteRecord(*stored));
    EXPECT_EQ(m_heard, heard + 1);
    EXPECT_EQ(service().declining(), QSet<QString>{"d1"});
    // The sync started by the delete runs to its end first; only then does the absence of a reject
    // call mean that the decline is being held back.
    ASSERT_TRUE(spinUntil([&] { return !sync().syncTurnLock().isBusy(); }));
    EXPECT_TRUE(m_server->requests("/rest/v1/rpc/v1_records_reject").empty()) << "the immediate sync holds it";
    clock.advance(CollectionService::kSyncAfterDecline);
    ASSERT_TRUE(spinUntil([&] { return !m_server->requests("/rest/v1/rpc/v1_records_reject").empty(); }))
        << "the held sync sends it";
    // The reject call has arrived by now, but its effect may follow later, so the row itself is
    // polled until it no longer counts as undeleted.
    ASSERT_TRUE(spinUntil([&] { return !m_server->scalar("SELECT 1 FROM collection_records WHERE uid = 'd1' AND deleted_on IS NULL"); }));
}

TEST_F(CollectionServiceTest, DecliningDraftsTellsTheListenersAndTheHeldSyncSendsOnlyTheDeclinesNotUndone)
{
    async::FakeClock clock;
    createRemotely(textCollection("c1", {"a"}));
    for (const char* uid : {"d1", "d2"})
        pushDraftElsewhere(uid, "c1");
    await(service().sync());
    ASSERT_TRUE(await(service().getAnyByUid("d2")).has_value());
    // A rejected draft keeps its row and gets a deleted_on date, so the test looks for the date
    // and not for a missing row.
    const auto deletedOnBackend = [&](const char* uid) {
        return m_server->scalar("SELECT 1 FROM collection_records WHERE uid = '" + std::string(uid)
                                + "' AND deleted_on IS NOT NULL").has_value();
    };

    const int heard = m_heard;
    // Other timers may already be waiting, so later checks compare with this number and not with
    // zero.
    const std::size_t timers = clock.pendingTimers();
    // The answer holds the uids whose state really changed. Declining d1 a second time therefore
    // gives an empty set, tells no listener and arms no further timer.
    EXPECT_EQ(await(service().declineRecords({"d1", "d2"})), (QSet<QString>{"d1", "d2"}));
    EXPECT_EQ(m_heard, heard + 1);
    EXPECT_EQ(await(service().declineRecords({"d1"})), QSet<QString>{}) << "already declined";
    EXPECT_EQ(m_heard, heard + 1) << "nothing changed, nobody told";
    EXPECT_EQ(clock.pendingTimers(), timers + 1) << "one held sync for the one decline that took";
    // Undoing takes d2 out of the declining set. The timer stays armed for d1.
    EXPECT_EQ(await(service().undoDecline({"d2"})), QSet<QString>{"d2"});
    EXPECT_EQ(m_heard, heard + 2);
    EXPECT_EQ(service().declining(), QSet<QString>{"d1"});

    // Stops one millisecond before the hold ends and then takes the last step, which pins the
    // limit from both sides: nothing is sent before it, and the decline goes out when it is
    // reached.
    clock.advance(CollectionService::kSyncAfterDecline - std::chrono::milliseconds(1));
    settle();
    EXPECT_TRUE(m_server->requests("/rest/v1/rpc/v1_records_reject").empty()) << "still inside the undo window";
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(spinUntil([&] { return deletedOnBackend("d1"); })) << "the held sync sends the decline by itself";
    ASSERT_TRUE(spinUntil([&] { return !sync().syncTurnLock().isBusy(); }));
    EXPECT_FALSE(deletedOnBackend("d2")) << "the undone decline never went";
    const auto rejects = m_server->requests("/rest/v1/rpc/v1_records_reject");
    // One reject call whose body lists d1 alone. Checking the backend row of d2 would not be
    // enough, since a call that names it could still be on its way.
    ASSERT_EQ(rejects.size(), 1u);
    EXPECT_EQ(json::parse(rejects.front().body).at("p_uids"), json::array({"d1"}));
    // Once sent, the decline is no longer pending and there is nothing left to undo.
    EXPECT_TRUE(service().declining().isEmpty());
}

TEST_F(CollectionServiceTest, WhatAnOfflineFlushLeavesIsCountedAsUnsent)
{
    await(service().createCollection(textCollection("n1", {"a"})));
    EXPECT_EQ(await(service().unsentCount(m_org)), 0);
    m_server->setOffline(true);
    Record::Make make;
    make.collection = "n1";
    make.organisationId = m_org;
    make.uid = QStringLiteral("rec1");
    // Record::make() gets a copy of make, so the same object can be given another uid for the
    // second record.
    await(service().writeRecord(Record::make(make)));
    make.uid = QStringLiteral("rec2");
    await(service().writeRecord(Record::make(make)));
    // The flush gives up on an unreachable backend as it does before every sign-out.
    try {
        // Offline, the flush may throw or just give up. Either is accepted, because what counts is
        // that both records are still reported as unsent afterwards.
        await(objects().flushBeforeLeaving(m_org));
    } catch (const std::exception&) {
    }
    EXPECT_EQ(await(service().unsentCount(m_org)), 2) << "two records wait for their push";
    // The count belongs to one workspace, so records waiting in another must not show up in it.
    EXPECT_EQ(await(service().unsentCount("another")), 0);
    m_server->setOffline(false);
    await(objects().flushBeforeLeaving(m_org));
    EXPECT_EQ(await(service().unsentCount(m_org)), 0);
}

TEST_F(CollectionServiceTest, SigningOutOfflineAsksWithWhatIsUnsentAndStayingKeepsIt)
{
    await(service().createCollection(textCollection("n1", {"a"})));
    m_server->setOffline(true);
    Record::Make make;
    make.collection = "n1";
    make.organisationId = m_org;
    for (const char* uid : {"rec1", "rec2", "rec3"}) {
        make.uid = QString::fromLatin1(uid);
        await(service().writeRecord(Record::make(make)));
    }
    // The sign-out's neighbours as the program binds them, over a registry of fakes.
    app::SignOutNeighbours neighbours;
    // The sign-out code passes uids as std::string and the collection side takes QString, so these
    // two functions only convert and forward.
    neighbours.flushCollections = [this](const std::string& uid) {
        return objects().flushBeforeLeaving(QString::fromStdString(uid));
    };
    neighbours.unsentCount = [this](const std::string& uid) {
        return objects().unsentBeforeLeaving(QString::fromStdString(uid));
    };
    test::RegistryFixture f(std::move(neighbours));
    // The same workspace as the service's, otherwise the sign-out would count unsent records
    // somewhere else and find none.
    f.settings.organisation = m_org.toStdString();
    f.auth.session = true;
    std::vector<int> asked;
    bool leave = false;
    // Notes each number it is asked with and answers with the present value of leave, which is
    // captured by reference.
    auto confirm = [&asked, &leave](int unsent) {
        asked.push_back(unsent);
        return Future<bool>::ready(leave);
    };

    // The send fails offline, three records remain, and the question is answered with no. Nothing
    // may be wiped and the session has to stay open, since wiping would lose those records for
    // good.
    EXPECT_FALSE(await(f.appService->logoutIfConfirmed(confirm)));
    EXPECT_EQ(asked, std::vector<int>{3});
    EXPECT_TRUE(f.wipes().empty());
    EXPECT_TRUE(f.auth.session);
    EXPECT_EQ(await(service().unsentCount(m_org)), 3) << "staying keeps every record for a later push";

    m_server->setOffline(false);
    // leave is still false. The sign-out succeeds because nothing is left unsent and confirm is
    // not called, as the unchanged list of questions shows.
    EXPECT_TRUE(await(f.appService->logoutIfConfirmed(confirm)));
    EXPECT_EQ(asked, std::vector<int>{3}) << "back online the send gets everything out: no question";
    EXPECT_EQ(await(service().unsentCount(m_org)), 0);
    EXPECT_FALSE(f.auth.session);
    for (const char* uid : {"rec1", "rec2", "rec3"})
        EXPECT_TRUE(m_server->scalar("SELECT 1 FROM collection_records WHERE uid = '" + std::string(uid) + "'")) << uid;
}

TEST_F(CollectionServiceTest, TheWorkspaceSyncHookSyncsOnlyAStartedService)
{
    createRemotely(textCollection("c1"));
    objects().startWorkspaceSync();
    // The hook returns without waiting for the sync, so the cache is polled until the collection
    // appears.
    ASSERT_TRUE(spinUntil([&] { return service().types().size() == 1; }));
    service().reset();
    // With the service gone the hook must do nothing; going through service() would build one just
    // for this call.
    objects().startWorkspaceSync();
    EXPECT_FALSE(objects().hasService()) << "no service is built for it";
}

TEST_F(CollectionServiceTest, ACollectionIsDescribedToAnalyticsByCountsLengthsAndTypesOnly)
{
    // The names are chosen to be recognisable, so that a trace of them in the event can be
    // searched for.
    const Collection c = textCollection("n1", {"Secret client name", "Phone"});
    const CollectionAnalytics::Properties described = CollectionAnalytics::describe(c);
    EXPECT_EQ(described.value("collection_id"), "n1");
    EXPECT_EQ(described.value("field_count"), 2);
    EXPECT_EQ(described.value("field_types"), "text");
    EXPECT_EQ(described.value("collection_name_length"), static_cast<long long>(c.name().size()));
    // Goes through every property and not just the ones named above, so a property added later
    // that carries a field name would fail here as well.
    for (const auto& [key, value] : described) {
        EXPECT_FALSE(value.toJson().contains("Secret")) << key.toStdString();
        EXPECT_FALSE(value.toJson().contains("Phone")) << key.toStdString();
    }
}

TEST(CollectionAnalyticsReasons, ADeclineReasonIsReportedOncePerSessionAndSource)
{
    RecordingCollectionAnalytics analytics;
    const utils::Instant at{};
    // The first two items share the session run1 and the source autopilot and form one group of
    // two drafts; the third has its own session and source. Three items therefore give two events.
    const std::vector<ReviewedItem> items = {
        {QStringLiteral("c1"), QStringLiteral("run1"), "create", "autopilot", std::string("run1"), at},
        {QStringLiteral("c2"), QStringLiteral("run1"), "update", "autopilot", std::string("run1"), at},
        {QStringLiteral("c1"), std::nullopt, "create", "ask_ai", std::string("room1"), at},
    };
    analytics.declineReason(items, "decline_all", "duplicate");
    const auto events = analytics.propertiesOf("draft_decline_reason");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].value("reason"), "duplicate");
    EXPECT_EQ(events[0].value("method"), "decline_all");
    EXPECT_EQ(events[0].value("source"), "autopilot");
    EXPECT_EQ(events[0].value("$ai_session_id"), "run1");
    EXPECT_EQ(events[0].value("extraction_run_id"), "run1");
    // An event names a collection only if its group has a single one. The first group spans c1 and
    // c2, so the key is left out, while the second names c1.
    EXPECT_EQ(events[0].contains("collection_id"), 0u) << "two collections in the group";
    EXPECT_EQ(events[0].value("draft_count"), 2);
    EXPECT_EQ(events[1].value("source"), "ask_ai");
    EXPECT_EQ(events[1].value("collection_id"), "c1");
    // The third item has no extraction run, and the key is left out instead of being sent empty.
    EXPECT_EQ(events[1].contains("extraction_run_id"), 0u);
    EXPECT_EQ(events[1].value("draft_count"), 1);
}

//! A database port for stores that are built but never opened.
database::DatabaseService& unopenedDatabase()
{
    // Building a store must not touch the database, so a call that gets here shows up as an error.
    // The throw also spares the function from returning a real reference.
    throw StateError("not reached");
}

TEST(CollectionObjectsPorts, AnUnsetRequiredPortFailsAtConstructionNamingIt)
{
    // Each case builds an object with ports missing and gives the full text expected. The message
    // lists the missing ports and no others, so a wiring mistake can be found from the text alone.
    const std::vector<RequiredPortCase> cases = {
        {[] { LocalCollectionRepository local({}); },
         "LocalCollectionRepository: required ports unset: database, lookup, environment, retire"},
        {[] {
             // Everything is set except retire. This and the next two cases leave out a single
             // port, which shows that ports that are set are not listed.
             LocalCollectionRepository::Dependencies local;
             local.database = unopenedDatabase;
             local.lookup = [](const QString&) -> SchemaFieldPtr { return nullptr; };
             local.environment = std::make_shared<const CollectionEnvironment>();
             LocalCollectionRepository made(std::move(local));
         },
         "LocalCollectionRepository: required ports unset: retire"},
        {[] {
             // Here the database is the missing one; the check runs in the constructor, long
             // before the store would be opened.
             LocalCollectionRepository::Dependencies local;
             local.lookup = [](const QString&) -> SchemaFieldPtr { return nullptr; };
             local.environment = std::make_shared<const CollectionEnvironment>();
             local.retire = [](const LocalCollectionRepository*) {};
             LocalCollectionRepository made(std::move(local));
         },
         "LocalCollectionRepository: required ports unset: database"},
        {[] {
             // Here the shared environment is missing. It is a pointer and not a function, and it
             // is checked in the same way.
             LocalCollectionRepository::Dependencies local;
             local.database = unopenedDatabase;
             local.lookup = [](const QString&) -> SchemaFieldPtr { return nullptr; };
             local.retire = [](const LocalCollectionRepository*) {};
             LocalCollectionRepository made(std::move(local));
         },
         "LocalCollectionRepository: required ports unset: environment"},
        {[] { RemoteCollectionRepository remote({}); }, "RemoteCollectionRepository: required ports unset: backend"},
        {[] { CollectionRepository repository({}); }, "CollectionRepository: required ports unset: local, retire"},
        {[] { CollectionService service({}); },
         "CollectionService: required ports unset: startNeighbours, onWorkspaceChanged, onMembersReloaded, "
         "repository, retire"},
        {[] { CollectionObjects objects({}); }, "CollectionObjects: required ports unset: local, repository, service"},
        {[] { ServiceRecordResolver resolver({}); }, "ServiceRecordResolver: required ports unset: hasCollection"},
    };
    expectEachFailsNamingItsPorts(cases);
}

TEST(CollectionObjectsPorts, TheHolderJoinsTheServiceToItsRepositoryAndLetsThemGoTogether)
{
    ServiceRegistrations registered;
    // The local factory sets neither lookup nor retire, although the store refuses to be built
    // without them, and the repository factory returns an empty set of dependencies. The holder
    // fills in these links itself, which is how the parts come to refer to each other.
    CollectionObjects objects({.local =
                                   [] {
                                       LocalCollectionRepository::Dependencies local;
                                       local.database = unopenedDatabase;
                                       local.environment = std::make_shared<const CollectionEnvironment>();
                                       return local;
                                   },
                               .repository = [] { return CollectionRepository::Dependencies{}; },
                               .service = [&registered] { return testServicePorts(registered); }});
    CollectionService& service = objects.service();
    // The addresses are compared, because two separate but equal repositories would leave the
    // service and the holder working on different state.
    EXPECT_EQ(&service.repository(), &objects.repository());
    EXPECT_EQ(&service.repository().local(), &objects.local());
    EXPECT_THROW(objects.local().recordValues(), StateError) << "built, not initialised";
    // The reset goes through the retire links, so the holder lets go of the service, the
    // repository and the local store together. The service reference taken above is not used after
    // this call.
    service.reset();
    EXPECT_FALSE(objects.hasService());
    EXPECT_FALSE(objects.hasRepository());
    EXPECT_FALSE(objects.hasLocal());
}

} // namespace collection_service_test
} // namespace pellum::test
