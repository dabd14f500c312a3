// The contact book over the local contact tables of a temporary app.sqlite: workspace
// contacts loaded by name and by workspace, the phone book merged with the bridge's
// contacts by equal digit strings, workspace contacts stored under the current workspace
// in the write turn with their identifiers, the update callbacks, no store without a
// workspace, and failing stores and reads.
#include "services/contact/data/LocalContactService.h"

#include "core/errors/Errors.h"
#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"
#include "services/database/service/WriteQueue.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using contact::ContactIdentifier;
using contact::LocalContactService;
using contact::PhonebookContact;
using contact::SupabaseContact;

const QString kTel = QStringLiteral("tel");

class LocalContactServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = std::make_shared<database::Connection>(database::AppDatabase::options(dir.path()));
        contacts = std::make_unique<LocalContactService>(ports());
    }
    void TearDown() override
    {
        contacts.reset();
        app.reset();
    }

    contact::LocalContactPorts ports()
    {
        contact::LocalContactPorts p;
        p.connection = [this] { return app; };
        p.workspaceUid = [this] { return workspace; };
        p.userId = [] { return QStringLiteral("user-1"); };
        p.inWriteTurn = writes.turnPort();
        p.stagedContact = [this](const QString& uid) -> std::optional<SupabaseContact> {
            if (uid == QLatin1String("staged-1"))
                return SupabaseContact{uid, QStringLiteral("Staged"), {}, workspace, std::nullopt, QStringLiteral("ai")};
            return std::nullopt;
        };
        p.nowMillis = [] { return std::int64_t(1700000000000); };
        p.coreSync = [this](QString workspaceUid, QString region) {
            coreSyncs.emplace_back(workspaceUid, region);
            return coreAnswer.future();
        };
        p.region = [] { return std::pair(QStringLiteral("DE"), QStringLiteral("preferred")); };
        p.prepare = [this] {
            ++preparations;
            return Future<void>::ready();
        };
        p.closeStaging = [this] { ++stagingClosed; };
        return p;
    }

    void exec(const std::string& sql) { await(app->execute(sql)); }
    database::Rows rows(const std::string& sql) { return await(app->select(sql)); }

    void seedWorkspaceContacts()
    {
        exec("INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, created_by, remote_created_at, "
             "remote_updated_at, local_updated_at, deleted_locally, source) VALUES "
             "(1, 'w-zoe', 'r1', 'org-1', 'zoe', 'u9', 0, 0, 0, 0, 'user'), "
             "(2, 'w-anna', 'r2', 'org-1', 'Anna', 'u9', 0, 0, 0, 0, 'ai'), "
             "(3, 'w-other', 'r3', 'org-2', 'Bert', 'u9', 0, 0, 0, 0, 'user'), "
             "(4, 'w-gone', 'r4', 'org-1', 'Carl', 'u9', 0, 0, 0, 1, 'user')");
        exec("INSERT INTO supabase_contact_identifiers (id, contact_id, scheme, value, is_primary) VALUES "
             "(1, 2, 'tel', '+49 30 1234567', 0), (2, 2, 'mailto', 'anna@example.org', 1), "
             "(3, 1, 'tel', '030 7654321', 1)");
    }

    QTemporaryDir dir;
    RecordingCore core;
    database::WriteQueue writes{core};
    std::shared_ptr<database::Connection> app;
    QString workspace = QStringLiteral("org-1");
    std::unique_ptr<LocalContactService> contacts;
    //! The native core's syncs asked for (workspace, region), all answered by coreAnswer.
    std::vector<std::pair<QString, QString>> coreSyncs;
    Completer<bool> coreAnswer;
    int preparations = 0;
    int stagingClosed = 0;
};

TEST_F(LocalContactServiceTest, WorkspaceContactsLoadByNameForTheCurrentWorkspaceOnly)
{
    seedWorkspaceContacts();
    EXPECT_TRUE(contacts->contacts().empty()) << "nothing loaded yet";
    await(contacts->reload());
    const auto loaded = contacts->contacts();
    ASSERT_EQ(loaded.size(), 2u) << "another workspace's and a locally deleted contact stay out";
    EXPECT_EQ(loaded[0].uid, QStringLiteral("w-anna"));
    EXPECT_EQ(loaded[1].uid, QStringLiteral("w-zoe")) << "ordered by name regardless of case";
    EXPECT_EQ(loaded[0].identifiers,
              (std::vector<ContactIdentifier>{{kTel, QStringLiteral("+49 30 1234567"), false},
                                              {QStringLiteral("mailto"), QStringLiteral("anna@example.org"), true}}));
    EXPECT_TRUE(loaded[0].isAiAdded());
    EXPECT_EQ(loaded[0].orgUid, QStringLiteral("org-1"));
    EXPECT_EQ(contacts->contactByPhone(QStringLiteral("+49301234567"))->uid, QStringLiteral("w-anna"));

    workspace = QStringLiteral("org-2");
    EXPECT_TRUE(contacts->contacts().empty()) << "the loaded contacts belong to another workspace";
    ASSERT_TRUE(spinUntil([&] { return contacts->contacts().size() == 1; })) << "a workspace switch reloads";
    EXPECT_EQ(contacts->contacts()[0].uid, QStringLiteral("w-other"));
}

