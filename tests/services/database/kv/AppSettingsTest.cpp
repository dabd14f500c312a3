/*
 * Runs the settings store on a test database and compares three views of a setting: the cached
 * value, the value after a restart and the raw row in app_datas. The fixture hands the store its
 * database ports, and the helpers start it or simulate a restart. Setters change the cache at once
 * and the row later, so tests flush before they look at the table or replace the instances. The
 * last test needs no database and checks that construction fails when a port is left unset.
 */
#include "core/errors/Errors.h"
#include "services/settings/SettingsStore.h"

#include "tests/services/database/kv/KvTestDatabase.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <set>

using namespace pellum;
using namespace pellum::settings;

namespace {

// m_store is initialised by calling environment(), which uses m_db, so m_db and databaseStarts
// must stay declared before it. That order also destroys the store before the database.
class AppSettingsTest : public ::testing::Test
{
protected:
    KvEnvironment environment()
    {
        KvEnvironment e;
        // Only counts its calls, so a test can tell how often the store asked for the database to
        // be started.
        e.initializeDatabase = [this]() -> Future<void> {
            ++databaseStarts;
            co_return;
        };
        e.appConnection = m_db.source();
        e.writeTurn = m_db.writeTurn();
        return e;
    }
    void TearDown() override
    {
        // Flush comes first so that rows still waiting to be written go out while the repository
        // that queued them exists.
        m_db.flush();
        m_store.repository().reset();
    }

    // Fields may be used only after initialize() has finished, so tests get their repository from
    // here. Don't use the reference after a reset or a wipe, as both replace the instances.
    LocalAppRepository& started()
    {
        test::await(m_store.repository().initialize());
        return m_store.local();
    }
    // Reads the table directly and bypasses the cache, so it shows what was really stored. A set
    // makes the comparison independent of row order.
    std::set<std::string> storedKeys()
    {
        std::set<std::string> keys;
        for (const auto& row : test::await(m_db.connection().select("SELECT key FROM app_datas")))
            keys.insert(row.at(0).toText());
        return keys;
    }
    //! A restart: settings written, connection closed and opened again, fresh instances.
    LocalAppRepository& restarted()
    {
        // Without this flush the connection could be reopened before the last setters reached the
        // table, and the new instances would load old values.
        m_db.flush();
        m_store.repository().reset();
        m_db.reopen();
        return started();
    }

    test::KvTestDatabase m_db;
    int databaseStarts = 0;
    SettingsStore m_store{environment()};
};

// Calls twelve setters, which must give the twelve keys listed in the restart test; a setter added
// here needs its key added there too. The anonymous analytics id is not set, so no row is expected
// for it.
void setEverything(LocalAppRepository& s)
{
    s.setCurrentOrganisation(QStringLiteral("org-1"));
    s.setPreferredCountry(QStringLiteral("NZ"));
    s.markAiTermsAccepted();
    s.markChatFirstRoomsReported();
    s.setChatUsage(QStringLiteral("{\"2025-01-02\":3}"));
    s.setChatActivityReportedDay(QStringLiteral("2025-01-02"));
    s.markChatFirstOpenedReported();
    s.markChatFirstMessageSentReported();
    s.markRecordFirstSavedReported();
    s.setCollectionsReportedDay(QStringLiteral("2025-01-03"));
    s.setSkippedUpdateVersion(QStringLiteral("1.2.3"));
    s.setChatImports(QStringLiteral("{}"));
}

// A missing row reads as false for a flag and as nullopt for a text, so callers can't tell an
// absent flag from one that is false.
void expectFresh(LocalAppRepository& s)
{
    EXPECT_FALSE(s.aiTermsAccepted());
    EXPECT_FALSE(s.chatFirstRoomsReported());
    EXPECT_FALSE(s.chatFirstOpenedReported());
    EXPECT_FALSE(s.chatFirstMessageSentReported());
    EXPECT_FALSE(s.recordFirstSavedReported());
    for (const auto& text : {s.currentOrganisation(), s.preferredCountry(), s.analyticsAnonymousId(), s.chatUsage(),
                             s.chatActivityReportedDay(), s.collectionsReportedDay(), s.skippedUpdateVersion(),
                             s.chatImports()})
        EXPECT_EQ(text, std::nullopt);
}

} // namespace

TEST_F(AppSettingsTest, AFreshInstallationHasNoSettings)
{
    expectFresh(started());
    // One start of the store asks for the database exactly once.
    EXPECT_EQ(databaseStarts, 1);
}

