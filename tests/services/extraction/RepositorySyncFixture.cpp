#include "tests/services/extraction/RepositorySyncFixture.h"

#include "services/database/service/WriteQueue.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/user/AccountsEnvironment.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/BackendSignIn.h"

#include <algorithm>

namespace pellum::test {

using namespace extraction;

bool ExtractionSyncTest::inChild()
{
    return !qEnvironmentVariableIsEmpty("PELLUM_EXTRACTION_CHILD_DIR");
}

QString ExtractionSyncTest::databaseDirectory() const
{
    return inChild() ? qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_DIR") : ExtractionStoreTest::databaseDirectory();
}

void ExtractionSyncTest::SetUp()
{
    ExtractionStoreTest::SetUp();
    auto secrets = std::make_shared<supabase::InMemorySecretStore>();
    std::string url;
    if (inChild()) {
        url = qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_URL").toStdString();
        await(secrets->write("supabase.session", qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_SESSION").toStdString()));
    } else {
        auto options = backend::BackendOptions::inProcess(m_backendDir.path().toStdString());
        m_server = std::make_unique<backend::BackendServer>(options);
        m_server->start();
        url = m_server->url();
    }
    m_backend = std::make_unique<supabase::SupabaseService>(
        supabase::SupabaseService::Dependencies{url, "", secrets, std::make_shared<QuietAuthSink>()});
    await(m_backend->initialize());
    if (inChild()) {
        m_org = qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_ORG");
    } else {
        signInWithCode(*m_server, m_backend->client(), "owner@example.com");
        const json workspace =
            await(m_backend->publicSchema().from("organisations").insert({{"name", "Acme"}, {"country", "DE"}}).single().execute());
        m_org = QString::fromStdString(workspace["uid"].get<std::string>());
        m_other = await(supabase::SupabaseClient::create(
            {m_server->url(), "", std::make_shared<supabase::InMemorySecretStore>(), "supabase.session"}));
        signInWithCode(*m_server, *m_other, "owner@example.com");
    }
    m_userId = m_backend->currentUserId().value_or("");
    m_member = QString::fromStdString(m_userId);
    m_acting = m_member;
    seedOrganisation(m_org);
    seedCollection("c1");
    seedCollection("c2");

    user::AccountsEnvironment e;
    e.database = [this]() -> database::DatabaseService& { return *m_database; };
    e.backend = [this]() -> supabase::SupabaseService& { return *m_backend; };
    e.signedInUser = [this]() -> std::optional<user::SignedInUser> { return user::SignedInUser{m_userId, {}, {}}; };
    e.currentOrganisation = [this]() -> std::optional<QString> { return m_org; };
    m_collaborators.accounts = std::move(e);
    settings::KvEnvironment store;
    store.initializeDatabase = [] { return Future<void>::ready(); };
    store.appConnection = m_database->appConnection();
    store.writeTurn = m_database->writeQueue().turnPort();
    m_settings = std::make_unique<settings::SettingsStore>(std::move(store));
    restartRepository();
}

void ExtractionSyncTest::TearDown()
{
    settle();
    if (m_repositories.exists())
        m_repositories.get().reset();
    if (m_locals.exists())
        m_locals.get().reset();
    ExtractionStoreTest::TearDown();
    m_other.reset();
    m_backend.reset();
    m_server.reset();
}

extraction::CommitMirrorTargets ExtractionSyncTest::committedThroughFixture()
{
    // Each operation reads the fixture's targets when a commit calls it, so a test may set
    // them after its repository is built; an unset one is the repository's own.
    extraction::CommitMirrorTargets targets;
    targets.mirrorContacts = [this](extraction::CommitRows rows) {
        return m_commits.orUnbound().mirrorContacts(std::move(rows));
    };
    targets.mirrorRecords = [this](extraction::CommitRows rows, std::function<void(QSet<QString>)> onSkipped) {
        return m_commits.orUnbound().mirrorRecords(std::move(rows), std::move(onSkipped));
    };
    targets.refreshRecords = [this](QSet<QString> uids) { return m_commits.orUnbound().refreshRecords(std::move(uids)); };
    targets.reload = [this] { return m_commits.orUnbound().reload(); };
    return targets;
}

void ExtractionSyncTest::restartRepository()
{
    if (m_repositories.exists())
        m_repositories.get().reset();
    if (m_locals.exists())
        m_locals.get().reset();
    m_collaborators.currentOrganisation = [this]() -> std::optional<QString> { return m_org; };
    m_collaborators.signedInMember = [this] { return m_member; };
    m_collaborators.actingUser = [this] { return m_acting; };
    m_collaborators.now = [this] { return m_now ? m_now() : utils::nowInstant(); };
    m_collaborators.settings = m_settings->localAccess();
    m_collaborators.commits = committedThroughFixture();
    await(repo().initialize());
}

void ExtractionSyncTest::seedCollection(const QString& uid)
{
    query("INSERT OR IGNORE INTO collections (uid, organisation, prefix, name, description) VALUES (?, ?, 'OR', ?, '')",
          {database::Value(uid), database::Value(m_org), database::Value(QStringLiteral("Collection ") + uid)});
}

ExtractionSyncTest::json ExtractionSyncTest::insertRemotely(const std::string& table, json row)
{
    const json rows = await(m_other->schema("public").from(table).insert(std::move(row)).execute());
    EXPECT_EQ(rows.size(), 1u) << rows.dump();
    return rows.empty() ? json() : rows[0];
}

ExtractionSyncTest::json ExtractionSyncTest::updateRemotely(const std::string& table, const std::string& uid, json values)
{
    const json rows = await(m_other->schema("public").from(table).update(std::move(values)).eq("uid", uid).execute());
    EXPECT_EQ(rows.size(), 1u) << rows.dump();
    return rows.empty() ? json() : rows[0];
}

void ExtractionSyncTest::deleteRemotely(const std::string& table, const std::string& uid)
{
    const json rows = await(m_other->schema("public").from(table).remove().eq("uid", uid).execute());
    EXPECT_EQ(rows.size(), 1u) << table << " " << uid;
}

ExtractionSyncTest::json ExtractionSyncTest::remoteRows(const std::string& table, const std::string& filter)
{
    std::string sql = "SELECT json_group_array(json_object('uid', uid, 'id', id, 'status', "
                      + std::string(table == "extraction_runs" || table == "ai_record_changes" ? "status" : "NULL")
                      + ")) FROM (SELECT * FROM " + table + (filter.empty() ? "" : " WHERE " + filter) + " ORDER BY uid)";
    return json::parse(m_server->scalar(sql).value_or("[]"));
}

ExtractionSyncTest::json ExtractionSyncTest::runRow(const std::string& uid, const std::string& trigger,
                                                    const std::string& status) const
{
    return {{"uid", uid},       {"organisation", m_org.toStdString()}, {"trigger_source", trigger},
            {"status", status}, {"scope", json::object()},           {"collections", json::array()},
            {"summary", json::object()}, {"started_at", "2024-05-01T10:00:00.000Z"}};
}

ExtractionSyncTest::json ExtractionSyncTest::changeRow(const std::string& uid, const std::string& collection,
                                                       const std::string& status) const
{
    return {{"uid", uid},
            {"organisation", m_org.toStdString()},
            {"collection", collection},
            {"record_uid", "r-" + uid},
            {"record", {{"collection_record_field_values", json::array()}, {"chats", json::array()}}},
            {"base_values", json::object()},
            {"status", status}};
}

ExtractionSyncTest::json ExtractionSyncTest::coverageRow(const std::string& uid, const std::string& room,
                                                         const std::string& collection) const
{
    return {{"uid", uid},
            {"organisation", m_org.toStdString()},
            {"room_id", room},
            {"collection", collection},
            {"from_ts", 1700000000000},
            {"from_event_id", "$a"},
            {"to_ts", 1700000060000},
            {"to_event_id", "$b"},
            {"status", "done"},
            {"processed_at", "2024-05-01T10:00:00.000Z"}};
}

ExtractionSyncTest::json ExtractionSyncTest::stateRow(const std::string& uid, const std::string& room,
                                                      const std::string& collection) const
{
    return {{"uid", uid},          {"organisation", m_org.toStdString()}, {"room_id", room},
            {"collection", collection}, {"digest", "what the room is about"}, {"open_items", json::array()}};
}

std::vector<std::string> ExtractionSyncTest::queries(const std::string& table, const std::string& method)
{
    const std::string token = "Bearer " + (m_backend->session() ? m_backend->session()->accessToken : std::string());
    const std::vector<backend::RecordedRequest> all = m_server->requests();
    std::vector<std::string> out;
    for (std::size_t i = m_seen; i < all.size(); ++i) {
        const backend::RecordedRequest& r = all[i];
        if (r.method != method || r.path != "/rest/v1/" + table || r.header("authorization") != token)
            continue;
        const auto mark = r.target.find('?');
        out.push_back(mark == std::string::npos ? std::string() : r.target.substr(mark + 1));
    }
    return out;
}

std::size_t ExtractionSyncTest::count(const std::string& table, const std::string& method)
{
    return queries(table, method).size();
}

void ExtractionSyncTest::markRequests()
{
    m_seen = m_server->requests().size();
}

std::vector<std::string> ExtractionSyncTest::localUids(const std::string& table)
{
    std::vector<std::string> out;
    for (const database::Row& row : query("SELECT uid FROM " + table + " ORDER BY uid"))
        out.push_back(row.at(0).toText());
    return out;
}

} // namespace pellum::test
