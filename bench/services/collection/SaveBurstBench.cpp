// A burst of 100 record saves through the collection service against the backend
// stand-in (in this process, on a loopback port): every save asks for a sync without
// waiting, and the burst is done when every record has reached the backend. It prints the
// sync turns and backend calls the burst caused. Its baseline pushes the same 100 records
// with one `v1_records_push` call each, straight through the backend client, which is the
// least any device can send for them.
#include "bench/services/collection/BenchCollections.h"
#include "bench/support/BenchSupport.h"
#include "core/async/Async.h"
#include "services/collection/data/repository/RecordResolver.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/service/DatabaseService.h"
#include "services/supabase/NativeCoreAuthSink.h"
#include "services/supabase/SupabaseService.h"
#include "services/user/AccountsEnvironment.h"
#include "testing/backend/BackendServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

using namespace pellum;
using namespace pellum::collection;

namespace save_burst_bench {

using bench::ImmediateCore;
using bench::waitOnLoop;

constexpr int kSaves = 100;

struct QuietSink : supabase::NativeCoreAuthSink
{
    void initSupabase(const std::string&, const std::string&) override {}
    void refreshSupabaseToken(const std::optional<std::string>&) override {}
};

//! The stand-in with a workspace, this device signed in to it, a fresh app.sqlite and the
//! collection service over both with collection "c1" of one text field.
struct World
{
    QTemporaryDir dir;
    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<supabase::SupabaseService> client;
    ImmediateCore core;
    std::unique_ptr<database::DatabaseService> database;
    QString organisation;
    std::string user;

    World()
    {
        server = std::make_unique<backend::BackendServer>(backend::BackendOptions::inProcess(dir.path().toStdString()));
        server->start();
        client = std::make_unique<supabase::SupabaseService>(supabase::SupabaseService::Dependencies{
            server->url(), "", std::make_shared<supabase::InMemorySecretStore>(), std::make_shared<QuietSink>()});
        waitOnLoop(client->initialize());
        waitOnLoop(client->client().auth().signInWithOtp("burst@example.com"));
        waitOnLoop(client->client().auth().verifyOtp("burst@example.com", server->codeFor("burst@example.com").value_or("")));
        const nlohmann::json workspace = waitOnLoop(
            client->publicSchema().from("organisations").insert({{"name", "Burst"}, {"country", "DE"}}).single().execute());
        organisation = QString::fromStdString(workspace["uid"].get<std::string>());
        user = client->currentUserId().value_or("");

        const QString path = dir.filePath(QStringLiteral("device"));
        database = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
        waitOnLoop(database->initialize());
        waitOnLoop(database->database().connection().execute(
            "INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, ?, 'Burst', 'DE', ?)",
            {database::Value(organisation), database::Value(QString::fromStdString(user))}));
        user::AccountsEnvironment e;
        e.database = [this]() -> database::DatabaseService& { return *database; };
        e.backend = [this]() -> supabase::SupabaseService& { return *client; };
        e.signedInUser = [this]() -> std::optional<user::SignedInUser> { return user::SignedInUser{user, {}, {}}; };
        e.currentOrganisation = [this]() -> std::optional<QString> { return organisation; };

        bench::BenchCollections& collections = bench::benchCollections();
        collections.local.database = e.database;
        collections.local.environment = std::make_shared<const CollectionEnvironment>();
        collections.repository.collaborators.accounts = std::move(e);
        CollectionService::Ports& ports = collections.service;
        ports.startNeighbours = [] { return Future<void>::ready(); };
        ports.onWorkspaceChanged = [](const std::string&, std::function<Future<void>()>) {};
        ports.onMembersReloaded = [](const std::string&, std::function<void()>) {};
        ServiceRecordResolver::Services services;
        services.hasCollection = [](const QString&) { return true; };
        services.hasOrganisation = [this](const QString& uid) { return uid == organisation; };
        services.syncOrganisations = [] { return Future<void>::ready(); };
        collections.repository.collaborators.resolver = std::make_shared<ServiceRecordResolver>(std::move(services));
        collections.repository.collaborators.currentOrganisation = [this] { return std::optional<QString>(organisation); };
        waitOnLoop(collections.objects.service().initialize());
        waitOnLoop(collections.objects.service().createCollection(textCollection()));
        settleSyncs();
    }

    ~World()
    {
        bench::benchCollections().objects.service().reset();
        waitOnLoop(database->shutdown());
    }

    Collection textCollection() const
    {
        FieldKeyCache keys;
        Json json = Json::object();
        json["uid"] = "c1";
        json["organisation"] = organisation.toStdString();
        json["prefix"] = "B";
        json["name"] = "Leads";
        json["description"] = "";
        json["created_at"] = "2024-05-01T07:30:00Z";
        json["config"] = {{"fields", Json::array({{{"uid", "c1-name"}, {"collection", "c1"}, {"index", 0},
                                                    {"name", "Name"}, {"type", "text"}, {"config", Json::object()},
                                                    {"created_at", "2024-05-01T07:30:00Z"}}})}};
        return Collection::fromJson(json);
    }

