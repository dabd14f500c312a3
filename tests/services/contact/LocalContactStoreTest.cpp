// The six contact tables of a temporary app.sqlite: workspace contacts read by workspace
// with their identifiers, stored as local changes (replaced rows get a new id) and mirrored
// only when absent, phone-book look-ups by identifier, bridge and phone-book contacts in row
// order, and the wipe of all six tables.
#include "services/contact/data/LocalContactStore.h"

#include "core/errors/Errors.h"
#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"
#include "services/database/service/WriteQueue.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using contact::ContactIdentifier;
using contact::LocalContactStore;
using contact::SupabaseContact;

const QString kStoreTel = QStringLiteral("tel");
// The store's clock in these tests always reads this value. It is far from the seeded times (1000,
// 2000, 3000), so a time the store filled in itself cannot be mistaken for one it kept.
constexpr std::int64_t kStoreNow = 1700000000000;

// Each test gets a fresh directory, database and write queue. Reads and seeding go straight to the
// connection, while the store takes its write turns from the queue, whose core counts every
// acquire and release for the tests to compare.
class LocalContactStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = std::make_shared<database::Connection>(database::AppDatabase::options(dir.path()));
        // The connection port reads the member `app` at each call, and the turn port belongs to
        // `writes`, so the store's turns show up in `core`. The lambda captures the fixture, so
        // the store must not outlive it.
        store = std::make_unique<LocalContactStore>(
            contact::LocalContactStorePorts{[this] { return app; }, writes.turnPort(), [] { return kStoreNow; }});
    }
    void TearDown() override
    {
        // The store goes before the connection it works on, and both go before the members are
        // destroyed, when `dir` removes the database's directory.
        store.reset();
        app.reset();
    }

    // Runs on the connection without asking the queue for a turn, so seeding adds nothing to the
    // acquire counts.
    void exec(const std::string& sql) { await(app->execute(sql)); }
    database::Rows rows(const std::string& sql) { return await(app->select(sql)); }
    // COUNT(*) gives one row even for an empty table, so taking the first row is valid. The table
    // name is joined into the SQL text because a name cannot be a bound parameter.
    std::int64_t count(const std::string& table)
    {
        return rows("SELECT COUNT(*) AS n FROM " + table)[0].at("n").toInt();
    }

    void seedWorkspace()
    {
        // Three rows that differ where it matters: a synced contact, one that is pending, deleted
        // locally and without a remote id, and one in a second workspace.
        exec("INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, description, created_by, "
             "remote_created_at, remote_updated_at, needs_sync, deleted_locally, local_updated_at, source, origin_record) "
             "VALUES (1, 'w-zoe', '41', 'org-1', 'Zoe', 'florist', 'u9', 1000, 2000, 0, 0, 3000, 'user', NULL), "
             "(2, 'w-gone', '', 'org-1', 'Gone', NULL, NULL, 0, 0, 1, 1, 0, 'ai', 'rec-7'), "
             "(3, 'w-other', '43', 'org-2', 'Bert', NULL, NULL, 0, 0, 0, 0, 0, 'user', NULL)");
        // The ids are inserted as 7, 5, 6, so a result in row order (5, 6, 7) differs from the
        // insertion order. Rows 5 and 6 hold the same pair and differ only in the primary flag.
        exec("INSERT INTO supabase_contact_identifiers (id, contact_id, scheme, value, is_primary) VALUES "
             "(7, 1, 'mailto', 'zoe@example.org', 0), (5, 1, 'tel', '+4930123', 1), (6, 1, 'tel', '+4930123', 0)");
    }

    QTemporaryDir dir;
    RecordingCore core;
    // Built from `core`, so `core` has to be declared first: members are initialised in
    // declaration order and destroyed in reverse.
    database::WriteQueue writes{core};
    std::shared_ptr<database::Connection> app;
    std::unique_ptr<LocalContactStore> store;
};

