// The contact book over the local contact tables of a temporary app.sqlite: workspace
// contacts loaded by name and by workspace, the phone book merged with the bridge's
// contacts by equal digit strings, workspace contacts stored under the current workspace
// in the write turn with their identifiers, the update callbacks, no store without a
// workspace, and failing stores and reads.
#include "services/contact/data/LocalContactService.h"

#include "core/errors/Errors.h"
#include "core/utils/CountriesUtil.h"
#include "services/contact/service/RunContactStaging.h"
#include "services/contact/utils/PhoneText.h"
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
        // The service reaches the database through the `connection` port, which returns `app`, so
        // the connection is made first.
        app = std::make_shared<database::Connection>(database::AppDatabase::options(dir.path()));
        contacts = std::make_unique<LocalContactService>(ports());
    }
    void TearDown() override
    {
        // The tests count updates in their own locals, which are gone by now.
        contacts->disposeContactsUpdatedCallback("k");
        // Reads the book started without being awaited (a reload after a wipe, one after a
        // sync) end before it goes: the connection answers in order.
        for (int round = 0; round < 3; ++round) {
            await(app->select("SELECT 1"));
            settle();
        }
        // The reverse of the set-up: the service goes while the connection it uses is still there.
        contacts.reset();
        app.reset();
    }

    // Wires the service to the fixture. The callbacks capture `this` and read the members at each
    // call, so a test can switch `workspace`, `preferred` or `coreAnswer` in the middle of a run.
    // Tests that need a phone book of their own call this again and fill in `phoneBook`.
    contact::LocalContactPorts ports()
    {
        contact::LocalContactPorts p;
        p.connection = [this] { return app; };
        p.workspaceUid = [this] { return workspace; };
        p.userId = [] { return QStringLiteral("user-1"); };
        p.inWriteTurn = writes.turnPort();
        // Knows a single staged uid, "staged-1", and gives that contact the workspace that is
        // current at the moment of the call.
        p.stagedContact = [this](const QString& uid) -> std::optional<SupabaseContact> {
            if (uid == QLatin1String("staged-1"))
                return SupabaseContact{uid, QStringLiteral("Staged"), {}, workspace, std::nullopt, QStringLiteral("ai")};
            return std::nullopt;
        };
        // A fixed time, so that local_updated_at can be compared exactly.
        p.nowMillis = [] { return std::int64_t(1700000000000); };
        p.coreSync = [this](QString workspaceUid, QString region) {
            coreSyncs.emplace_back(workspaceUid, region);
            // Syncs stay open until the test completes `coreAnswer`. Once it is completed, later
            // syncs are answered at once with the same value, until the test puts a new Completer
            // in its place.
            return coreAnswer.future();
        };
        // The preferred country comes before the device's. With "de" preferred, the syncs here run
        // in region DE; the device's US is not used.
        p.regionSources.preferredCountry = [this] { return preferred; };
        p.regionSources.deviceCountry = [] { return QStringLiteral("US"); };
        p.loadCountries = [] { return utils::CountriesUtil::load(); };
        p.coreNormalise = [this](QString phone, QString region) {
            // Recorded before the answer is made, so a call whose normaliser throws is counted as
            // well.
            normalisations.emplace_back(phone, region);
            return normaliseAnswer(phone);
        };
        // Keeps the hooks by key instead of connecting them to real services. Tests look them up
        // under "contact_service" and fire them by hand; registering a key again replaces its
        // callback.
        p.onWorkspaceChanged = [this](const std::string& key, std::function<Future<void>()> callback) {
            workspaceCallbacks[key] = std::move(callback);
        };
        p.onUserChanged = [this](const std::string& key, std::function<void()> callback) {
            userCallbacks[key] = std::move(callback);
        };
        p.prepare = [this] {
            ++preparations;
            return Future<void>::ready();
        };
        p.closeStaging = [this] { ++stagingClosed; };
        return p;
    }

    void exec(const std::string& sql) { await(app->execute(sql)); }
    database::Rows rows(const std::string& sql) { return await(app->select(sql)); }

    // Two contacts of org-1 that should load, and two rows that should not: one of org-2 and one
    // deleted locally. zoe is inserted before Anna, so the order of the rows differs from the
    // order by name.
    void seedWorkspaceContacts()
    {
        exec("INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, created_by, remote_created_at, "
             "remote_updated_at, local_updated_at, deleted_locally, source) VALUES "
             "(1, 'w-zoe', 'r1', 'org-1', 'zoe', 'u9', 0, 0, 0, 0, 'user'), "
             "(2, 'w-anna', 'r2', 'org-1', 'Anna', 'u9', 0, 0, 0, 0, 'ai'), "
             "(3, 'w-other', 'r3', 'org-2', 'Bert', 'u9', 0, 0, 0, 0, 'user'), "
             "(4, 'w-gone', 'r4', 'org-1', 'Carl', 'u9', 0, 0, 0, 1, 'user')");
        // The contact_id refers to the row ids above: Anna (2) gets a number and a primary
        // address, zoe (1) one primary number. The other two contacts have no identifiers.
        exec("INSERT INTO supabase_contact_identifiers (id, contact_id, scheme, value, is_primary) VALUES "
             "(1, 2, 'tel', '+49 30 1234567', 0), (2, 2, 'mailto', 'anna@example.org', 1), "
             "(3, 1, 'tel', '030 7654321', 1)");
    }

    QTemporaryDir dir;
    RecordingCore core;
    // Holds on to `core`, which must stay declared before it. The core records the "acquire" and
    // "release" of each write turn, which the tests count.
    database::WriteQueue writes{core};
    std::shared_ptr<database::Connection> app;
    QString workspace = QStringLiteral("org-1");
    std::unique_ptr<LocalContactService> contacts;
    //! The native core's syncs asked for (workspace, region), all answered by coreAnswer.
    std::vector<std::pair<QString, QString>> coreSyncs;
    // Pending at first. Tests that leave a sync running complete it before they end.
    Completer<bool> coreAnswer;
    int preparations = 0;
    int stagingClosed = 0;
    //! The preferred country the region is read from first.
    std::optional<QString> preferred = QStringLiteral("de");
    //! The core normaliser's calls (phone, region) and how it answers them.
    std::vector<std::pair<QString, QString>> normalisations;
    std::function<Future<std::optional<QString>>(const QString&)> normaliseAnswer = [](const QString&) {
        return Future<std::optional<QString>>::ready(std::nullopt);
    };
    std::map<std::string, std::function<Future<void>()>> workspaceCallbacks;
    std::map<std::string, std::function<void()>> userCallbacks;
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
    // Found although the stored text has spaces: "+49 30 1234567" and "+49301234567" are the same
    // number.
    EXPECT_EQ(contacts->contactByPhone(QStringLiteral("+49301234567"))->uid, QStringLiteral("w-anna"));

    workspace = QStringLiteral("org-2");
    // Nothing but contacts() is called after the switch. The read itself has to notice that the
    // loaded contacts are of org-1, answer with none and start the reload awaited next.
    EXPECT_TRUE(contacts->contacts().empty()) << "the loaded contacts belong to another workspace";
    ASSERT_TRUE(spinUntil([&] { return contacts->contacts().size() == 1; })) << "a workspace switch reloads";
    EXPECT_EQ(contacts->contacts()[0].uid, QStringLiteral("w-other"));
}