    Record record(const QString& uid) const
    {
        Record::Make make;
        make.uid = uid;
        make.collection = QStringLiteral("c1");
        make.organisationId = organisation;
        return Record::make(make);
    }

    //! Until the backend holds \a records records of the workspace and no sync runs or
    //! waits any more.
    void settleSyncs(int records = 0)
    {
        QElapsedTimer waited;
        waited.start();
        // Wakes the wait below now and then, so it sleeps between events instead of spinning.
        QTimer tick;
        tick.start(20);
        while (waited.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (syncBusy())
                continue;
            const auto stored = server->scalar("SELECT count(*) FROM collection_records WHERE organisation = '"
                                               + organisation.toStdString() + "'");
            if (std::stoi(stored.value_or("0")) >= records && !syncBusy())
                return;
        }
        std::fprintf(stderr, "the records did not all reach the backend\n");
    }
    int stored = 0;

    static bool syncBusy()
    {
        collection::CollectionObjects& objects = bench::benchCollections().objects;
        return objects.hasRepository() && objects.repository().syncTurnLock().isBusy();
    }
};

//! Made on first use; gone before the application object, whose loop its shutdown needs
//! (a static world's end after it spun forever on a loop that no longer ran).
std::unique_ptr<World>& held()
{
    static std::unique_ptr<World> made;
    return made;
}

World& world()
{
    if (!held())
        held() = std::make_unique<World>();
    return *held();
}

std::map<std::string, int> callsByPath(const std::vector<backend::RecordedRequest>& requests, std::size_t from)
{
    std::map<std::string, int> out;
    for (std::size_t i = from; i < requests.size(); ++i)
        ++out[requests[i].method + " " + requests[i].path];
    return out;
}

} // namespace save_burst_bench

namespace sb = save_burst_bench;

//! 100 saves started at once, each asking for its sync; done when all are on the backend.
void BM_BurstOf100Saves(benchmark::State& state)
{
    sb::World& w = sb::world();
    int calls = 0;
    int turns = 0;
    int pushes = 0;
    for (auto _ : state) {
        const std::size_t before = w.server->requests().size();
        std::vector<Future<Record>> saves;
        for (int i = 0; i < sb::kSaves; ++i)
            saves.push_back(bench::benchCollections().objects.service().saveRecord(w.record(QUuid::createUuid().toString(QUuid::WithoutBraces))));
        for (const Future<Record>& save : saves)
            sb::waitOnLoop(save);
        w.stored += sb::kSaves;
        w.settleSyncs(w.stored);
        const auto requests = w.server->requests();
        const auto byPath = sb::callsByPath(requests, before);
        calls = int(requests.size() - before);
        turns = byPath.count("POST /rest/v1/rpc/v1_records_page") ? byPath.at("POST /rest/v1/rpc/v1_records_page") : 0;
        pushes = byPath.count("POST /rest/v1/rpc/v1_records_push") ? byPath.at("POST /rest/v1/rpc/v1_records_push") : 0;
        std::string lines;
        for (const auto& [path, count] : byPath)
            lines += "  " + path + ": " + std::to_string(count) + "\n";
        std::printf("burst of %d saves: %d sync turns (record pulls), %d backend calls, %d pushes\n%s", sb::kSaves, turns,
                    calls, pushes, lines.c_str());
    }
    state.counters["sync_turns"] = turns;
    state.counters["backend_calls"] = calls;
    state.counters["pushes"] = pushes;
    state.counters["statements"] = calls;
}
BENCHMARK(BM_BurstOf100Saves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

//! Baseline: the same 100 records pushed with one call each, straight through the client.
void BM_BurstOf100Saves_RawSqlite(benchmark::State& state)
{
    sb::World& w = sb::world();
    int calls = 0;
    for (auto _ : state) {
        const std::size_t before = w.server->requests().size();
        for (int i = 0; i < sb::kSaves; ++i) {
            const nlohmann::json record = {{"uid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                           {"organisation", w.organisation.toStdString()},
                                           {"collection", "c1"},
                                           {"deleted_on", nullptr},
                                           {"reference", nullptr},
                                           {"chats", nlohmann::json::array()},
                                           {"reviewed", true},
                                           {"run", nullptr},
                                           {"conversation", nullptr}};
            sb::waitOnLoop(w.client->publicSchema().rpc(
                "v1_records_push", {{"p_record", record}, {"p_values", nlohmann::json::array()}, {"p_expect_exists", false}}));
        }
        w.stored += sb::kSaves;
        calls = int(w.server->requests().size() - before);
    }
    state.counters["backend_calls"] = calls;
    state.counters["statements"] = calls;
}
BENCHMARK(BM_BurstOf100Saves_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    return pellum::bench::runWithRatios(argc, argv, [] { sb::held().reset(); }, {{"BM_BurstOf100Saves", 3}});
}
