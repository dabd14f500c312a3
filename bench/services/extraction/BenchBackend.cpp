/*
 * Builds the two halves an extraction benchmark runs on: a signed-in client of an in-process
 * backend, and a local database with the extraction repository over it. The backend comes first,
 * because the store writes the backend's organisation into its own rows and keeps a reference to
 * the backend for later calls. Both constructors wait for each asynchronous step, so an object is
 * ready for use once constructed. The store's teardown runs in the opposite direction, from the
 * repositories down to the database.
 */
#include "bench/services/extraction/BenchBackend.h"

#include "services/supabase/NativeCoreAuthSink.h"
#include "services/user/AccountsEnvironment.h"

#include <nlohmann/json.hpp>

namespace pellum::bench {

namespace {

// Satisfies the auth sink with empty bodies, so session changes in the client trigger nothing
// outside it during a measurement.
struct QuietCore : supabase::NativeCoreAuthSink
{
    void initSupabase(const std::string&, const std::string&) override {}
    void refreshSupabaseToken(const std::optional<std::string>&) override {}
};

} // namespace

BenchBackend::BenchBackend()
{
    auto options = backend::BackendOptions::inProcess(dir.path().toStdString());
    server = std::make_unique<backend::BackendServer>(options);
    server->start();
    // The server has to be started before this, because its URL is passed to the client here.
    client = std::make_unique<supabase::SupabaseService>(supabase::SupabaseService::Dependencies{
        server->url(), "", std::make_shared<supabase::InMemorySecretStore>(), std::make_shared<QuietCore>()});
    waitOnLoop(client->initialize());
    waitOnLoop(client->client().auth().signInWithOtp("bench@example.com"));
    // The one-time code is read straight from the in-process server, which has it only after the
    // sign-in request above has completed.
    waitOnLoop(client->client().auth().verifyOtp("bench@example.com", server->codeFor("bench@example.com").value_or("")));
    // The insert runs as the user just signed in, so it has to follow the verification. The uid of
    // the returned row becomes the organisation used by everything else.
    const nlohmann::json workspace = waitOnLoop(
        client->publicSchema().from("organisations").insert({{"name", "Bench"}, {"country", "DE"}}).single().execute());
    organisation = QString::fromStdString(workspace["uid"].get<std::string>());
    user = client->currentUserId().value_or("");
}

BenchExtractionStore::BenchExtractionStore(BenchBackend& backend)
{
    const QString path = dir.path();
    // The path is copied into the callback, so it doesn't depend on a local of this constructor.
    service = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
    waitOnLoop(service->initialize());
    waitOnLoop(service->database().connection().execute(
        "INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, ?, 'Bench', 'DE', 'u1')",
        {database::Value(backend.organisation)}));
    waitOnLoop(service->database().connection().execute(
        "INSERT INTO collections (uid, organisation, prefix, name, description) VALUES ('c1', ?, 'OR', 'Leads', '')",
        {database::Value(backend.organisation)}));
    user::AccountsEnvironment e;
    e.database = [this]() -> database::DatabaseService& { return *service; };
    // The backend is captured by reference, so it must outlive this store. The organisation and
    // user below are copied instead.
    e.backend = [&backend]() -> supabase::SupabaseService& { return *backend.client; };
    collaborators.accounts = std::move(e);
    collaborators.currentOrganisation = [org = backend.organisation] { return std::optional<QString>(org); };
    collaborators.signedInMember = [user = QString::fromStdString(backend.user)] { return std::optional<QString>(user); };
    // Copies the callback assigned just above, so the order of these two lines matters.
    collaborators.actingUser = collaborators.signedInMember;
    // The benches read a run's records and contacts back from the backend; this device keeps
    // no collection or contact store here, so a commit has nothing to mirror them into
    // (unbound, each commit would log its missing store).
    collaborators.commits.mirrorRecords = [](extraction::CommitRows, std::function<void(QSet<QString>)>) {
        return Future<void>::ready();
    };
    collaborators.commits.refreshRecords = [](QSet<QString>) { return Future<void>::ready(); };
    collaborators.commits.mirrorContacts = [](extraction::CommitRows) { return Future<void>::ready(); };
    settings::KvEnvironment store;
    store.initializeDatabase = [] { return Future<void>::ready(); };
    store.appConnection = service->appConnection();
    store.writeTurn = service->writeQueue().turnPort();
    settings = std::make_unique<settings::SettingsStore>(std::move(store));
    collaborators.settings = settings->localAccess();
    // This comes last because the repository's maker copies collaborators when it runs. Anything
    // assigned to them afterwards would not reach a repository already made.
    waitOnLoop(repository().initialize());
}

BenchExtractionStore::~BenchExtractionStore()
{
    // The repository goes first because it reaches the local one through an accessor, and both go
    // before the database shuts down beneath them. The exists() checks keep teardown from asking
    // for a repository that was never made.
    if (repositories.exists())
        repositories.get().reset();
    if (locals.exists())
        locals.get().reset();
    waitOnLoop(service->shutdown());
}

} // namespace pellum::bench