TEST_F(LocalContactServiceTest, AUidIsFoundAmongLoadedThenStagedContacts)
{
    seedWorkspaceContacts();
    await(contacts->reload());
    EXPECT_EQ(contacts->contactByUid(QStringLiteral("w-zoe"))->name, QStringLiteral("zoe"));
    // Not in the tables at all: this one comes from the `stagedContact` port, asked after the
    // loaded contacts.
    EXPECT_EQ(contacts->contactByUid(QStringLiteral("staged-1"))->source, QStringLiteral("ai"));
    // The row exists, but in org-2, so it was not loaded, and the staged port does not know it
    // either.
    EXPECT_FALSE(contacts->contactByUid(QStringLiteral("w-other")).has_value());
    EXPECT_FALSE(contacts->contactByUid(QString()).has_value());
}

TEST_F(LocalContactServiceTest, AStoredContactLandsUnderTheWorkspaceMarkedForSyncAndCallsBack)
{
    int updates = 0;
    contacts->setContactsUpdatedCallback("contact_picker_1", [&] { ++updates; });
    contacts->setContactsUpdatedCallback("contact_widget_2", [&] { ++updates; });
    // Two listeners were registered and one is removed, so a store must raise `updates` by exactly
    // 1.
    contacts->disposeContactsUpdatedCallback("contact_widget_2");
    // Turns are compared with this starting count, so ones taken before the store do not matter.
    const int turnsBefore = core.count("acquire");

    SupabaseContact made{QStringLiteral("new-1"), QStringLiteral("Dora"),
                         {{kTel, QStringLiteral("+49 170 5550001"), true}, {QStringLiteral("mailto"), QStringLiteral("d@x.org"), false}}};
    // `made` names no workspace, creator or source. The stored row must get org-1 and user-1 from
    // the ports, and "user" as its source.
    await(contacts->upsertSupabaseContact(made));

    EXPECT_EQ(core.count("acquire") - turnsBefore, 1) << "written inside one write turn";
    const auto stored = rows("SELECT org_uid, name, created_by, needs_sync, deleted_locally, remote_id, source, "
                             "local_updated_at FROM supabase_contacts WHERE uid = 'new-1'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].at("org_uid").toQString(), QStringLiteral("org-1"));
    EXPECT_EQ(stored[0].at("created_by").toQString(), QStringLiteral("user-1"));
    EXPECT_EQ(stored[0].at("needs_sync").toInt(), 1);
    EXPECT_EQ(stored[0].at("deleted_locally").toInt(), 0);
    // A null and an empty QString compare equal, so this shows no more than that the row has no
    // remote id yet.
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
    // A different creator is passed on purpose: on an existing row the stored one must win.
    made.createdBy = QStringLiteral("someone-else");
    await(contacts->upsertSupabaseContact(made));
    EXPECT_EQ(rows("SELECT created_by FROM supabase_contacts WHERE uid = 'new-1'")[0].at("created_by").toQString(),
              QStringLiteral("user-1"));
    // This test seeds no contacts, so the count covers Dora alone. One row means both old
    // identifiers were removed before the new one went in; keeping them would give three.
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM supabase_contact_identifiers")[0].at("n").toInt(), 1);
    EXPECT_EQ(contacts->contactByUid(QStringLiteral("new-1"))->name, QStringLiteral("Dora B."));
    EXPECT_EQ(updates, 2);
}

TEST_F(LocalContactServiceTest, AStoredContactStartsASyncWithoutWaitingForIt)
{
    await(contacts->upsertSupabaseContact({QStringLiteral("new-1"), QStringLiteral("Dora"), {}}));
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; })) << "the contact goes on to the backend";
    // Joins the sync already running, which cannot end before `coreAnswer` is completed. The
    // upsert above has returned all the same.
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
    // The load at the start calls back once. The sync is still open here, so it has no part in the
    // count.
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; })) << "then a first sync";
    coreAnswer.complete(false);
}