TEST_F(AppSettingsTest, SettingsSurviveARestartUnderTheirKeys)
{
    LocalAppRepository& first = started();
    setEverything(first);
    EXPECT_TRUE(first.aiTermsAccepted()); // the cache changes at once

    LocalAppRepository& second = restarted();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(second.currentOrganisation(), std::optional<QString>(QStringLiteral("org-1")));
    EXPECT_EQ(second.preferredCountry(), std::optional<QString>(QStringLiteral("NZ")));
    EXPECT_TRUE(second.aiTermsAccepted());
    EXPECT_TRUE(second.recordFirstSavedReported());
    EXPECT_EQ(second.skippedUpdateVersion(), std::optional<QString>(QStringLiteral("1.2.3")));
    EXPECT_EQ(storedKeys(), (std::set<std::string>{"current_organisation", "preferred_country", "ai_terms_accepted",
                                                   "chat_first_rooms_reported", "chat_usage",
                                                   "chat_activity_reported_day", "chat_first_opened_reported",
                                                   "chat_first_message_sent_reported", "record_first_saved_reported",
                                                   "collections_reported_day", "skipped_update_version",
                                                   "chat_imports"}));
    // Values are kept as text beside a type tag: the flag true becomes the text "true" with the
    // tag "bool".
    const auto flag = test::await(m_db.connection().select(
        "SELECT value, value_type FROM app_datas WHERE key = 'ai_terms_accepted'"));
    EXPECT_EQ(flag.front().at(0).toText(), "true");
    EXPECT_EQ(flag.front().at(1).toText(), "bool");
}

TEST_F(AppSettingsTest, ClearingTheWorkspaceRemovesItsRow)
{
    started().setCurrentOrganisation(QStringLiteral("org-1"));
    // Puts the row into the table first, so that the count of 0 at the end proves a delete and not
    // a write that never happened.
    m_db.flush();
    m_store.local().setCurrentOrganisation(std::nullopt);

    EXPECT_EQ(restarted().currentOrganisation(), std::nullopt);
    EXPECT_EQ(storedKeys().count("current_organisation"), 0u);
}

TEST_F(AppSettingsTest, SignOutEmptiesTheTableAndRetiresBothInstances)
{
    setEverything(started());
    m_db.flush();
    // Kept for its address. After the wipe the store hands out another instance, and this pointer
    // is only compared, not followed.
    AppRepository* facade = &m_store.repository();

    EXPECT_TRUE(test::await(facade->wipe()));

    EXPECT_TRUE(storedKeys().empty());
    EXPECT_NE(&m_store.repository(), facade);
    // The replacement exists but has not been initialised, so signing in again has to go through
    // initialize(), as started() does below.
    EXPECT_FALSE(m_store.local().isInitialized());
    expectFresh(started());
}

TEST_F(AppSettingsTest, FieldsAreRefusedBeforeTheStoreHasStarted)
{
    // The store is fully built here, but initialize() has not run, so even reading a flag throws
    // instead of returning a default.
    EXPECT_THROW(m_store.local().aiTermsAccepted(), StateError);
}

TEST(SettingsStorePorts, AnUnsetPartFailsAtConstructionNamingIt)
{
    // The stubs only have to be non-empty functions. The null connection does no harm, because
    // construction is expected to throw in every case.
    const auto start = [] { return Future<void>::ready(); };
    const database::KeyValueDataAccess::ConnectionSource connection = [] { return std::shared_ptr<database::Connection>(); };
    const database::KeyValueDataAccess::WriteTurn turn = [](std::function<Future<void>()> body) { return body(); };
    struct Case
    {
        std::function<void()> build;
        std::string message;
    };
    // An empty {} in place of a function is an unset port. The message names the class and lists
    // all of its unset ports, so the empty environment reports three names and the next case just
    // writeTurn.
    const std::vector<Case> cases = {
        {[] { SettingsStore store{KvEnvironment{}}; },
         "LocalAppRepository: required ports unset: initializeDatabase, appConnection, writeTurn"},
        {[&] { SettingsStore store{KvEnvironment{start, connection, {}}}; },
         "LocalAppRepository: required ports unset: writeTurn"},
        {[&] { SettingsStore store{KvEnvironment{{}, connection, turn}}; },
         "LocalAppRepository: required ports unset: initializeDatabase"},
        {[&] { LocalAppRepository local(KvEnvironment{start, connection, turn}, {}); },
         "LocalAppRepository: required ports unset: retire"},
        {[] { AppRepository repository(AppRepository::Dependencies{}); }, "AppRepository: required ports unset: local, retire"},
    };
    for (const Case& c : cases) {
        // Caught by hand so the message can be compared. ADD_FAILURE doesn't throw, so the
        // remaining cases still run; an exception of another type would leave the loop and fail
        // the test.
        try {
            c.build();
            ADD_FAILURE() << "built without: " << c.message;
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