TEST_F(LocalContactServiceTest, AUidIsFoundAmongLoadedThenStagedContacts)
{
    seedWorkspaceContacts();
    await(contacts->reload());
    EXPECT_EQ(contacts->contactByUid(QStringLiteral("w-zoe"))->name, QStringLiteral("zoe"));
    EXPECT_EQ(contacts->contactByUid(QStringLiteral("staged-1"))->source, QStringLiteral("ai"));
    EXPECT_FALSE(contacts->contactByUid(QStringLiteral("w-other")).has_value());
    EXPECT_FALSE(contacts->contactByUid(QString()).has_value());
}

TEST_F(LocalContactServiceTest, AStoredContactLandsUnderTheWorkspaceMarkedForSyncAndCallsBack)
{
    int updates = 0;
    contacts->setContactsUpdatedCallback("contact_picker_1", [&] { ++updates; });
    contacts->setContactsUpdatedCallback("contact_widget_2", [&] { ++updates; });
    contacts->disposeContactsUpdatedCallback("contact_widget_2");
    const int turnsBefore = core.count("acquire");

    SupabaseContact made{QStringLiteral("new-1"), QStringLiteral("Dora"),
                         {{kTel, QStringLiteral("+49 170 5550001"), true}, {QStringLiteral("mailto"), QStringLiteral("d@x.org"), false}}};
    await(contacts->upsertSupabaseContact(made));

    EXPECT_EQ(core.count("acquire") - turnsBefore, 1) << "written inside one write turn";
    const auto stored = rows("SELECT org_uid, name, created_by, needs_sync, deleted_locally, remote_id, source, "
                             "local_updated_at FROM supabase_contacts WHERE uid = 'new-1'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].at("org_uid").toQString(), QStringLiteral("org-1"));
    EXPECT_EQ(stored[0].at("created_by").toQString(), QStringLiteral("user-1"));
    EXPECT_EQ(stored[0].at("needs_sync").toInt(), 1);
    EXPECT_EQ(stored[0].at("deleted_locally").toInt(), 0);
    EXPECT_EQ(stored[0].at("remote_id").toQString(), QString());
    EXPECT_EQ(stored[0].at("source").toQString(), QStringLiteral("user"));
    EXPECT_EQ(stored[0].at("local_updated_at").toInt(), 1700000000000);
    const auto ids = rows("SELECT i.scheme, i.value, i.is_primary FROM supabase_contact_identifiers i "
                          "JOIN supabase_contacts c ON c.id = i.contact_id WHERE c.uid = 'new-1' ORDER BY i.id");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].at("value").toQString(), QStringLiteral("+49 170 5550001"));
    EXPECT_EQ(ids[0].at("is_primary").toInt(), 1);
    EXPECT_EQ(ids[1].at("scheme").toQString(), QStringLiteral("mailto"));

    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(contacts->contactByUid(QStringLiteral("new-1")).has_value()) << "the loaded contacts were reloaded";

    // A rename replaces name and identifiers and keeps the creator.
    made.name = QStringLiteral("Dora B.");
    made.identifiers = {{kTel, QStringLiteral("+49 170 5550002"), true}};
    made.createdBy = QStringLiteral("someone-else");
    await(contacts->upsertSupabaseContact(made));
    EXPECT_EQ(rows("SELECT created_by FROM supabase_contacts WHERE uid = 'new-1'")[0].at("created_by").toQString(),
              QStringLiteral("user-1"));
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM supabase_contact_identifiers")[0].at("n").toInt(), 1);
    EXPECT_EQ(contacts->contactByUid(QStringLiteral("new-1"))->name, QStringLiteral("Dora B."));
    EXPECT_EQ(updates, 2);
}

TEST_F(LocalContactServiceTest, AStoredContactStartsASyncWithoutWaitingForIt)
{
    await(contacts->upsertSupabaseContact({QStringLiteral("new-1"), QStringLiteral("Dora"), {}}));
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; })) << "the contact goes on to the backend";
    EXPECT_FALSE(contacts->syncContacts().isReady()) << "the store did not wait for it";
    coreAnswer.complete(false);
}