TEST_F(LocalContactServiceTest, AWipeEmptiesTheTablesForgetsTheBookAndClosesTheStagingAreas)
{
    seedWorkspaceContacts();
    // A phone-book row as well, because the sum below must be 0 over both tables.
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
    // The uid is known but the name differs, so an overwrite would show as "Renamed".
    SupabaseContact known{QStringLiteral("w-zoe"), QStringLiteral("Renamed"), {}, QStringLiteral("org-1")};
    // False means that nothing was written, and then neither the listeners nor the core hear of
    // it.
    EXPECT_FALSE(await(contacts->mirrorCommitted({known})));
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(coreSyncs.empty());

    SupabaseContact fresh{QStringLiteral("k-new"), QStringLiteral("Nia"), {{kTel, QStringLiteral("+44 20 7946 0958"), true}},
                          QStringLiteral("org-1"), std::nullopt, QStringLiteral("ai")};
    // With a remote id the contact is already on the backend. The mirrored row must therefore not
    // be marked for sync, unlike one stored by upsertSupabaseContact().
    fresh.remoteId = QStringLiteral("42");
    EXPECT_TRUE(await(contacts->mirrorCommitted({known, fresh})));
    EXPECT_EQ(contacts->contactByUid(QStringLiteral("w-zoe"))->name, QStringLiteral("zoe")) << "a known one stays";
    const auto mirrored = contacts->contactByUid(QStringLiteral("k-new"));
    ASSERT_TRUE(mirrored.has_value());
    EXPECT_FALSE(mirrored->needsSync);
    EXPECT_EQ(mirrored->remoteId, QStringLiteral("42"));
    // The list held a known and a new contact, yet the listeners are called once for the whole
    // list.
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; }));
    coreAnswer.complete(false);
}

TEST_F(LocalContactServiceTest, WithoutAWorkspaceNothingIsOfferedOrStored)
{
    // The workspace port now answers an empty uid, which the service takes as no current
    // workspace.
    workspace.clear();
    EXPECT_FALSE(contacts->canStore());
    EXPECT_THROW(await(contacts->upsertSupabaseContact({QStringLiteral("x"), QStringLiteral("X"), {}})), StateError);
    // Counts the whole table: the refused contact must not be stored under an empty workspace
    // either.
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
    // The uid belongs to org-2 while org-1 is current. Matching by uid alone would rename Bert and
    // replace his identifiers.
    EXPECT_THROW(await(contacts->upsertSupabaseContact(foreign)), StateError);
    EXPECT_EQ(rows("SELECT name FROM supabase_contacts WHERE uid = 'w-other'")[0].at("name").toQString(),
              QStringLiteral("Bert"));

    // The identifier table refuses every write: the contact row written before is rolled back.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON supabase_contact_identifiers BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_ANY_THROW(await(contacts->upsertSupabaseContact(
        {QStringLiteral("new-2"), QStringLiteral("Eve"), {{kTel, QStringLiteral("+1 555 0100"), true}}})));
    EXPECT_TRUE(rows("SELECT id FROM supabase_contacts WHERE uid = 'new-2'").empty());
    EXPECT_EQ(updates, 0);
    // Neither failed store touched the loaded book: it still holds Anna and zoe.
    EXPECT_EQ(contacts->contacts().size(), 2u);
    EXPECT_EQ(core.count("acquire"), core.count("release")) << "every turn was given back";
}

