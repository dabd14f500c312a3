// The bulk accept of 1,000 AI changes over 1,000 records (40 transactions of 25) through
// the extraction service, beside bare SQLite updates of the same record and change rows
// in 40 transactions. Both write into a file database with the same two tables; the
// service side adds preparing each change (its collection, its record, applying it), the
// batching, the saving set and its notifications and the reload after the accept. Peak
// memory (VmHWM) is printed as a counter after each run.
#include "bench/support/BenchSupport.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/service/ExtractionCommitFiles.h"
#include "services/extraction/service/ExtractionService.h"
#include "tests/services/extraction/CommitTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::extraction;

namespace accept_bench {

constexpr int kChanges = 1000;
// kChanges must stay a multiple of this. The bare benchmark steps by kSlice and runs each inner
// loop to at + kSlice without looking at kChanges. With 1,010 changes its last slice would run
// from 1000 to 1024, and updates for uids without a row still end in SQLITE_DONE, so nothing would
// report it.
constexpr int kSlice = 25;
// One fixed instant serves as the creation time of the changes and as the service's clock, so no
// run depends on the wall clock.
const utils::Instant kNow{std::chrono::seconds(1'750'000'000)};

//! A file database with a records table and a changes table.
struct Store
{
    // The destructor's body closes the handle before the members are destroyed, so the file is no
    // longer open when the directory is removed.
    QTemporaryDir dir;
    sqlite3* db = nullptr;

    Store()
    {
        const std::string path = dir.filePath(QStringLiteral("accept.sqlite")).toStdString();
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot open the bench database");
        // SQLite cannot switch to WAL inside a transaction, so this comes before the BEGIN below.
        exec("PRAGMA journal_mode=WAL");
        exec("CREATE TABLE records (uid TEXT PRIMARY KEY, json TEXT NOT NULL)");
        exec("CREATE TABLE changes (uid TEXT PRIMARY KEY, status TEXT NOT NULL, json TEXT NOT NULL)");
        // One transaction holds all 2,000 inserts; without it each insert would be a commit of its
        // own and the set-up would take far longer.
        exec("BEGIN");
        for (int i = 0; i < kChanges; ++i) {
            // The uids r0 to r999 and c0 to c999 must match those the fixture builds, because an
            // update whose uid finds no row changes nothing and raises no error.
            exec("INSERT INTO records VALUES ('r" + std::to_string(i) + "', '{}')");
            exec("INSERT INTO changes VALUES ('c" + std::to_string(i) + "', 'pending', '{}')");
        }
        exec("COMMIT");
    }
    ~Store() { sqlite3_close(db); }

    void exec(const std::string& sql) const
    {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }

    // Binds first to ?1 and second to ?2. The numbers let the SQL name ?2 ahead of ?1, so callers
    // pass the uid first and the JSON second. The statement is prepared and finalized on each
    // call, a cost that both benchmarks pay alike.
    void update(const char* sql, const std::string& first, const std::string& second) const
    {
        sqlite3_stmt* statement = nullptr;
        // The result is not looked at here: a failed prepare leaves the statement null, stepping a
        // null statement does not give SQLITE_DONE, and the check at the end throws.
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, first.c_str(), int(first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, second.c_str(), int(second.size()), SQLITE_TRANSIENT);
        const int done = sqlite3_step(statement);
        // Finalized before the result is checked, so the statement is released on the throwing
        // path too; one left open would keep sqlite3_close from closing the handle.
        sqlite3_finalize(statement);
        if (done != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
};

struct Fixture
{
    // Members are destroyed in reverse order: the service, declared last, goes first, while the
    // store, records and changes that its ports reach through this still exist.
    Store store;
    test::CommitCollection c;
    //! The service's and the changes' environment; the values are texts.
    std::shared_ptr<const collection::CollectionEnvironment> environment =
        std::make_shared<const collection::CollectionEnvironment>();
    // What the service reads comes from here and from changes, not from SQLite. The write ports
    // leave both as they are, so each iteration starts from the same old texts and pending
    // changes.
    QHash<QString, collection::Record> records;
    std::vector<AiRecordChange> changes;
    // The two texts that the bare benchmark writes to every row. They are serialized once in the
    // constructor, so its time holds no JSON work.
    std::string recordJson;
    std::string changeJson;

    Fixture()
    {
        for (int i = 0; i < kChanges; ++i) {
            const QString uid = QStringLiteral("r%1").arg(i);
            // Each record gets one change: r7 holds "old" and c7 proposes "new" for it. No two
            // changes meet on a record.
            records.insert(uid, c.record(uid, {c.text(uid, "old")}));
            changes.push_back(change(i));
        }
        // QHash has no fixed order, so this may be any of the records; they are built by the same
        // call and differ by uid.
        recordJson = records.begin()->toPushJson().dump();
        changeJson = changes.front().record().dump();
    }

    AiRecordChange change(int i) const
    {
        const QString record = QStringLiteral("r%1").arg(i);
        AiRecordChange::Make make;
        make.uid = QStringLiteral("c%1").arg(i);
        make.organisation = QStringLiteral("org-1");
        make.collection = c.collection().uid();
        make.recordUid = record;
        // Built as a real value so that the field uid and the JSON form below come from the value
        // itself and need no spelling out here.
        const auto proposed = c.text(record, "new");
        Json entry = Json::object();
        entry["field"] = proposed->fieldUid().toStdString();
        entry["entity"] = record.toStdString();
        entry["created_at"] = "2024-02-01T10:00:00.000Z";
        entry["value"] = proposed->toRemoteJson(*environment);
        // Json::array makes the one-element list explicit; from a bare brace list the JSON library
        // would choose between array and object by the shape of the contents.
        make.record = std::make_shared<const Json>(Json{{"collection_record_field_values", Json::array({entry})},
                                                        {"chats", Json::array()}});
        make.status = AiRecordChangeStatus::pending;
        make.createdBy = QStringLiteral("u1");
        make.createdAt = kNow;
        return AiRecordChange(make);
    }

    //! Built on first use over `ports`; kept while the benchmarks run.
    std::unique_ptr<ExtractionService> service;

    // The ports answer with futures that are already complete, apart from inTransaction, which is
    // a coroutine. Only writeChange, writeRecord and inTransaction touch the SQLite file. Several
    // closures capture this, so the service must not outlive the fixture.
    ExtractionService::Ports ports()
    {
        ExtractionService::Ports p;
        p.organisation = [] { return std::optional<QString>(QStringLiteral("org-1")); };
        p.me = [] { return std::optional<QString>(QStringLiteral("u1")); };
        p.startRepository = [] { return Future<void>::ready(); };
        p.changesForOrganisation = [this] { return Future<std::vector<AiRecordChange>>::ready(changes); };
        p.runsForOrganisation = [] { return Future<std::vector<ExtractionRun>>::ready({}); };
        p.runsByUids = [](QSet<QString>) { return Future<std::vector<ExtractionRun>>::ready({}); };
        p.agentForMember = [] { return Future<std::optional<ExtractionAgent>>::ready(std::nullopt); };
        p.wantedRuns = [] { return QSet<QString>{}; };
        p.saveRun = [](ExtractionRunPtr) { return Future<void>::ready(); };
        // Runs the same SQL text as the bare benchmark, with the JSON serialized anew for each
        // change.
        p.writeChange = [this](AiRecordChange change) {
            store.update("UPDATE changes SET status = 'saved', json = ?2 WHERE uid = ?1", change.uid().toStdString(),
                         change.record().dump());
            return Future<void>::ready();
        };
        p.saveChange = [](AiRecordChange) { return Future<void>::ready(); };
        p.sync = [] { return Future<bool>::ready(false); };
        p.collections = [this] { return std::vector<collection::Collection>{c.collection()}; };
        p.readRecord = [this](QString uid) {
            // The uid must be a key of records, since the iterator is read without a test for the
            // end. The changes name r0 to r999, and all of those are there.
            return Future<std::optional<collection::Record>>::ready(*records.constFind(uid));
        };
        p.writeRecord = [this](collection::Record record, QSet<QString>) {
            store.update("UPDATE records SET json = ?2 WHERE uid = ?1", record.uid().toStdString(),
                         record.toPushJson().dump());
            return Future<collection::Record>::ready(record);
        };
        p.recordsWritten = [] { return Future<void>::ready(); };
        p.contactsWritten = [] { return Future<void>::ready(); };
        p.inTransaction = [this](std::function<Future<void>()> body) { return inTransaction(std::move(body)); };
        p.onWorkspaceChanged = [](const std::string&, std::function<Future<void>()>) {};
        p.now = [] { return kNow; };
        p.startRun = [](ExtractionRunPtr) { return Future<void>::ready(); };
        p.declineChanges = [](QSet<QString>) { return Future<QSet<QString>>::ready({}); };
        p.undoDeclineChanges = [](QSet<QString>) { return Future<QSet<QString>>::ready({}); };
        p.requestStop = [](QString, QString) { return Future<void>::ready(); };
        p.saveAgent = [](ExtractionAgent agent, bool) { return Future<ExtractionAgent>::ready(agent); };
        p.wipeRepository = [] { return Future<void>::ready(); };
        p.fetchServerRecords = [](QSet<QString>) { return Future<std::vector<Json>>::ready({}); };
        p.applyServerRecords = [](std::vector<Json>) { return Future<void>::ready(); };
        p.recordsByRun = [](QString, bool) { return Future<std::vector<collection::Record>>::ready({}); };
        p.commitChunkV2 = [](std::vector<ExtractionCoverage>, AiCommitPayload, std::vector<ExtractionRoomState>, QString) {
            return Future<AiCommitResult>::ready(AiCommitResult{});
        };
        p.applyCommitResult = [](AiCommitResult) { return Future<void>::ready(); };
        // The accepted drafts carry no files: the commit's file steps have no files area to reach.
        p.commitFiles = std::make_shared<const ExtractionCommitFiles>(
            ExtractionCommitFiles::standardSteps(ExtractionCommitFiles::programStorage({})));
        p.updateFilter = std::make_shared<const ExtractionUpdateFilter>(environment);
        return p;
    }

    // Runs the body between BEGIN and COMMIT on the handle the write ports use, so their updates
    // fall inside the transaction. SQLite refuses a BEGIN within an open transaction, so two calls
    // must not overlap. The body is taken by value and therefore lives in the coroutine's frame
    // while it is awaited.
    Future<void> inTransaction(std::function<Future<void>()> body)
    {
        store.exec("BEGIN");
        // Holds the body's exception until the transaction has been closed; the caller gets it
        // after the ROLLBACK, when a new BEGIN is possible again.
        std::exception_ptr failure;
        try {
            Future<void> done = body();
            co_await done;
        } catch (...) {
            failure = std::current_exception();
        }
        store.exec(failure ? "ROLLBACK" : "COMMIT");
        if (failure)
            std::rethrow_exception(failure);
    }
};

Fixture& fixture()
{
    // Built at the first call and shared by both benchmarks. The library may call a benchmark
    // function several times while it looks for an iteration count, and the rows are still seeded
    // once, outside the timed loops.
    static Fixture f;
    return f;
}

void BM_AcceptAll1000Changes(benchmark::State& state)
{
    Fixture& f = fixture();
    // Later calls of this function find the service in place and only initialize it again.
    if (!f.service) {
        ExtractionService::Ports ports = f.ports();
        ports.retire = [](const ExtractionService*) {};
        f.service = std::make_unique<ExtractionService>(std::move(ports));
    }
    ExtractionService& service = *f.service;
    bench::waitOnLoop(service.initialize());
    QStringList uids;
    for (int i = 0; i < kChanges; ++i)
        uids << QStringLiteral("c%1").arg(i);
    int saved = 0;
    for (auto _ : state) {
        // Hands the service the fixture's pending changes again, so an iteration does not rest on
        // what the one before it left behind. This reload counts in the measured time.
        bench::waitOnLoop(service.reload());
        // Each iteration overwrites the count, so the check after the loop sees the last one.
        saved = bench::waitOnLoop(service.acceptAll(uids)).saved;
    }
    if (saved != kChanges)
        state.SkipWithError("not every change was saved");
    state.counters["saved"] = double(saved);
    state.counters["peak_mb"] = bench::peakResidentMB();
}
BENCHMARK(BM_AcceptAll1000Changes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AcceptAll1000Changes_RawSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // The slices start at 0, 25 and so on up to 975, each with 50 updates: one record row and
        // one change row for each of its 25 indexes.
        for (int at = 0; at < kChanges; at += kSlice) {
            f.store.exec("BEGIN");
            for (int i = at; i < at + kSlice; ++i) {
                f.store.update("UPDATE records SET json = ?2 WHERE uid = ?1", "r" + std::to_string(i), f.recordJson);
                f.store.update("UPDATE changes SET status = 'saved', json = ?2 WHERE uid = ?1", "c" + std::to_string(i),
                               f.changeJson);
            }
            f.store.exec("COMMIT");
        }
    }
    // A constant, not a count: a failed update throws, so reaching this line means that every
    // statement ran.
    state.counters["saved"] = double(kChanges);
    state.counters["peak_mb"] = bench::peakResidentMB();
}
BENCHMARK(BM_AcceptAll1000Changes_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace accept_bench

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
