/*
 * Gives account tests a signed-in backend, a local database and ready repositories, and fills the
 * server with rows for them. Setup runs from the server upwards: database service, backend,
 * sign-in, then the repositories; teardown takes the same things down in reverse. The seed methods
 * write to the server, while localCount reads the local database, so a seeded row is counted only
 * once it has been brought over. Rows for organisations and invites use the id of the signed-in
 * user, so they can be seeded only after setup.
 */
#include "tests/services/accounts/AccountsFixture.h"

#include "services/user/AccountsEnvironment.h"
#include "services/user/data/repository/UserRepository.h"

namespace pellum::test {

namespace {

// Accepts the backend's calls to the native core and drops them, so signing in works without a
// core.
struct SilentCore : supabase::NativeCoreAuthSink
{
    void initSupabase(const std::string&, const std::string&) override {}
    void refreshSupabaseToken(const std::optional<std::string>&) override {}
};

} // namespace

void AccountsTest::SetUp()
{
    BackendFixture::SetUp();
    ASSERT_TRUE(m_databaseDir.isValid());
    const QString path = m_databaseDir.path();
    // The path is captured by value, because the service keeps the callback beyond this function.
    m_database =
        std::make_unique<database::DatabaseService>(m_core, [path] { return Future<QString>::ready(path); });
    m_backend = std::make_unique<supabase::SupabaseService>(supabase::SupabaseService::Dependencies{
        m_server->url(), "", std::make_shared<supabase::InMemorySecretStore>(), std::make_shared<SilentCore>()});
    await(m_backend->initialize());
    m_userId = signIn(m_backend->client(), m_email).user.id;

    await(organisationRepository().initialize());
    await(userRepository().initialize());
}

// The callbacks read the fixture's members when they are called, so a test may change
// m_currentOrganisation after building the environment. They hold `this`, so the environment must
// not be used after the fixture is gone.
user::AccountsEnvironment AccountsTest::accountsEnvironment()
{
    user::AccountsEnvironment e;
    e.database = [this]() -> database::DatabaseService& { return *m_database; };
    e.backend = [this]() -> supabase::SupabaseService& { return *m_backend; };
    e.signedInUser = [this]() -> std::optional<user::SignedInUser> {
        auto u = m_backend->currentUser();
        if (!u)
            return std::nullopt;
        return user::SignedInUser{u->id, u->email, std::nullopt};
    };
    e.currentOrganisation = [this] { return m_currentOrganisation; };
    // Nothing is applied; the codes are collected in order for the test to check.
    e.setPreferredCountry = [this](const QString& code) { m_preferredCountries.push_back(code); };
    return e;
}

void AccountsTest::TearDown()
{
    // Pending work is let finish between the steps. The repositories go before the database is
    // shut down, and the checks cover a setup that stopped early.
    settle();
    if (m_organisationRepository.exists())
        m_organisationRepository.get().reset();
    if (m_userRepository.exists())
        m_userRepository.get().reset();
    settle();
    if (m_database)
        await(m_database->shutdown());
    settle();
    BackendFixture::TearDown();
}

void AccountsTest::seedOrganisation(const std::string& uid, const std::string& createdAt, const std::string& updatedAt)
{
    // An `updatedAt` of "NULL" is written bare, as SQL's null, and anything else as a quoted
    // string. seedProfile treats `country` the same way.
    m_server->seed("INSERT INTO organisations (uid, name, country, superadmin_uid, created_at, updated_at) VALUES ("
                   + quoted(uid) + ", 'Workspace " + uid + "', 'KE', " + quoted(m_userId) + ", " + quoted(createdAt)
                   + ", " + (updatedAt == "NULL" ? updatedAt : quoted(updatedAt)) + ")");
}

void AccountsTest::seedMember(int id, const std::string& user, const std::string& organisation,
                              const std::string& createdAt)
{
    // "user" is quoted because it is a reserved word in some SQL dialects.
    m_server->seed("INSERT INTO user_orgs (id, \"user\", organisation, role, superadmin, created_at) VALUES ("
                   + std::to_string(id) + ", " + quoted(user) + ", " + quoted(organisation) + ", 'member', 0, "
                   + quoted(createdAt) + ")");
}

void AccountsTest::seedProfile(int id, const std::string& uid, const std::string& createdAt, const std::string& country)
{
    m_server->seed("INSERT INTO users (id, uid, full_name, email, created_at, country) VALUES (" + std::to_string(id)
                   + ", " + quoted(uid) + ", 'Person " + std::to_string(id) + "', " + quoted(uid + "@example.com")
                   + ", " + quoted(createdAt) + ", " + (country == "NULL" ? country : quoted(country))
                   + ") ON CONFLICT(uid) DO UPDATE SET id = excluded.id, full_name = excluded.full_name, "
                     "email = excluded.email, created_at = excluded.created_at, country = excluded.country");
}

void AccountsTest::seedDeletion(const std::string& table, const std::string& record, const std::string& createdAt)
{
    m_server->seed("INSERT INTO sync_deletions (\"table\", record, created_at) VALUES (" + quoted(table) + ", "
                   + quoted(record) + ", " + quoted(createdAt) + ")");
}

void AccountsTest::seedInvite(int id, const std::string& organisation, const std::string& createdAt,
                              const std::string& updatedAt)
{
    // The invite is both sent by the signed-in user and addressed to that user's own email.
    m_server->seed("INSERT INTO user_invites (id, organisation_uid, invited_by_uid, email, role, created_at, updated_at) "
                   "VALUES (" + std::to_string(id) + ", " + quoted(organisation) + ", " + quoted(m_userId) + ", "
                   + quoted(m_email) + ", 'member', " + quoted(createdAt) + ", " + quoted(updatedAt) + ")");
}

std::int64_t AccountsTest::localCount(const std::string& sql)
{
    auto rows = await(m_database->database().connection().select(sql));
    // Returns the first column of the first row. No row at all gives -1, which keeps it apart from
    // a COUNT of 0.
    return rows.empty() ? -1 : rows.front().at(0).toInt();
}

} // namespace pellum::test