TEST_F(LocalContactStoreTest, AWorkspacesContactsComeWithEveryFieldAndTheirIdentifiersInRowOrder)
{
    seedWorkspace();
    // An unknown workspace gives an empty list, not an error.
    EXPECT_TRUE(await(store->getAllByOrg(QStringLiteral("org-none"))).empty());
    const auto all = await(store->getAllByOrg(QStringLiteral("org-1")));
    ASSERT_EQ(all.size(), 2u) << "another workspace's contact stays out; one deleted locally is included";
    const SupabaseContact& zoe = all[0];
    EXPECT_EQ(zoe.id, 1);
    EXPECT_EQ(zoe.remoteId, QStringLiteral("41"));
    EXPECT_EQ(zoe.description, QStringLiteral("florist"));
    EXPECT_EQ(zoe.remoteCreatedAt.toMSecsSinceEpoch(), 1000);
    EXPECT_EQ(zoe.remoteUpdatedAt.toMSecsSinceEpoch(), 2000);
    EXPECT_EQ(zoe.localUpdatedAt.toMSecsSinceEpoch(), 3000);
    // Checked apart from the value: the milliseconds since the epoch are the same in any time
    // zone, so the line above would pass for a local time too.
    EXPECT_EQ(zoe.localUpdatedAt.timeSpec(), Qt::UTC);
    EXPECT_FALSE(zoe.needsSync);
    // The same pair twice is kept for a workspace contact.
    EXPECT_EQ(zoe.identifiers, (std::vector<ContactIdentifier>{{kStoreTel, QStringLiteral("+4930123"), true},
                                                               {kStoreTel, QStringLiteral("+4930123"), false},
                                                               {QStringLiteral("mailto"), QStringLiteral("zoe@example.org"), false}}));
    const SupabaseContact& gone = all[1];
    EXPECT_TRUE(gone.deletedLocally);
    EXPECT_TRUE(gone.needsSync);
    EXPECT_TRUE(gone.isAiAdded());
    EXPECT_EQ(gone.originRecord, QStringLiteral("rec-7"));
    // Reading contacts through a plain inner join with the identifiers would lose this contact
    // altogether.
    EXPECT_TRUE(gone.identifiers.empty()) << "a row without identifier rows has none";
}

TEST_F(LocalContactStoreTest, StoringAContactMarksItAsALocalChangeAndReplacesItsIdentifiers)
{
    seedWorkspace();
    // The core counts over the whole test, so only the difference is compared. The read on the
    // next line falls inside the measured span, so the expected total of 1 covers it as well.
    const int turnsBefore = core.count("acquire");
    // Taken as a copy, since the list is a temporary that ends with this statement.
    SupabaseContact zoe = await(store->getAllByOrg(QStringLiteral("org-1")))[0];
    zoe.name = QStringLiteral("Zoe B.");
    zoe.identifiers = {{kStoreTel, QStringLiteral("+4930999"), true}};
    // Set to a value the store must ignore: the row is expected to keep 'u9'.
    zoe.createdBy = QStringLiteral("someone-else");
    const std::int64_t id = await(store->upsertWithIdentifiers(zoe));
    EXPECT_EQ(core.count("acquire") - turnsBefore, 1) << "one write turn";
    EXPECT_NE(id, 1) << "the replaced row has a new local id";

    const auto stored = await(store->getAllByOrg(QStringLiteral("org-1")));
    // Searched by uid, not by position: the new local id can move the contact behind 'w-gone' in
    // row order.
    const auto again = std::find_if(stored.begin(), stored.end(), [](const SupabaseContact& c) { return c.uid == "w-zoe"; });
    ASSERT_NE(again, stored.end());
    EXPECT_EQ(again->id, id);
    EXPECT_EQ(again->identifiers, zoe.identifiers) << "exactly the given identifiers";
    EXPECT_TRUE(again->needsSync);
    EXPECT_EQ(again->localUpdatedAt.toMSecsSinceEpoch(), kStoreNow);
    EXPECT_EQ(again->remoteId, QStringLiteral("41")) << "what the backend gave stays";
    EXPECT_EQ(again->remoteCreatedAt.toMSecsSinceEpoch(), 1000);
    EXPECT_EQ(again->createdBy, QStringLiteral("u9")) << "the creator stays";
    // Counts the whole table, where the seed gave identifiers to this contact alone. Rows left
    // under the old id 1 would be counted here, though no contact would list them any more.
    EXPECT_EQ(count("supabase_contact_identifiers"), 1);

    // An empty list leaves the contact without identifiers.
    SupabaseContact bare = *again;
    bare.identifiers.clear();
    await(store->upsertWithIdentifiers(bare));
    EXPECT_EQ(count("supabase_contact_identifiers"), 0);
}