TEST_F(LocalContactServiceTest, TheStartReadiesTheSyncLoadsTheBookAndSyncsOnce)
{
    seedWorkspaceContacts();
    int updates = 0;
    contacts->setContactsUpdatedCallback("k", [&] { ++updates; });
    await(contacts->initialize());
    EXPECT_EQ(preparations, 1);
    EXPECT_EQ(contacts->contacts().size(), 2u) << "loaded at start";
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; })) << "then a first sync";
    coreAnswer.complete(false);
}

TEST_F(LocalContactServiceTest, AWipeEmptiesTheTablesForgetsTheBookAndClosesTheStagingAreas)
{
    seedWorkspaceContacts();
    exec("INSERT INTO phonebook_contacts (id, uid, device_id, name, content_hash) VALUES (1, 'p', 'd', 'P', '')");
    await(contacts->reload());
    int updates = 0;
    contacts->setContactsUpdatedCallback("k", [&] { ++updates; });
    EXPECT_TRUE(await(contacts->wipe()));
    EXPECT_EQ(stagingClosed, 1);
    EXPECT_EQ(rows("SELECT (SELECT COUNT(*) FROM supabase_contacts) + (SELECT COUNT(*) FROM phonebook_contacts) AS n")[0]
                  .at("n")
                  .toInt(),
              0);
    EXPECT_EQ(updates, 1) << "views hear the book emptied";
    EXPECT_TRUE(contacts->contacts().empty());
}

TEST_F(LocalContactServiceTest, CommittedContactsAreMirroredOnlyWhenAbsentAndThenSynced)
{
    seedWorkspaceContacts();
    await(contacts->reload());
    int updates = 0;
    contacts->setContactsUpdatedCallback("k", [&] { ++updates; });
    SupabaseContact known{QStringLiteral("w-zoe"), QStringLiteral("Renamed"), {}, QStringLiteral("org-1")};
    EXPECT_FALSE(await(contacts->mirrorCommitted({known})));
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(coreSyncs.empty());

    SupabaseContact fresh{QStringLiteral("k-new"), QStringLiteral("Nia"), {{kTel, QStringLiteral("+44 20 7946 0958"), true}},
                          QStringLiteral("org-1"), std::nullopt, QStringLiteral("ai")};
    fresh.remoteId = QStringLiteral("42");
    EXPECT_TRUE(await(contacts->mirrorCommitted({known, fresh})));
    EXPECT_EQ(contacts->contactByUid(QStringLiteral("w-zoe"))->name, QStringLiteral("zoe")) << "a known one stays";
    const auto mirrored = contacts->contactByUid(QStringLiteral("k-new"));
    ASSERT_TRUE(mirrored.has_value());
    EXPECT_FALSE(mirrored->needsSync);
    EXPECT_EQ(mirrored->remoteId, QStringLiteral("42"));
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; }));
    coreAnswer.complete(false);
}

TEST_F(LocalContactServiceTest, WithoutAWorkspaceNothingIsOfferedOrStored)
{
    workspace.clear();
    EXPECT_FALSE(contacts->canStore());
    EXPECT_THROW(await(contacts->upsertSupabaseContact({QStringLiteral("x"), QStringLiteral("X"), {}})), StateError);
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM supabase_contacts")[0].at("n").toInt(), 0);
    EXPECT_TRUE(contacts->contacts().empty());
    workspace = QStringLiteral("org-1");
    EXPECT_TRUE(contacts->canStore());
}

TEST_F(LocalContactServiceTest, AFailedStoreFailsTheCallAndLeavesTheTablesAsTheyWere)
{
    seedWorkspaceContacts();
    await(contacts->reload());
    int updates = 0;
    contacts->setContactsUpdatedCallback("k", [&] { ++updates; });

    // A uid of another workspace is refused whole: no identifier of that contact changes.
    SupabaseContact foreign{QStringLiteral("w-other"), QStringLiteral("Taken"), {{kTel, QStringLiteral("1"), true}}};
    EXPECT_THROW(await(contacts->upsertSupabaseContact(foreign)), StateError);
    EXPECT_EQ(rows("SELECT name FROM supabase_contacts WHERE uid = 'w-other'")[0].at("name").toQString(),
              QStringLiteral("Bert"));

    // The identifier table refuses every write: the contact row written before is rolled back.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON supabase_contact_identifiers BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_ANY_THROW(await(contacts->upsertSupabaseContact(
        {QStringLiteral("new-2"), QStringLiteral("Eve"), {{kTel, QStringLiteral("+1 555 0100"), true}}})));
    EXPECT_TRUE(rows("SELECT id FROM supabase_contacts WHERE uid = 'new-2'").empty());
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(contacts->contacts().size(), 2u);
    EXPECT_EQ(core.count("acquire"), core.count("release")) << "every turn was given back";
}

