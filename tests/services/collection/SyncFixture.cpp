/*
 * Sets up one in-process backend with two clients signed in as the same user, and a repository
 * over a local store that syncs with it through the first client. SetUp brings up server, sign-in
 * and workspace in that order, then restartRepository builds the collaborators and fills the
 * cache. The repository's callbacks capture the fixture and read its members when called, so a
 * test steers a sync by changing those members. In a child process there is neither a server nor a
 * second client, so the helpers that use them work only in the parent.
 */
#include "tests/services/collection/SyncFixture.h"

#include "core/errors/Errors.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/user/AccountsEnvironment.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/BackendSignIn.h"
#include "tests/support/ChildRun.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <utility>

namespace pellum::test {

using namespace collection;

namespace sync_fixture {

// Keeps no files itself: it names a folder and notes which prefixes had their uploads cancelled.
// The set is held by reference and belongs to the fixture, so it survives a repository restart and
// must outlive this object.
class FolderFiles : public RecordFileStore
{
public:
    FolderFiles(QString folder, QSet<QString>& cancelled) : m_folder(std::move(folder)), m_cancelled(cancelled) {}
    QString bucketFolder() const override { return m_folder; }
    Future<void> cancelUploadsUnder(QString prefix, QSet<QString>) override
    {
        m_cancelled.insert(prefix);
        return Future<void>::ready();
    }

private:
    QString m_folder;
    QSet<QString>& m_cancelled;
};

} // namespace sync_fixture

// Returns a copy of the first match. SyncUnits::sync appends without removing duplicates, so when
// a unit arrives under an id already known, the earlier entry keeps winning here while
// getUnitsByType can return both.
std::optional<Unit> SyncUnits::getUnit(const QString& id) const
{
    for (const Unit& unit : known)
        if (unit.id == id)
            return unit;
    return std::nullopt;
}

std::vector<Unit> SyncUnits::getUnitsByType(const QString& type) const
{
    std::vector<Unit> out;
    for (const Unit& unit : known)
        if (unit.unitTypeKey == type)
            out.push_back(unit);
    return out;
}

// An empty variable counts the same as an unset one, so the folder passed to runChild must not be
// an empty string.
bool CollectionSyncTest::inChild()
{
    return !qEnvironmentVariableIsEmpty("PELLUM_PULL_CHILD_DIR");
}

QString CollectionSyncTest::databaseDirectory()
{
    return inChild() ? qEnvironmentVariable("PELLUM_PULL_CHILD_DIR") : CollectionStoreTest::databaseDirectory();
}

void CollectionSyncTest::SetUp()
{
    CollectionStoreTest::SetUp();
    auto secrets = std::make_shared<supabase::InMemorySecretStore>();
    std::string url;
    if (inChild()) {
        url = qEnvironmentVariable("PELLUM_PULL_CHILD_URL").toStdString();
        // The child never signs in with a code, so the parent's session has to be in the secret
        // store before initialize() runs below.
        await(secrets->write("supabase.session", qEnvironmentVariable("PELLUM_PULL_CHILD_SESSION").toStdString()));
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
        m_org = qEnvironmentVariable("PELLUM_PULL_CHILD_ORG");
    } else {
        signInWithCode(*m_server, m_backend->client(), "owner@example.com");
        // Inserted through the signed-in client, so the sign-in must come first. single() makes
        // the answer one object instead of an array, which is why uid can be read from it
        // directly.
        const json workspace = await(m_backend->publicSchema()
                                         .from("organisations")
                                         .insert({{"name", "Acme"}, {"country", "DE"}})
                                         .single()
                                         .execute());
        m_org = QString::fromStdString(workspace["uid"].get<std::string>());
        // The second client gets a secret store of its own. Both use the key "supabase.session",
        // so a shared store would let one device's session overwrite the other's.
        m_other = await(supabase::SupabaseClient::create(
            {m_server->url(), "", std::make_shared<supabase::InMemorySecretStore>(), "supabase.session"}));
        signInWithCode(*m_server, *m_other, "owner@example.com");
    }
    m_userId = m_backend->currentUserId().value_or("");
    seedOrganisation(m_org);
    m_knownOrganisations.insert(m_org);

    // These lambdas look at the members on each call. A test that clears m_org after SetUp
    // therefore changes the current workspace at once; what the callers then get is an optional
    // holding an empty string, not an empty optional.
    m_accounts.backend = [this]() -> supabase::SupabaseService& { return *m_backend; };
    m_accounts.signedInUser = [this]() -> std::optional<user::SignedInUser> { return user::SignedInUser{m_userId, {}, {}}; };
    m_accounts.currentOrganisation = [this]() -> std::optional<QString> { return m_org; };
    // Comes last because building the repository and reloading the cache need the backend, the
    // accounts callbacks and m_org.
    restartRepository();
}

void CollectionSyncTest::awaitSyncsEnded()
{
    settle();
    // A sync a test set off (a held decline's, say) may still be writing; it must end before
    // the database it writes to goes, or it resumes in the next test against a freed one.
    EXPECT_TRUE(spinUntil([this] {
        return !objects().hasRepository() || !objects().repository().syncTurnLock().isBusy();
    })) << "a sync was still running at the end of the test";
    // A sync that changed something reloads the service's cache once it ends; that reload
    // must end before the database goes for the same reason.
    settle();
    EXPECT_TRUE(spinUntil([this] { return !objects().hasService() || !objects().service().isReloading(); }))
        << "a reload was still running at the end of the test";
}

// Takes things down from the user to the used: syncs end, the repository goes, then the store,
// then both clients, and the server they talk to last. In a child m_other and m_server are null
// and their resets do nothing.
void CollectionSyncTest::TearDown()
{
    awaitSyncsEnded();
    if (objects().hasRepository())
        objects().repository().reset();
    CollectionStoreTest::TearDown();
    m_other.reset();
    m_backend.reset();
    m_server.reset();
}

void CollectionSyncTest::restartRepository()
{
    if (objects().hasRepository())
        objects().repository().reset();
    ServiceRecordResolver::Services services;
    // Answers from m_cache, not from the store, so a collection that was just pulled counts as
    // present only after the reloadCache that a change report runs.
    services.hasCollection = [this](const QString& uid) {
        return std::any_of(m_cache.begin(), m_cache.end(), [&uid](const Collection& c) { return c.uid() == uid; });
    };
    services.hasOrganisation = [this](const QString& uid) { return m_knownOrganisations.count(uid) > 0; };
    // Only counts the request. An unknown organisation stays unknown afterwards unless the test
    // adds it to m_knownOrganisations itself.
    services.syncOrganisations = [this]() {
        ++m_organisationSyncs;
        return Future<void>::ready();
    };
    services.currencies = m_currencies;
    services.units = m_units;
    CollectionRepository::Collaborators collaborators;
    collaborators.resolver = std::make_shared<ServiceRecordResolver>(std::move(services));
    collaborators.units = m_units;
    collaborators.files = std::make_shared<sync_fixture::FolderFiles>(m_files.path(), m_cancelledUnder);
    collaborators.reportSkipped = [this](const QString& uid, std::exception_ptr error) {
        m_skipped.emplace_back(uid, errorText(error));
    };
    // Runs after the defaults are filled in, so an override can replace any of them, and before
    // the copy that repositoryDependencies hands out is stored.
    adjustCollaborators(collaborators);
    // repositoryDependencies reads this member, so it must be set before sync() asks for the
    // repository again.
    m_syncCollaborators = std::move(collaborators);
    await(sync().initialize());
    reloadCache();
}

CollectionRepository::Dependencies CollectionSyncTest::repositoryDependencies()
{
    if (servicesBuild())
        return CollectionStoreTest::repositoryDependencies();
    CollectionRepository::Dependencies repository;
    repository.onChanged = [this]() {
        ++m_changes;
        reloadCache();
        // The cache is reloaded before the hook runs, so the hook sees the new state. The exchange
        // empties the member before the call: a further change reported from inside the hook does
        // not run it again, and a hook it installs is kept for the next change.
        if (auto once = std::exchange(m_onNextChange, {}))
            once();
        return Future<void>::ready();
    };
    repository.findField = [this](const QString& uid) -> SchemaFieldPtr {
        const auto it = m_known.find(uid);
        // An unknown uid throws instead of giving a null pointer, so a lookup of a field outside
        // the cached collections shows up as an error.
        if (it == m_known.end())
            throw StateError("Field not found: " + uid.toStdString());
        return it->second;
    };
    repository.collaborators = m_syncCollaborators;
    return repository;
}

void CollectionSyncTest::reloadCache()
{
    m_cache = await(repo().getEntityTypesByOrg(m_org));
    // Cleared first so that fields of collections no longer stored stop being found. Fields a test
    // registered by hand are dropped too unless a stored collection has them.
    m_known.clear();
    for (const Collection& collection : m_cache)
        for (const SchemaFieldPtr& field : collection.fields())
            know(field);
}

// Field uids join the collection uid and the name: "p1" with {"a", "b"} gives "p1-a" at index 0
// and "p1-b" at index 1. Names must differ within one collection, or two fields share a uid.
Collection CollectionSyncTest::textCollection(const QString& uid, const QStringList& fields)
{
    FieldKeyCache keys;
    std::vector<SchemaFieldPtr> made;
    int index = 0;
    for (const QString& name : fields) {
        Json field = Json::object();
        field["uid"] = (uid + QLatin1Char('-') + name).toStdString();
        field["collection"] = uid.toStdString();
        field["index"] = index++;
        field["name"] = name.toStdString();
        field["type"] = "text";
        field["config"] = Json::object();
        field["created_at"] = "2024-05-01T07:30:00Z";
        made.push_back(SchemaField::fromJson(field, keys));
    }
    return makeCollection(uid, m_org, std::move(made));
}

void CollectionSyncTest::createRemotely(const Collection& collection)
{
    // The trip through text turns whatever JSON type the model produces into the nlohmann::json
    // that the client call is given.
    const json list = json::array({json::parse(collection.toJson().dump())});
    await(m_other->schema("public").rpc("collections_create_bulk", {{"p_collections", list}}));
}

CollectionSyncTest::json CollectionSyncTest::pushRemotely(const QString& uid, const QString& collection,
                                                          const std::map<QString, QString>& texts, bool deleted)
{
    json values = json::array();
    for (const auto& [field, text] : texts)
        values.push_back({{"field", field.toStdString()},
                          {"value", {{"field", field.toStdString()}, {"string", text.toStdString()}}}});
    json record = {{"uid", uid.toStdString()},
                   {"organisation", m_org.toStdString()},
                   {"collection", collection.toStdString()},
                   {"deleted_on", deleted ? json("2024-06-01T00:00:00Z") : json()},
                   {"reference", "R-" + uid.toStdString()},
                   {"chats", json::array()},
                   {"reviewed", true},
                   {"run", nullptr},
                   {"conversation", nullptr}};
    // Asked of the server's own table, so the same helper creates a record on the first push of a
    // uid and updates it on later ones, with the matching p_expect_exists.
    const bool exists = m_server->scalar("SELECT 1 FROM collection_records WHERE uid = '" + uid.toStdString() + "'").has_value();
    return await(m_other->schema("public").rpc(
        "v1_records_push", {{"p_record", record}, {"p_values", values}, {"p_expect_exists", exists}}));
}

void CollectionSyncTest::seedRemoteRecords(const QString& prefix, int count, const QString& collection,
                                           const QString& field, const std::string& modifiedAt)
{
    const std::string p = prefix.toStdString();
    // Counts from 1 up to count: 3 yields the rows 1, 2 and 3. Row 1 is there before the limit is
    // tested, so count should be at least 1.
    const std::string cte = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                            + std::to_string(count) + ") ";
    // With prefix "x", row 7 becomes uid "x-00007" with reference "R7" and seq_no 100007. The
    // padding makes text order match number order up to 99999. All rows share one modified_at, so
    // that column alone cannot tell them apart when paging.
    m_server->seed(cte
                   + "INSERT INTO collection_records (seq_no, uid, reference, organisation, collection, created_at, "
                     "created_by, reviewed, chats, modified_at) SELECT 100000 + i, '"
                   + p + "-' || printf('%05d', i), 'R' || i, '" + m_org.toStdString() + "', '"
                   + collection.toStdString() + "', '2024-02-01T00:00:00.000000+00:00', '" + m_userId
                   + "', 1, '[]', '" + modifiedAt + "' FROM n");
    // Must build the uid exactly as the insert above does, since entity is what ties a value to
    // its record.
    m_server->seed(cte + "INSERT INTO collection_record_field_values (entity, field, value, created_at) SELECT '" + p
                   + "-' || printf('%05d', i), '" + field.toStdString() + "', json_object('field', '"
                   + field.toStdString() + "', 'string', 'v' || i), '2024-02-01T00:00:00.000000+00:00' FROM n");
}

int CollectionSyncTest::runChild(const QString& dir, const QString& filter,
                                 const std::function<bool(QProcess&)>& whileRunning)
{
    QProcess child;
    QProcessEnvironment env = childRunEnvironment(dir);
    env.insert("PELLUM_PULL_CHILD_DIR", dir);
    env.insert("PELLUM_PULL_CHILD_URL", QString::fromStdString(m_server->url()));
    env.insert("PELLUM_PULL_CHILD_ORG", m_org);
    env.insert("PELLUM_PULL_CHILD_SESSION", QString::fromStdString(m_backend->session()->toJson().dump()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    EXPECT_TRUE(child.waitForStarted());
    // An empty function is skipped, since calling one would throw. When the callback reports a
    // kill, the process is still waited for, so it no longer uses the store once this returns.
    if (whileRunning && whileRunning(child)) {
        EXPECT_TRUE(childEnded(child));
        return -9;
    }
    EXPECT_TRUE(childEnded(child, 120000));
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// Covers the whole log since the server started, so a test that wants the requests of one step
// compares the count before and after it.
std::vector<CollectionSyncTest::json> CollectionSyncTest::pageRequests()
{
    std::vector<json> out;
    for (const auto& request : m_server->requests("/rest/v1/rpc/v1_records_page"))
        out.push_back(json::parse(request.body));
    return out;
}

std::optional<QString> CollectionSyncTest::localText(const QString& record, const QString& field)
{
    const database::Rows rows = query("SELECT string FROM collection_record_field_values WHERE entity = ? AND field = ?",
                                      {database::Value(record), database::Value(field)});
    if (rows.empty())
        return std::nullopt;
    return rows.front().at(0).toQString();
}

} // namespace pellum::test