TEST_F(LocalContactStoreTest, ANewContactIsStoredAsPendingWhateverItHeld)
{
    SupabaseContact made{QStringLiteral("new-1"), QStringLiteral("Dora"), {{kStoreTel, QStringLiteral("+1 555"), true}},
                         QStringLiteral("org-1")};
    // Both flags are set to the opposite of what must be stored, so copying them from the argument
    // would fail the checks below.
    made.needsSync = false;
    made.deletedLocally = true;
    await(store->upsertWithIdentifiers(made));
    // Reads the columns directly, so the test sees what was written and not what the store makes
    // of it when reading.
    const auto row = rows("SELECT needs_sync, deleted_locally, remote_id, remote_created_at, remote_updated_at, "
                          "local_updated_at, source FROM supabase_contacts WHERE uid = 'new-1'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].at("needs_sync").toInt(), 1);
    EXPECT_EQ(row[0].at("deleted_locally").toInt(), 0);
    EXPECT_EQ(row[0].at("remote_id").toQString(), QString());
    EXPECT_EQ(row[0].at("remote_created_at").toInt(), kStoreNow) << "unknown backend times become the creation time";
    EXPECT_EQ(row[0].at("remote_updated_at").toInt(), kStoreNow);
    EXPECT_EQ(row[0].at("local_updated_at").toInt(), kStoreNow);
    EXPECT_EQ(row[0].at("source").toQString(), QStringLiteral("user"));
}

TEST_F(LocalContactStoreTest, AUidOfAnotherWorkspaceIsNeverTakenOver)
{
    seedWorkspace();
    // The uid belongs to a row of 'org-2', while the contact claims 'org-1'.
    SupabaseContact foreign{QStringLiteral("w-other"), QStringLiteral("Taken"), {}, QStringLiteral("org-1")};
    EXPECT_THROW(await(store->upsertWithIdentifiers(foreign)), StateError);
    EXPECT_EQ(rows("SELECT name FROM supabase_contacts WHERE uid = 'w-other'")[0].at("name").toQString(),
              QStringLiteral("Bert"));
    // A turn kept after the throw would leave the acquires one ahead of the releases.
    EXPECT_EQ(core.count("acquire"), core.count("release")) << "the turn was given back";
}

TEST_F(LocalContactStoreTest, AMirroredContactIsInsertedOnlyWhenItsUidIsAbsent)
{
    seedWorkspace();
    // Name and identifiers both differ from the stored contact, so an overwrite or an added
    // identifier would show in the next checks.
    SupabaseContact mirrored{QStringLiteral("w-zoe"), QStringLiteral("Someone else"),
                             {{kStoreTel, QStringLiteral("+1"), false}}, QStringLiteral("org-1")};
    EXPECT_FALSE(await(store->insertSyncedIfAbsent(mirrored)));
    EXPECT_EQ(rows("SELECT name FROM supabase_contacts WHERE uid = 'w-zoe'")[0].at("name").toQString(), QStringLiteral("Zoe"));
    EXPECT_EQ(count("supabase_contact_identifiers"), 3) << "nothing written";

    const int turnsBefore = core.count("acquire");
    // The same object goes in again under a free uid. Its single identifier from above is the one
    // counted at the end.
    mirrored.uid = QStringLiteral("w-new");
    // The opposite of what is stored: a mirrored row is written as already in sync, whatever the
    // argument says.
    mirrored.needsSync = true;
    mirrored.remoteId = QStringLiteral("77");
    mirrored.source = QStringLiteral("ai");
    mirrored.originRecord = QStringLiteral("rec-1");
    // Time 0 is a real value here and must be stored as 0. A local change is different: there,
    // backend times that are not known become the store's clock.
    mirrored.remoteCreatedAt = mirrored.remoteUpdatedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    mirrored.localUpdatedAt = QDateTime::fromMSecsSinceEpoch(5, Qt::UTC);
    EXPECT_TRUE(await(store->insertSyncedIfAbsent(mirrored)));
    EXPECT_EQ(core.count("acquire") - turnsBefore, 1);
    const auto row = rows("SELECT id, needs_sync, remote_id, source, origin_record, remote_created_at, local_updated_at "
                          "FROM supabase_contacts WHERE uid = 'w-new'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].at("needs_sync").toInt(), 0);
    EXPECT_EQ(row[0].at("remote_id").toQString(), QStringLiteral("77"));
    EXPECT_EQ(row[0].at("source").toQString(), QStringLiteral("ai"));
    EXPECT_EQ(row[0].at("origin_record").toQString(), QStringLiteral("rec-1"));
    EXPECT_EQ(row[0].at("remote_created_at").toInt(), 0);
    EXPECT_EQ(row[0].at("local_updated_at").toInt(), 5);
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM supabase_contact_identifiers WHERE contact_id = "
                   + std::to_string(row[0].at("id").toInt()))[0].at("n").toInt(), 1);
}