TEST_F(LocalContactServiceTest, ThePhoneBookListsABridgeContactSharingItsDigitsOnce)
{
    // The names mix cases and one is NULL, to fix how the merged list is sorted.
    exec("INSERT INTO phonebook_contacts (id, uid, device_id, name, content_hash) VALUES "
         "(1, 'p-mia', 'd1', 'Mia', ''), (2, 'p-ben', 'd2', 'ben', ''), (3, 'p-none', 'd3', NULL, '')");
    exec("INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) VALUES "
         "(1, 'tel', '+49 (30) 123-45'), (2, 'tel', '0171 999'), (3, 'mailto', 'x@y.z')");
    exec("INSERT INTO matrix_contacts (id, uid, bridge_id, mxid, name, content_hash) VALUES "
         "(1, 'm-mia', 'wa', '@wa_1:hs', 'Mia (WhatsApp)', ''), (2, 'm-ada', 'wa', '@wa_2:hs', 'Ada', ''), "
         "(3, 'm-near', 'wa', '@wa_3:hs', 'Near', '')");
    exec("INSERT INTO matrix_contact_identifiers (contact_id, scheme, value) VALUES "
         "(1, 'tel', '+4930 12345'), (2, 'tel', '+44 20 1'), (3, 'tel', '49301234')");
    // Mia's "+49 (30) 123-45" and the bridge's "+4930 12345" both reduce to 493012345, so the
    // bridge contact is left out and the phone-book entry stays. The rest is sorted by name
    // regardless of case, with the missing name first: none, Ada, ben, Mia, Near.
    const auto book = await(contacts->phonebookContacts());
    std::vector<QString> uids;
    for (const PhonebookContact& entry : book)
        uids.push_back(entry.uid);
    // Equal digit strings only: "49301234" is a prefix, not the same number, so it stays.
    EXPECT_EQ(uids, (std::vector<QString>{QStringLiteral("p-none"), QStringLiteral("m-ada"), QStringLiteral("p-ben"),
                                          QStringLiteral("p-mia"), QStringLiteral("m-near")}));
    EXPECT_FALSE(book[2].fromBridge);
    EXPECT_TRUE(book[1].fromBridge);
    // Digits are used for comparing only; the entry keeps the number as it was written.
    EXPECT_EQ(book[3].identifiers.at(0).value, QStringLiteral("+49 (30) 123-45"));

    const auto found = await(contacts->phonebookEntriesFor(kTel, QStringLiteral("0171 999")));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, QStringLiteral("ben"));
}

TEST_F(LocalContactServiceTest, AnUnreadablePhoneBookFailsTheListingButNotTheLookUp)
{
    // Without its identifier table the phone book cannot be read. The listing passes the error on
    // to its caller, while the lookup logs it and answers as if nothing had matched.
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
    // Called while the first is still open, so it must wait for the same answer instead of asking
    // the core again.
    Future<bool> second = contacts->syncContacts();
    ASSERT_TRUE(spinUntil([&] { return !coreSyncs.empty(); }));
    EXPECT_FALSE(first.isReady());
    // One request for two calls, with the preferred "de" turned into upper case.
    EXPECT_EQ(coreSyncs, (std::vector<std::pair<QString, QString>>{{QStringLiteral("org-1"), QStringLiteral("DE")}}));
    EXPECT_TRUE(log.contains(QStringLiteral("Contact sync started org=org-1 region=DE source=preferred - contact_sync_v2")));
    EXPECT_EQ(contact::PhoneText::region(), std::optional<QString>(QStringLiteral("DE"))) << "numbers are read there now";

    coreAnswer.complete(true);
    EXPECT_TRUE(await(first));
    EXPECT_TRUE(await(second));
    EXPECT_EQ(coreSyncs.size(), 1u) << "the second call joined the running sync";
    EXPECT_EQ(contacts->contacts().size(), 2u) << "a sync that changed the tables reloads the book";
    // One reload for the shared sync, not one per caller.
    EXPECT_EQ(updates, 1);

    // Once it ended, the next call runs a sync of its own.
    coreAnswer = Completer<bool>();
    Future<bool> third = contacts->syncContacts();
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 2; }));
    // False means the sync changed no tables, so the listeners must stay quiet.
    coreAnswer.complete(false);
    EXPECT_FALSE(await(third));
    EXPECT_EQ(updates, 1) << "nothing changed, nothing reloaded";
}

TEST_F(LocalContactServiceTest, WithoutAWorkspaceASyncAnswersFalseAndCallsNothing)
{
    workspace.clear();
    EXPECT_FALSE(await(contacts->syncContacts()));
    // Asked twice, because the early answer must not leave a sync marked as running that a later
    // call would join.
    EXPECT_FALSE(await(contacts->syncContacts()));
    EXPECT_TRUE(coreSyncs.empty());
}

TEST_F(LocalContactServiceTest, AFailedSyncIsLoggedAnswersFalseAndTheNextCallTriesAgain)
{
    LogCapture log;
    Future<bool> failing = contacts->syncContacts();
    // It does not matter whether the core has been asked by now: if not, the port hands out a
    // future that has already failed.
    coreAnswer.completeError(StateError("the core is not initialised"));
    EXPECT_FALSE(await(failing));
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("ContactService: contact sync failed")));

    coreAnswer = Completer<bool>();
    // Completed before the call, so the second sync is answered as soon as it reaches the core. A
    // failure that was still held as the running sync would answer false here.
    coreAnswer.complete(true);
    EXPECT_TRUE(await(contacts->syncContacts()));
    EXPECT_EQ(coreSyncs.size(), 2u);
}