TEST_F(LocalContactServiceTest, ThePhoneBookListsABridgeContactSharingItsDigitsOnce)
{
    exec("INSERT INTO phonebook_contacts (id, uid, device_id, name, content_hash) VALUES "
         "(1, 'p-mia', 'd1', 'Mia', ''), (2, 'p-ben', 'd2', 'ben', ''), (3, 'p-none', 'd3', NULL, '')");
    exec("INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) VALUES "
         "(1, 'tel', '+49 (30) 123-45'), (2, 'tel', '0171 999'), (3, 'mailto', 'x@y.z')");
    exec("INSERT INTO matrix_contacts (id, uid, bridge_id, mxid, name, content_hash) VALUES "
         "(1, 'm-mia', 'wa', '@wa_1:hs', 'Mia (WhatsApp)', ''), (2, 'm-ada', 'wa', '@wa_2:hs', 'Ada', ''), "
         "(3, 'm-near', 'wa', '@wa_3:hs', 'Near', '')");
    exec("INSERT INTO matrix_contact_identifiers (contact_id, scheme, value) VALUES "
         "(1, 'tel', '+4930 12345'), (2, 'tel', '+44 20 1'), (3, 'tel', '49301234')");
    const auto book = await(contacts->phonebookContacts());
    std::vector<QString> uids;
    for (const PhonebookContact& entry : book)
        uids.push_back(entry.uid);
    // Equal digit strings only: "49301234" is a prefix, not the same number, so it stays.
    EXPECT_EQ(uids, (std::vector<QString>{QStringLiteral("p-none"), QStringLiteral("m-ada"), QStringLiteral("p-ben"),
                                          QStringLiteral("p-mia"), QStringLiteral("m-near")}));
    EXPECT_FALSE(book[2].fromBridge);
    EXPECT_TRUE(book[1].fromBridge);
    EXPECT_EQ(book[3].identifiers.at(0).value, QStringLiteral("+49 (30) 123-45"));

    const auto found = await(contacts->phonebookEntriesFor(kTel, QStringLiteral("0171 999")));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, QStringLiteral("ben"));
}

TEST_F(LocalContactServiceTest, AnUnreadablePhoneBookFailsTheListingButNotTheLookUp)
{
    exec("DROP TABLE phonebook_contact_identifiers");
    EXPECT_ANY_THROW(await(contacts->phonebookContacts()));
    LogCapture log;
    EXPECT_TRUE(await(contacts->phonebookEntriesFor(kTel, QStringLiteral("1"))).empty());
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("ContactService: phone book lookup failed")));
}

TEST_F(LocalContactServiceTest, CallsWhileASyncRunsShareItAndAChangeReloadsTheBook)
{
    seedWorkspaceContacts();
    int updates = 0;
    contacts->setContactsUpdatedCallback("chat_service", [&] { ++updates; });
    LogCapture log;

    Future<bool> first = contacts->syncContacts();
    Future<bool> second = contacts->syncContacts();
    ASSERT_TRUE(spinUntil([&] { return !coreSyncs.empty(); }));
    EXPECT_FALSE(first.isReady());
    EXPECT_EQ(coreSyncs, (std::vector<std::pair<QString, QString>>{{QStringLiteral("org-1"), QStringLiteral("DE")}}));
    EXPECT_TRUE(log.contains(QStringLiteral("Contact sync started org=org-1 region=DE source=preferred")));

    coreAnswer.complete(true);
    EXPECT_TRUE(await(first));
    EXPECT_TRUE(await(second));
    EXPECT_EQ(coreSyncs.size(), 1u) << "the second call joined the running sync";
    EXPECT_EQ(contacts->contacts().size(), 2u) << "a sync that changed the tables reloads the book";
    EXPECT_EQ(updates, 1);

    // Once it ended, the next call runs a sync of its own.
    coreAnswer = Completer<bool>();
    Future<bool> third = contacts->syncContacts();
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 2; }));
    coreAnswer.complete(false);
    EXPECT_FALSE(await(third));
    EXPECT_EQ(updates, 1) << "nothing changed, nothing reloaded";
}

TEST_F(LocalContactServiceTest, WithoutAWorkspaceASyncAnswersFalseAndCallsNothing)
{
    workspace.clear();
    EXPECT_FALSE(await(contacts->syncContacts()));
    EXPECT_FALSE(await(contacts->syncContacts()));
    EXPECT_TRUE(coreSyncs.empty());
}

TEST_F(LocalContactServiceTest, AFailedSyncIsLoggedAnswersFalseAndTheNextCallTriesAgain)
{
    LogCapture log;
    Future<bool> failing = contacts->syncContacts();
    coreAnswer.completeError(StateError("the core is not initialised"));
    EXPECT_FALSE(await(failing));
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("ContactService: contact sync failed")));

    coreAnswer = Completer<bool>();
    coreAnswer.complete(true);
    EXPECT_TRUE(await(contacts->syncContacts()));
    EXPECT_EQ(coreSyncs.size(), 2u);
}

} // namespace
} // namespace pellum::test