TEST_F(LocalContactStoreTest, PhoneBookAndBridgeContactsComeInRowOrderAndALookUpFindsWholeContacts)
{
    // Inserted as 9, 2, 4 and expected as 2, 4, 9, so insertion order would fail. The NULL name
    // must come back as no value, not as an empty text.
    exec("INSERT INTO phonebook_contacts (id, uid, device_id, name, content_hash) VALUES "
         "(9, 'p-late', 'd9', 'Late', ''), (2, 'p-mia', 'd2', 'Mia', ''), (4, 'p-ben', 'd4', NULL, '')");
    // Contacts 2 and 9 share a number, so one look-up has to return two contacts. Contact 4
    // differs in the last digit only.
    exec("INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) VALUES "
         "(2, 'tel', '+4930123'), (2, 'email', 'mia@example.org'), (9, 'tel', '+4930123'), (4, 'tel', '+4930124')");
    // Rows 3 and 6 carry the same Matrix id under different bridges and must not be merged.
    exec("INSERT INTO matrix_contacts (id, uid, bridge_id, mxid, name, dm_room_id, content_hash) VALUES "
         "(5, 'm-b', 'wa', '@whatsapp_2:hs', 'B', NULL, ''), (3, 'm-a', 'wa', '@whatsapp_1:hs', 'A', '!dm:hs', ''), "
         "(6, 'm-a2', 'wa2', '@whatsapp_1:hs', 'A', NULL, '')");
    exec("INSERT INTO matrix_contact_identifiers (contact_id, scheme, value) VALUES (3, 'tel', '+1'), (3, 'whatsapp', '1')");

    const auto book = await(store->phonebookContacts());
    ASSERT_EQ(book.size(), 3u);
    EXPECT_EQ(book[0].uid, QStringLiteral("p-mia"));
    EXPECT_EQ(book[1].uid, QStringLiteral("p-ben"));
    EXPECT_FALSE(book[1].name.has_value());
    EXPECT_EQ(book[2].uid, QStringLiteral("p-late"));

    const auto bridge = await(store->matrixContacts());
    ASSERT_EQ(bridge.size(), 3u) << "one Matrix id under two bridges is two contacts";
    EXPECT_EQ(bridge[0].uid, QStringLiteral("m-a"));
    EXPECT_EQ(bridge[0].mxid, QStringLiteral("@whatsapp_1:hs"));
    EXPECT_EQ(bridge[0].dmRoomId, QStringLiteral("!dm:hs"));
    EXPECT_EQ(bridge[0].identifiers.size(), 2u);
    EXPECT_TRUE(bridge[1].identifiers.empty());

    struct Case
    {
        const char* scheme;
        const char* value;
        std::vector<QString> uids;
    };
    // A match needs the exact scheme and value. '+4930123' finds rows 2 and 9, in that order;
    // another letter case, 'mailto' in place of the stored 'email', or an empty value finds
    // nothing.
    const Case cases[] = {
        {"tel", "+4930123", {QStringLiteral("p-mia"), QStringLiteral("p-late")}},
        {"tel", "+4930124", {QStringLiteral("p-ben")}},
        {"email", "MIA@example.org", {}},
        {"mailto", "mia@example.org", {}},
        {"tel", "", {}},
    };
    for (const Case& c : cases) {
        const auto found = await(store->phonebookByIdentifier(QString::fromLatin1(c.scheme), QString::fromLatin1(c.value)));
        std::vector<QString> uids;
        for (const auto& entry : found)
            uids.push_back(entry.uid);
        EXPECT_EQ(uids, c.uids) << c.scheme << ":" << c.value;
        // Holds for the first case only: the look-up matched the number, yet the e-mail identifier
        // must come along.
        if (!found.empty() && found[0].uid == QLatin1String("p-mia")) {
            EXPECT_EQ(found[0].identifiers.size(), 2u) << "every identifier of a found contact, not only the match";
        }
    }
}

TEST_F(LocalContactStoreTest, AWipeEmptiesAllSixTablesEachInItsOwnTurn)
{
    // Fills the two workspace tables, and the inserts below fill the other four. Without a row in
    // each, the zero counts at the end would prove nothing.
    seedWorkspace();
    exec("INSERT INTO phonebook_contacts (id, uid, device_id, name, content_hash) VALUES (1, 'p', 'd', 'P', '')");
    exec("INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) VALUES (1, 'tel', '+1')");
    exec("INSERT INTO matrix_contacts (id, uid, bridge_id, mxid, content_hash) VALUES (1, 'm', 'wa', '@w:hs', '')");
    exec("INSERT INTO matrix_contact_identifiers (contact_id, scheme, value) VALUES (1, 'tel', '+1')");
    const int turnsBefore = core.count("acquire");
    await(store->wipe());
    // One turn for each table, so the wipe as a whole is not a single turn.
    EXPECT_EQ(core.count("acquire") - turnsBefore, 6);
    // The counts have no workspace filter: the rows of 'org-1' and 'org-2' must both be gone.
    for (const char* table : {"phonebook_contact_identifiers", "phonebook_contacts", "matrix_contact_identifiers",
                              "matrix_contacts", "supabase_contact_identifiers", "supabase_contacts"})
        EXPECT_EQ(count(table), 0) << table;
}

} // namespace
} // namespace pellum::test