TEST_F(LocalContactServiceTest, TheUserHookSyncsAgainOnlyWhenTheRegionChanged)
{
    // Registers the hooks under "contact_service" and starts a first sync.
    await(contacts->initialize());
    ASSERT_EQ(userCallbacks.count("contact_service"), 1u);
    coreAnswer.complete(false);
    EXPECT_FALSE(await(contacts->syncContacts())) << "a sync reached the core in DE";
    // The call above may have joined the first sync or run one of its own, so later checks count
    // from here and not from a fixed number.
    const std::size_t synced = coreSyncs.size();

    userCallbacks["contact_service"]();
    // The region is still DE, the one the last sync ran in, so the user hook has nothing to do.
    EXPECT_EQ(coreSyncs.size(), synced) << "the same region: no sync";
    preferred = QStringLiteral("GB");
    // A fresh answer keeps the GB sync open until the test has looked at its region.
    coreAnswer = Completer<bool>();
    userCallbacks["contact_service"]();
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == synced + 1; }));
    EXPECT_EQ(coreSyncs.back().second, QStringLiteral("GB"));
    coreAnswer.complete(false);
}

TEST_F(LocalContactServiceTest, TheWorkspaceCallbackReloadsTheBook)
{
    await(contacts->initialize());
    ASSERT_EQ(workspaceCallbacks.count("contact_service"), 1u);
    int updates = 0;
    contacts->setContactsUpdatedCallback("k", [&] { ++updates; });
    // Seeded after the start, when the book was loaded empty, so the two contacts can come in only
    // through the callback's reload.
    seedWorkspaceContacts();
    await(workspaceCallbacks["contact_service"]());
    EXPECT_EQ(contacts->contacts().size(), 2u);
    EXPECT_EQ(updates, 1);
    coreAnswer.complete(false);

    // A sign-out replaces the workspace and user services: their successors hear from the
    // book at its next reload.
    EXPECT_TRUE(await(contacts->wipe()));
    workspaceCallbacks.clear();
    userCallbacks.clear();
    // Both maps were cleared, so the hooks found afterwards were registered by this reload and not
    // by initialize().
    await(contacts->reload());
    EXPECT_EQ(workspaceCallbacks.count("contact_service"), 1u);
    EXPECT_EQ(userCallbacks.count("contact_service"), 1u);
}

TEST_F(LocalContactServiceTest, PhonesAreNormalisedByTheCoreInTheRegion)
{
    // The core can fail in two ways, with a failed future or by throwing before it returns one.
    // Both must give no number and a log line; a plain "no number" gives no log line, as it is a
    // valid answer.
    const struct
    {
        const char* name;
        std::function<Future<std::optional<QString>>(const QString&)> core;
        std::optional<QString> expected;
        bool logged;
    } cases[] = {
        {"a number", [](const QString&) { return Future<std::optional<QString>>::ready(QStringLiteral("+4930901820")); },
         QStringLiteral("+4930901820"), false},
        {"no number", [](const QString&) { return Future<std::optional<QString>>::ready(std::nullopt); }, std::nullopt,
         false},
        {"the core fails",
         [](const QString&) {
             return Future<std::optional<QString>>::failed(std::make_exception_ptr(StateError("core gone")));
         },
         std::nullopt, true},
        {"the core throws",
         [](const QString&) -> Future<std::optional<QString>> { throw StateError("core gone"); }, std::nullopt, true},
    };
    for (const auto& c : cases) {
        normaliseAnswer = c.core;
        // Cleared for each case, because the check below expects exactly one call. The log capture
        // is new for each case for the same reason.
        normalisations.clear();
        LogCapture log;
        EXPECT_EQ(await(contacts->normalisePhone(QStringLiteral("030 901820"))), c.expected) << c.name;
        EXPECT_EQ(normalisations, (std::vector<std::pair<QString, QString>>{{QStringLiteral("030 901820"), QStringLiteral("DE")}}))
            << c.name;
        EXPECT_EQ(log.containsPrefix(QStringLiteral("ContactService: normalising a phone number failed")), c.logged) << c.name;
    }
}

TEST_F(LocalContactServiceTest, AddedIdentifiersAreOnlyThoseNoContactHoldsYet)
{
    seedWorkspaceContacts();
    await(contacts->reload());
    // appendIdentifiers() waits for a sync before it compares. Without an answer prepared here the
    // await below would not end.
    coreAnswer.complete(false);
    const ContactIdentifier newMail{QStringLiteral("email"), QStringLiteral(" zoe@example.org "), true};
    // zoe is offered five identifiers and gains two. "030 1234567" read in DE is Anna's "+49 30
    // 1234567", the second address differs from the first only in scheme name and case, and the
    // blank number is nothing at all. The address and the whatsapp number remain. The last two
    // uids name a contact that does not exist and one that is deleted locally.
    std::map<QString, std::vector<ContactIdentifier>> additions{
        {QStringLiteral("w-zoe"),
         {{kTel, QStringLiteral("030 1234567"), false},        // Anna's number in another form
          newMail,
          {QStringLiteral("mailto"), QStringLiteral("ZOE@example.org"), false}, // the same address again
          {kTel, QStringLiteral("   "), false},
          {QStringLiteral("whatsapp"), QStringLiteral("+49 151 23456789"), false}}},
        {QStringLiteral("w-unknown"), {{kTel, QStringLiteral("+44 20 7946 0958"), false}}},
        {QStringLiteral("w-gone"), {{kTel, QStringLiteral("+44 20 7946 0958"), false}}},
    };
    await(contacts->appendIdentifiers(std::move(additions)));
    EXPECT_GE(coreSyncs.size(), 1u) << "a sync ran first";
    const auto zoe = contacts->contactByUid(QStringLiteral("w-zoe"));
    ASSERT_TRUE(zoe);
    // The address arrives trimmed and no longer primary, although it was offered as primary: an
    // added identifier does not take that place from the existing number.
    EXPECT_EQ(zoe->identifiers,
              (std::vector<ContactIdentifier>{{kTel, QStringLiteral("030 7654321"), true},
                                              {QStringLiteral("email"), QStringLiteral("zoe@example.org"), false},
                                              {QStringLiteral("whatsapp"), QStringLiteral("+49 151 23456789"), false}}));
    EXPECT_TRUE(zoe->needsSync);
    // Neither skipped uid may be created or marked for sync. w-gone has a row, so writing to it
    // would count here.
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM supabase_contacts WHERE uid IN ('w-unknown', 'w-gone') AND needs_sync = 1")[0]
                  .at("n")
                  .toInt(),
              0);

    // A failing write stops there, is logged and fails nobody.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON supabase_contact_identifiers BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    LogCapture log;
    // The await must not throw: the caller is not told of the failed write, which shows in the log
    // alone.
    await(contacts->appendIdentifiers({{QStringLiteral("w-anna"), {{kTel, QStringLiteral("+44 20 7946 0958"), false}}}}));
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("ContactService: adding identifiers to a contact failed")));
}

TEST_F(LocalContactServiceTest, StagedContactsAreWrittenWhenTheirRecordIsSavedAndTheBookReloadsAfter)
{
    seedWorkspaceContacts();
    await(contacts->reload());
    contact::ContactStagingAreas areas;
    contact::RunContactStaging area(areas, QStringLiteral("org-1"), {});
    const SupabaseContact nia = area.stage({{kTel, QStringLiteral("+44 20 7946 0958")}}, QStringLiteral("Nia"));
    // Staged but left out of the uids passed below, to show that staging alone writes nothing.
    const SupabaseContact other = area.stage({{kTel, QStringLiteral("+44 20 7946 0000")}}, QStringLiteral("Not named"));
    // zoe is already stored, so her new address is queued in the area as an addition, not staged
    // as a contact.
    area.addIdentifiers(QStringLiteral("w-zoe"), {{QStringLiteral("email"), QStringLiteral("zoe@example.org")}});
    int updates = 0;
    contacts->setContactsUpdatedCallback("k", [&] { ++updates; });

    // Writes the staged contacts and queued additions among these uids. nia is named twice and
    // must give one row, and "x", which nothing knows, is passed over.
    await(contacts->materialiseStaged(area, {nia.uid, nia.uid, QStringLiteral("w-zoe"), QStringLiteral("x")},
                                      QStringLiteral("rec-1")));
    const auto written = rows("SELECT org_uid, source, origin_record, created_by, needs_sync FROM supabase_contacts "
                              "WHERE uid = '" + nia.uid.toStdString() + "'");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].at("org_uid").toQString(), QStringLiteral("org-1"));
    EXPECT_EQ(written[0].at("source").toQString(), QStringLiteral("ai"));
    EXPECT_EQ(written[0].at("origin_record").toQString(), QStringLiteral("rec-1"));
    EXPECT_EQ(written[0].at("created_by").toQString(), QStringLiteral("user-1"));
    EXPECT_EQ(written[0].at("needs_sync").toInt(), 1);
    EXPECT_TRUE(rows("SELECT id FROM supabase_contacts WHERE uid = '" + other.uid.toStdString() + "'").empty())
        << "a staged contact the record does not name stays staged";
    EXPECT_FALSE(area.stagedByUid(nia.uid)) << "committed now";
    // The contact leaves the staged set but can still be looked up in its area, so a reference to
    // its uid keeps working.
    EXPECT_TRUE(area.lookup(nia.uid));
    EXPECT_TRUE(area.stagedByUid(other.uid));
    EXPECT_TRUE(area.takeAdditions({QStringLiteral("w-zoe")}).empty()) << "the queued address was taken";
    // The rows are written, but listeners and backend hear nothing until contactsWritten(). The
    // caller has to save the record first and then make that call.
    EXPECT_EQ(updates, 0) << "the book waits for the record";
    EXPECT_TRUE(coreSyncs.empty());

    // The second half of the work: it reloads the book, calls the listeners and starts the sync,
    // provided materialiseStaged() wrote something before.
    await(contacts->contactsWritten());
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(contacts->contactByUid(nia.uid));
    EXPECT_EQ(contacts->contactByUid(QStringLiteral("w-zoe"))->identifiers.back().value, QStringLiteral("zoe@example.org"));
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; })) << "then the written contacts go to the backend";
    coreAnswer.complete(false);

    // The flag was cleared: a second call does nothing.
    await(contacts->contactsWritten());
    EXPECT_EQ(updates, 1);
}

TEST_F(LocalContactServiceTest, NothingStagedOrQueuedWritesNothing)
{
    seedWorkspaceContacts();
    await(contacts->reload());
    contact::ContactStagingAreas areas;
    contact::RunContactStaging area(areas, QStringLiteral("org-1"), {});
    const int turns = core.count("acquire");
    // zoe has no queued addition and "nobody" is unknown, so there is nothing to write.
    await(contacts->materialiseStaged(area, {QStringLiteral("w-zoe"), QStringLiteral("nobody")}, QStringLiteral("rec-1")));
    // Not even a write turn is taken when there is nothing to write.
    EXPECT_EQ(core.count("acquire"), turns);
    int updates = 0;
    contacts->setContactsUpdatedCallback("k", [&] { ++updates; });
    await(contacts->contactsWritten());
    EXPECT_EQ(updates, 0) << "the contacts-written flag stayed clear";
    EXPECT_TRUE(coreSyncs.empty());
}

TEST_F(LocalContactServiceTest, AWipeWhileASyncRunsEmptiesTheBookAndTheSyncEndsOnTheEmptyTables)
{
    seedWorkspaceContacts();
    await(contacts->reload());
    Future<bool> syncing = contacts->syncContacts();
    // Waits until the core has been asked, so that the wipe falls in the middle of the sync.
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; }));
    EXPECT_TRUE(await(contacts->wipe()));
    EXPECT_EQ(stagingClosed, 1);
    EXPECT_TRUE(contacts->contacts().empty());
    // True makes the service reload after the wipe. It must read the tables again and not bring
    // back contacts it loaded before.
    coreAnswer.complete(true);
    EXPECT_TRUE(await(syncing));
    EXPECT_TRUE(contacts->contacts().empty()) << "the reload after the sync read the emptied tables";
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM supabase_contacts")[0].at("n").toInt(), 0);
}

TEST_F(LocalContactServiceTest, AWorkspaceSwitchSyncsTheNewWorkspaceOnceAndASignOutRefillsNothing)
{
    seedWorkspaceContacts();
    // A view that reads the book whenever it changes, as the contact fields do.
    contacts->setContactsUpdatedCallback("view", [&] { (void)contacts->contacts(); });
    await(contacts->initialize());
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; })) << "the first sync of org-1 runs on";

    // The switch: org-2 made current, the book wiped, then the switch's hook.
    workspace = QStringLiteral("org-2");
    // The workspace changes before the wipe, while org-1's sync is still open. A read that follows
    // the wipe therefore already asks for org-2.
    EXPECT_TRUE(await(contacts->wipe()));
    // Asks for a sync of the new workspace. It cannot start while org-1's runs, and joining that
    // one would leave org-2 without a sync.
    contacts->workspaceSwitched();
    settle();
    EXPECT_EQ(coreSyncs.size(), 1u) << "org-1's sync is not taken for org-2's";
    // The core fills the emptied tables for org-2 and answers.
    exec("INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, created_by, remote_created_at, "
         "remote_updated_at, local_updated_at, deleted_locally, source) VALUES "
         "(10, 'w-ida', 'r10', 'org-2', 'Ida', 'u9', 0, 0, 0, 0, 'user')");
    coreAnswer.complete(true);
    // `coreAnswer` stays completed, so org-2's sync is answered with true as soon as it is asked
    // for.
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 2; })) << "org-2's sync follows";
    EXPECT_EQ(coreSyncs.back(), std::make_pair(QStringLiteral("org-2"), QStringLiteral("DE")));
    ASSERT_TRUE(spinUntil([&] { return contacts->contacts().size() == 1; }));
    EXPECT_EQ(contacts->contacts().front().uid, QStringLiteral("w-ida"));
    settle();
    // Settling first gives a surplus sync time to appear. The view reads the book on each update,
    // and those reads must not start another sync.
    EXPECT_EQ(coreSyncs.size(), 2u) << "one sync for the new workspace";

    // The sign-out wipes the book without the hook: the reads that follow start no sync.
    EXPECT_TRUE(await(contacts->wipe()));
    settle();
    EXPECT_TRUE(contacts->contacts().empty());
    settle();
    EXPECT_EQ(coreSyncs.size(), 2u);
    EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM supabase_contacts")[0].at("n").toInt(), 0);
}

TEST_F(LocalContactServiceTest, ThePhoneBookOpensOnlyWithAUsablePermissionAndIsThenSynced)
{
    using corelink::host::PermissionStatus;
    // `opens` tells whether the open port is called, so it is false for a book that is already
    // open. A null `logged` means the log is not checked for that case.
    const struct
    {
        const char* name;
        bool alreadyOpen;
        std::function<Future<PermissionStatus>()> permission;
        bool opens;
        const char* logged;
    } cases[] = {
        {"authorised", false, [] { return Future<PermissionStatus>::ready(PermissionStatus::authorised); }, true, nullptr},
        {"limited", false, [] { return Future<PermissionStatus>::ready(PermissionStatus::limited); }, true, nullptr},
        {"blocked", false, [] { return Future<PermissionStatus>::ready(PermissionStatus::blocked); }, false,
         "Phone book access not usable: PermissionStatus.blocked"},
        {"asking fails", false,
         [] { return Future<PermissionStatus>::failed(std::make_exception_ptr(StateError("no host"))); }, false,
         "ContactService: phone book access failed"},
        {"already open", true, [] { return Future<PermissionStatus>::ready(PermissionStatus::authorised); }, false, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<bool> prompts;
        int opened = 0;
        // Starts from the fixture's ports and adds a phone book, for a second service over the
        // same database. The ports refer to locals of this round, which are declared before the
        // service and so outlive it.
        contact::LocalContactPorts p = ports();
        // Turns true once the open port has run, as the sync that follows may ask again.
        p.phoneBook.isOpen = [&] { return c.alreadyOpen || opened > 0; };
        p.phoneBook.permission = [&](bool prompt) {
            prompts.push_back(prompt);
            return c.permission();
        };
        p.phoneBook.open = [&] {
            ++opened;
            return Future<void>::ready();
        };
        LocalContactService book(std::move(p));
        coreSyncs.clear();
        coreAnswer = Completer<bool>();
        // Answered in advance, because ensureDeviceAccess() waits for the sync of the newly opened
        // book.
        coreAnswer.complete(false);
        LogCapture log;
        await(book.ensureDeviceAccess(true));
        // An open book needs no permission request. In the other cases there is one, and it passes
        // on the caller's wish to prompt.
        EXPECT_EQ(prompts, c.alreadyOpen ? std::vector<bool>{} : std::vector<bool>{true}) << c.name;
        EXPECT_EQ(opened, c.opens ? 1 : 0) << c.name;
        EXPECT_EQ(coreSyncs.size(), c.opens ? 1u : 0u) << c.name << ": the opened book is synced";
        if (c.logged) {
            EXPECT_TRUE(log.containsPrefix(QString::fromUtf8(c.logged))) << c.name;
        }
    }
}

TEST_F(LocalContactServiceTest, APhoneBookOpenedWhileASyncRunsIsSyncedAfterIt)
{
    bool open = false;
    contact::LocalContactPorts p = ports();
    p.phoneBook.isOpen = [&] { return open; };
    p.phoneBook.permission = [](bool) {
        return Future<corelink::host::PermissionStatus>::ready(corelink::host::PermissionStatus::authorised);
    };
    p.phoneBook.open = [&] {
        open = true;
        return Future<void>::ready();
    };
    LocalContactService book(std::move(p));
    Future<bool> running = book.syncContacts();
    ASSERT_TRUE(spinUntil([&] { return coreSyncs.size() == 1; }));
    // Not awaited yet: the access future ends after a sync that cannot run before the first one is
    // done.
    Future<void> access = book.ensureDeviceAccess(false);
    // The ports answer at once, so the phone book is open when the call returns, although the
    // first sync still runs.
    EXPECT_TRUE(open);
    // Ends the first sync and also answers the second, which asks the same completed answer.
    coreAnswer.complete(false);
    await(access);
    // Joining the running sync, as syncContacts() does, would leave the count at 1.
    EXPECT_EQ(coreSyncs.size(), 2u) << "the sync that ran before the book opened pulled none of it";
    EXPECT_FALSE(await(running));
}

TEST_F(LocalContactServiceTest, ListenersAreCalledInTheOrderTheyRegistered)
{
    std::vector<std::string> calls;
    for (const char* key : {"chat_service", "chatWindow:!room", "contact_picker_1"})
        contacts->setContactsUpdatedCallback(key, [&calls, key] { calls.emplace_back(key); });
    // Registering a known key again replaces the callback but keeps its place in the order.
    contacts->setContactsUpdatedCallback("chat_service", [&calls] { calls.emplace_back("chat_service again"); });
    await(contacts->reload());
    // Sorting by key would put "chatWindow:!room" first, since "W" comes before "_" in ASCII. The
    // expected order is that of the first registration.
    EXPECT_EQ(calls, (std::vector<std::string>{"chat_service again", "chatWindow:!room", "contact_picker_1"}));
}

} // namespace
} // namespace pellum::test
