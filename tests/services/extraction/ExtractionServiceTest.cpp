/*
 * Drives ExtractionService over an in-memory set of ports and checks what it writes, in which
 * order, and what its own state shows afterwards. Neighbours holds the data, the failure switches
 * and a log of calls; its ports() turns these into the functions the service is built from. An
 * accept runs through inTransaction, where record and change writes are held back until the body
 * succeeds and then land in `records` and `stored`, which the next reload reads. Tests therefore
 * compare two sides: the service's published state and what the neighbours hold. The ports point
 * back into the Neighbours object, so it has to outlive the service, and the fixtures' member
 * order and TearDown see to that.
 */
#include "core/errors/Errors.h"
#include "core/lifecycle/RetiringSlot.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/service/ExtractionCommitFiles.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pellum::test {
namespace extraction_service_test {

using namespace extraction;
using collection::Record;

// The one instant the `now` port returns, so that review and finish stamps can be compared for
// equality instead of within a tolerance.
const utils::Instant kNow{std::chrono::seconds(1'750'000'000)};

//! The service's neighbours over memory: records by uid, stored changes and runs, and a
//! record of every write and notification.
struct Neighbours
{
    CommitCollection c;
    //! The service's update rule; its environment writes the records' values.
    std::shared_ptr<const PlainUpdateFilter> filter = std::make_shared<const PlainUpdateFilter>();
    // Empty means no workspace is selected: a refresh then empties the service's state, and a stop
    // request fails with a StateError.
    std::optional<QString> organisation = QStringLiteral("org-1");
    // The records as committed. readRecord looks here and not in pendingRecords, so a change sees
    // an earlier one's result only after that one's transaction has succeeded.
    QHash<QString, Record> records;
    // Plays the table of changes: reloads read it, and storeChange replaces or appends by uid.
    std::vector<AiRecordChange> stored;
    std::vector<ExtractionRun> runs;
    // Uids of runs that must be held even when runsForOrganisation does not return them; a refresh
    // fetches the ones it lacks through runsByUids.
    QSet<QString> wanted;
    // Changes written inside a transaction. transaction() compares its length before and after the
    // body to tell which entries belong to that body.
    std::vector<AiRecordChange> written;
    // Changes saved outside a transaction, such as one marked with an error. These reach `stored`
    // at once, unlike those in `written`.
    std::vector<AiRecordChange> savedChanges;
    std::vector<ExtractionRunPtr> savedRuns;
    // The order of port calls as text. Tests compare these strings exactly, take the tail or
    // filter by substring, so rewording an entry or logging a new one can change their counts.
    // Chunk commits, run saves and change writes are not logged here but in vectors of their own.
    QStringList calls;
    // The uids that a decline or its undo reports as moved. The ports answer with the overlap of
    // this set and the uids asked for, so an empty overlap plays a call that changed nothing.
    QSet<QString> declinable;
    QSet<QString> backendRecords;
    // The answer of a sync that succeeds: true tells the service that rows changed and its state
    // has to be read again.
    bool syncChanges = false;
    bool failSync = false;
    bool failMirror = false;
    bool failWipe = false;
    // One entry per applyServerRecords call, holding that call's rows. The entry is added before
    // failMirror is looked at, so a failed store is counted too.
    std::vector<std::vector<Json>> mirrored;
    std::optional<ExtractionAgent> agentHeld;
    // The justEnabled flag of each saveAgent call, in call order.
    std::vector<bool> agentSaves;
    struct Commit
    {
        std::vector<ExtractionCoverage> coverage;
        AiCommitPayload payload;
        std::vector<ExtractionRoomState> roomStates;
        QString run;
    };
    // Every chunk commit that reached the port, including one that then fails through
    // commitFailure. An empty list therefore shows that the service stopped before sending
    // anything.
    std::vector<Commit> commits;
    // Null lets commits succeed; otherwise the commit's future fails with exactly this exception,
    // so a test can check that its type and hint survive the way through the service.
    std::exception_ptr commitFailure;
    int applied = 0;
    //! How many transactions fail before one succeeds; -1: every one fails.
    int failingTransactions = 0;
    bool failReload = false;

    // The functions read the fields when they are called, not when they are built, so a test can
    // flip a switch or swap data after the service exists. They capture `this`, so the object must
    // stay where it is. `retire` is left unset here: the fixture's slot fills it in, and the last
    // test depends on it being absent.
    ExtractionService::Ports ports()
    {
        ExtractionService::Ports p;
        p.organisation = [this] { return organisation; };
        p.me = [] { return std::optional<QString>(QStringLiteral("u1")); };
        p.startRepository = [] { return Future<void>::ready(); };
        p.changesForOrganisation = [this] {
            if (failReload)
                return Future<std::vector<AiRecordChange>>::failed(std::make_exception_ptr(BackendError("store gone")));
            return Future<std::vector<AiRecordChange>>::ready(stored);
        };
        p.runsForOrganisation = [this] { return Future<std::vector<ExtractionRun>>::ready(runs); };
        // Makes a finished run for each uid asked for without looking in `runs`, so "run-x" can be
        // fetched although no list holds it. A set has no fixed order, so the logged line is
        // predictable only when one uid is asked for.
        p.runsByUids = [this](QSet<QString> uids) {
            calls << QStringLiteral("runsByUids ") + QStringList(uids.begin(), uids.end()).join(QLatin1Char(','));
            std::vector<ExtractionRun> out;
            for (const QString& uid : uids)
                out.push_back(run(uid, ExtractionRunStatus::done));
            return Future<std::vector<ExtractionRun>>::ready(out);
        };
        p.agentForMember = [this] { return Future<std::optional<ExtractionAgent>>::ready(agentHeld); };
        p.wantedRuns = [this] { return wanted; };
        p.saveRun = [this](ExtractionRunPtr r) {
            savedRuns.push_back(r);
            return Future<void>::ready();
        };
        // Only noted here; transaction() moves it into `stored` once the body has succeeded.
        p.writeChange = [this](AiRecordChange change) {
            written.push_back(change);
            return Future<void>::ready();
        };
        p.saveChange = [this](AiRecordChange change) {
            savedChanges.push_back(change);
            storeChange(change);
            return Future<void>::ready();
        };
        p.sync = [this] {
            calls << QStringLiteral("sync");
            if (failSync)
                return Future<bool>::failed(std::make_exception_ptr(BackendError("backend away")));
            return Future<bool>::ready(syncChanges);
        };
        p.startRun = [this](ExtractionRunPtr r) {
            calls << QStringLiteral("startRun ") + r->uid();
            return Future<void>::ready();
        };
        p.declineChanges = [this](QSet<QString> uids) {
            calls << QStringLiteral("decline");
            return Future<QSet<QString>>::ready(uids.intersect(declinable));
        };
        p.undoDeclineChanges = [this](QSet<QString> uids) {
            calls << QStringLiteral("undo");
            return Future<QSet<QString>>::ready(uids.intersect(declinable));
        };
        p.requestStop = [this](QString organisation, QString run) {
            calls << QStringLiteral("requestStop ") + organisation + QStringLiteral(" ") + run;
            return Future<void>::ready();
        };
        p.saveAgent = [this](ExtractionAgent agent, bool justEnabled) {
            agentSaves.push_back(justEnabled);
            agentHeld = agent;
            return Future<ExtractionAgent>::ready(agent);
        };
        p.wipeRepository = [this] {
            calls << QStringLiteral("wipeRepository");
            if (failWipe)
                return Future<void>::failed(std::make_exception_ptr(BackendError("locked")));
            stored.clear();
            runs.clear();
            return Future<void>::ready();
        };
        p.fetchServerRecords = [this](QSet<QString> uids) {
            std::vector<Json> rows;
            for (const QString& uid : uids)
                if (backendRecords.contains(uid))
                    rows.push_back(Json{{"uid", uid.toStdString()}});
            return Future<std::vector<Json>>::ready(rows);
        };
        p.applyServerRecords = [this](std::vector<Json> rows) {
            mirrored.push_back(rows);
            if (failMirror)
                return Future<void>::failed(std::make_exception_ptr(BackendError("disk full")));
            return Future<void>::ready();
        };
        // Answers with record r1 whatever the run is, so r1 has to be in `records`, where SetUp
        // puts it. The logged suffix shows which value of the flag the service passed.
        p.recordsByRun = [this](QString run, bool signedIn) {
            calls << QStringLiteral("recordsByRun ") + run + (signedIn ? " mine" : " reviewed");
            return Future<std::vector<Record>>::ready({*records.constFind(QStringLiteral("r1"))});
        };
        p.commitChunkV2 = [this](std::vector<ExtractionCoverage> coverage, AiCommitPayload payload,
                                 std::vector<ExtractionRoomState> roomStates, QString run) {
            commits.push_back({std::move(coverage), std::move(payload), std::move(roomStates), std::move(run)});
            if (commitFailure)
                return Future<AiCommitResult>::failed(commitFailure);
            AiCommitResult result;
            // Reads the payload back from `commits` because the parameter was moved into it above.
            // Each record is answered as created, so the outcome lists the same uids as the
            // payload.
            for (const Record& record : commits.back().payload.records())
                result.records.push_back({record.uid(), record.collectionUid(), AiRecordOutcome::created, nullptr});
            return Future<AiCommitResult>::ready(result);
        };
        p.applyCommitResult = [this](AiCommitResult) {
            ++applied;
            return Future<void>::ready();
        };
        ExtractionCommitFiles::Steps steps;
        steps.upload = [](std::shared_ptr<files::RemoteFile>) { return Future<bool>::ready(true); };
        steps.leaveOff = [](files::RemoteFile) { return Future<void>::ready(); };
        steps.discard = [](files::RemoteFile) { return Future<void>::ready(); };
        p.commitFiles = std::make_shared<const ExtractionCommitFiles>(steps);
        p.updateFilter = filter;
        p.collections = [this] { return std::vector<collection::Collection>{c.collection()}; };
        p.readRecord = [this](QString uid) {
            const auto found = records.constFind(uid);
            return Future<std::optional<Record>>::ready(found != records.constEnd() ? std::optional<Record>(*found)
                                                                                    : std::nullopt);
        };
        // The record goes to pendingRecords and the caller gets it back as if written; it becomes
        // readable only after the transaction. The field names are sorted because a set's order
        // varies from run to run and the logged line has to be stable.
        p.writeRecord = [this](Record record, QSet<QString> fields) {
            QStringList sorted(fields.begin(), fields.end());
            sorted.sort();
            calls << QStringLiteral("write ") + record.uid() + QLatin1Char(' ') + sorted.join(QLatin1Char(','));
            pendingRecords.insert(record.uid(), record);
            return Future<Record>::ready(record);
        };
        p.recordsWritten = [this] {
            calls << QStringLiteral("recordsWritten");
            return Future<void>::ready();
        };
        p.contactsWritten = [this] {
            calls << QStringLiteral("contactsWritten");
            return Future<void>::ready();
        };
        p.inTransaction = [this](std::function<Future<void>()> body) { return transaction(std::move(body)); };
        // Drops the callback, so changing `organisation` tells the service nothing. A test has to
        // call refreshData() itself afterwards.
        p.onWorkspaceChanged = [](const std::string&, std::function<Future<void>()>) {};
        p.now = [] { return kNow; };
        return p;
    }

    //! The body's record writes land only when it succeeds, as a rolled-back
    //! transaction would leave them; the change writes are kept in `written` either way
    //! and land in `stored` only on success.
    Future<void> transaction(std::function<Future<void>()> body)
    {
        // Clears what a failed transaction left behind. If a batch writing r1 and r2 failed and r2
        // alone then succeeded, the leftover r1 would otherwise land together with it.
        pendingRecords.clear();
        const std::size_t before = written.size();
        calls << QStringLiteral("transaction");
        // `body` is taken by value, so it lives in the coroutine's frame with its captures until
        // the awaited work has ended. If the body itself fails, co_await rethrows here and neither
        // `records` nor `stored` is touched.
        Future<void> done = body();
        co_await done;
        // The failure comes after the body has run, like a commit that fails at the end: the
        // writes were made and have to be undone. A positive count goes down by one each time,
        // while -1 is never counted down and so keeps failing.
        if (failingTransactions != 0) {
            if (failingTransactions > 0)
                --failingTransactions;
            // Cuts the list back to its length before this body, so the changes of the failed
            // transaction are no longer listed.
            written.erase(written.begin() + std::ptrdiff_t(before), written.end());
            throw BackendError("disk full");
        }
        for (auto it = pendingRecords.constBegin(); it != pendingRecords.constEnd(); ++it)
            records.insert(it.key(), it.value());
        // Only the entries from `before` onwards belong to this body; earlier ones landed with
        // their own transactions. A change landed twice would be put back over a newer state in
        // `stored`.
        for (std::size_t i = before; i < written.size(); ++i)
            storeChange(written[i]);
    }

    // Replaces the change with the same uid in place, keeping its position, or appends it. A uid
    // therefore stays unique among the changes added this way.
    void storeChange(const AiRecordChange& change)
    {
        for (AiRecordChange& held : stored)
            if (held.uid() == change.uid()) {
                held = change;
                return;
            }
        stored.push_back(change);
    }

    // Builds a change that proposes `value` for the text field of `record`. change("c1", "r1",
    // "first") carries one entry naming field f-name and entity r1, with the value in its remote
    // JSON form. The record need not exist, which is how a test makes a change whose record is
    // gone.
    AiRecordChange change(const QString& uid, const QString& record, const char* value,
                          AiRecordChangeStatus status = AiRecordChangeStatus::pending, Json base = nullptr)
    {
        AiRecordChange::Make make;
        make.uid = uid;
        make.organisation = QStringLiteral("org-1");
        make.collection = c.collection().uid();
        make.recordUid = record;
        Json entry = Json::object();
        const auto proposed = c.text(record, value);
        entry["field"] = proposed->fieldUid().toStdString();
        entry["entity"] = record.toStdString();
        entry["created_at"] = "2024-02-01T10:00:00.000Z";
        entry["value"] = proposed->toRemoteJson(filter->environment());
        make.record = std::make_shared<const Json>(Json{{"collection_record_field_values", Json::array({entry})},
                                                        {"chats", Json::array()}});
        // Without a base the pointer stays null and the change is not held to be stale, so even an
        // automatic accept applies it. With one, the base is compared with the record's present
        // value.
        make.baseValues = base.is_null() ? nullptr : std::make_shared<const Json>(std::move(base));
        make.status = status;
        make.createdBy = QStringLiteral("u1");
        make.createdAt = kNow - std::chrono::hours(1);
        return AiRecordChange(make);
    }

    ExtractionRun run(const QString& uid, ExtractionRunStatus status) const
    {
        ExtractionRunMake make;
        make.organisation = QStringLiteral("org-1");
        make.uid = uid;
        make.status = status;
        return ExtractionRun(make, [] { return kNow; });
    }

    // Returns the field's whole remote JSON as text, not the bare value, so tests search inside it
    // rather than compare. An unknown record or a missing field gives an empty string, in which a
    // search finds nothing.
    QString textOf(const QString& record) const
    {
        const auto found = records.constFind(record);
        if (found == records.constEnd())
            return {};
        for (const auto& value : found->values())
            if (value->fieldUid() == QLatin1String("f-name"))
                return QString::fromStdString(value->toRemoteJson(filter->environment()).dump());
        return {};
    }

    // Looks at the stored side, not at the service's state. A uid that is not stored reads as
    // pending.
    AiRecordChangeStatus statusOf(const QString& uid) const
    {
        for (const AiRecordChange& held : stored)
            if (held.uid() == uid)
                return held.status();
        return AiRecordChangeStatus::pending;
    }

    // Record writes of the running transaction, keyed by uid, so a second write of the same record
    // replaces the first.
    QHash<QString, Record> pendingRecords;
};

class ExtractionServiceTest : public ::testing::Test
{
protected:
    // Leaves exactly r1, r2 and r3 in place, each with the text "old". The service is not built
    // yet, so a test can still fill the neighbours before the first load; "r9" is free to stand
    // for a record that does not exist.
    void SetUp() override
    {
        for (const char* uid : {"r1", "r2", "r3"})
            n.records.insert(QString::fromLatin1(uid), n.c.record(QString::fromLatin1(uid), {n.c.text(QString::fromLatin1(uid), "old")}));
    }
    void TearDown() override
    {
        // get() builds a service when the slot is empty, so exists() is asked first; otherwise a
        // test that never used the service would build one here only to reset it. settle() follows
        // while the neighbours are still alive, because work left over may still call their ports.
        if (m_services.exists())
            m_services.get().reset();
        settle();
    }
    //! The current service, built over the neighbours and initialised on first use.
    ExtractionService& service()
    {
        // exists() has to be asked before get(), which would fill the slot. Each service built
        // through here is thus initialised once, and after a wipe has emptied the slot the next
        // call builds and initialises a new one.
        if (!m_services.exists())
            await(m_services.get().initialize());
        return m_services.get();
    }
    ExtractionService::AcceptCounts accept(QStringList uids, bool automatic = false, bool skipStale = false)
    {
        // Reads the stored changes first, since a test may have filled `stored` after the service
        // was initialised. Tests that need the reload to fail, or need to watch only the accept,
        // call acceptAll directly.
        await(service().reload());
        return await(service().acceptAll(std::move(uids), automatic, skipStale));
    }

    // Declared before m_services so that it is destroyed after it: the service's ports point into
    // this object.
    Neighbours n;
    //! The service over the neighbours, as the program holds it.
    lifecycle::RetiringSlot<ExtractionService> m_services{[this] {
        ExtractionService::Ports ports = n.ports();
        // The slot supplies its own retirement, which lets the service give up its place in the
        // slot, as a wipe does. The function names m_services inside its own initialiser, which
        // works because it runs only at the first get(), when the slot is fully built.
        ports.retire = m_services.retirement();
        return std::make_unique<ExtractionService>(std::move(ports));
    }};
};

TEST_F(ExtractionServiceTest, TwoChangesOfOneRecordApplyOneAfterTheOtherAndARepeatedUidCountsOnce)
{
    n.stored = {n.change("c1", "r1", "first"), n.change("c2", "r1", "second"), n.change("c3", "r2", "other")};
    const auto counts = accept({"c1", "c2", "c3", "c1"});
    // The counts read failed, saved, left pending. Four uids were given, but the second c1 is
    // dropped, so three are saved. c2 cannot share a transaction with c1: readRecord would still
    // give it r1 with "old", and its write would be built on that instead of on "first".
    EXPECT_EQ(counts, (ExtractionService::AcceptCounts{0, 3, 0}));
    EXPECT_EQ(n.calls.filter(QStringLiteral("transaction")).size(), 2) << "c1 and c3 together, then c2 alone";
    EXPECT_NE(n.textOf("r1").indexOf("second"), -1) << "the second change is applied to the saved record";
    for (const char* uid : {"c1", "c2", "c3"})
        EXPECT_EQ(n.statusOf(QString::fromLatin1(uid)), AiRecordChangeStatus::saved) << uid;
    EXPECT_EQ(n.calls.filter(QStringLiteral("write r1 f-name")).size(), 2);
    const AiRecordChange saved = *service().change("c1");
    EXPECT_EQ(saved.reviewedBy(), QStringLiteral("u1"));
    EXPECT_EQ(saved.reviewedAt(), kNow);
    EXPECT_FALSE(saved.autoAccepted());
    EXPECT_EQ(n.calls.mid(n.calls.size() - 3),
              (QStringList{QStringLiteral("contactsWritten"), QStringLiteral("recordsWritten"), QStringLiteral("sync")}))
        << "told once for the whole accept";
}

TEST_F(ExtractionServiceTest, ChangesThatCannotBeAppliedFailOrStayPending)
{
    // r2 holds "old", so this base no longer matches the record: the value moved on after the
    // change was drafted.
    const Json staleBase = {{"f-name", {{"field", "f-name"}, {"string", "what it was when drafted"}}}};
    n.stored = {n.change("saved", "r1", "x", AiRecordChangeStatus::saved),
                n.change("rejected", "r1", "x", AiRecordChangeStatus::rejected),
                n.change("gone", "r9", "x"),
                n.change("stale", "r2", "x", AiRecordChangeStatus::pending, staleBase)};
    // Builds and initialises the service before the log is cleared, so that only the accept's own
    // calls are examined below.
    service();
    n.calls.clear();
    const auto counts = accept({"saved", "rejected", "gone", "stale"}, true);
    // Three fail: "saved" and "rejected" are no longer pending, and r9 is not among the records.
    // The fourth is stale and is left pending, because the accept is automatic, even though
    // skipStale is false.
    EXPECT_EQ(counts, (ExtractionService::AcceptCounts{3, 0, 1}));
    EXPECT_EQ(n.statusOf("saved"), AiRecordChangeStatus::saved);
    EXPECT_EQ(n.statusOf("rejected"), AiRecordChangeStatus::rejected);
    EXPECT_EQ(n.statusOf("stale"), AiRecordChangeStatus::pending);
    ASSERT_EQ(n.savedChanges.size(), 1u) << "only the change of a record that is gone is marked";
    EXPECT_EQ(n.savedChanges[0].error(), QString::fromLatin1(ExtractionService::kRecordGone));
    EXPECT_TRUE(n.calls.filter(QStringLiteral("transaction")).isEmpty());
    EXPECT_FALSE(n.calls.contains(QStringLiteral("recordsWritten"))) << "nothing saved: nobody told";
    EXPECT_FALSE(n.calls.contains(QStringLiteral("sync")));

    // The same change with `automatic` false is written over the newer value.
    const auto regardless = accept({"stale"});
    EXPECT_EQ(regardless.saved, 1) << "a person's accept applies a stale change";
}

TEST_F(ExtractionServiceTest, AnAutomaticAcceptSetsTheFlagAndNoReviewer)
{
    n.stored = {n.change("c1", "r1", "auto")};
    EXPECT_EQ(accept({"c1"}, true).saved, 1);
    const AiRecordChange saved = *service().change("c1");
    EXPECT_TRUE(saved.autoAccepted());
    EXPECT_FALSE(saved.reviewedBy().has_value());
    EXPECT_FALSE(saved.reviewedAt().has_value());
}

TEST_F(ExtractionServiceTest, OneListenerOnChangedFollowsTheChangesTheRunsTheAgentAndTheSaving)
{
    n.stored = {n.change("c1", "r1", "new")};
    n.runs = {n.run("run-1", ExtractionRunStatus::done)};
    ExtractionAgent::Make agent;
    agent.enabled = true;
    n.agentHeld = ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("u1"), agent, [] { return kNow; });
    // What a screen listening to `changed` alone would show each time it is told.
    struct Seen
    {
        std::size_t changes;
        int runs;
        bool agent;
        bool saving;
        bool savedChange;
    };
    std::vector<Seen> seen;
    // Declared after `seen`, so it is destroyed first and takes the connection with it. A signal
    // sent later, during TearDown, then cannot reach a vector that no longer exists.
    QObject listening;
    ExtractionService& s = service();
    QObject::connect(&s, &ExtractionService::changed, &listening, [&s, &seen] {
        const std::optional<AiRecordChange> c1 = s.change(QStringLiteral("c1"));
        seen.push_back({s.changes().size(), static_cast<int>(s.runs().size()), s.agent().has_value(),
                        s.saving().contains(QStringLiteral("c1")),
                        c1 && c1->status() == AiRecordChangeStatus::saved});
    });
    n.stored.push_back(n.change("c2", "r2", "later"));
    await(s.reload());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().changes, 2u) << "told after the changes were read again";
    EXPECT_EQ(seen.back().runs, 1);
    EXPECT_TRUE(seen.back().agent);

    seen.clear();
    await(s.acceptAll({"c1"}));
    ASSERT_FALSE(seen.empty());
    // How often the service signals during an accept is left open: one signal has to show c1 as
    // being saved, and only the last one has to show the final state.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen& one) { return one.saving; }))
        << "told while the accept is being written";
    EXPECT_FALSE(seen.back().saving);
    EXPECT_TRUE(seen.back().savedChange) << "told once the accepted change is in place";
}

TEST_F(ExtractionServiceTest, AFailingTransactionOverThreeIsRetriedOneByOne)
{
    LogCapture logs;
    n.stored = {n.change("c1", "r1", "a"), n.change("c2", "r2", "b"), n.change("c3", "r3", "c")};
    n.failingTransactions = 2; // the batch, then c1 alone
    // The batch of three fails (2 to 1), c1 alone fails (1 to 0), then c2 and c3 succeed one by
    // one: four transactions, one failed and two saved. Retrying singly keeps one bad change from
    // holding back the others.
    const auto counts = accept({"c1", "c2", "c3"});
    EXPECT_EQ(counts, (ExtractionService::AcceptCounts{1, 2, 0}));
    EXPECT_EQ(n.calls.filter(QStringLiteral("transaction")).size(), 4);
    EXPECT_EQ(n.statusOf("c1"), AiRecordChangeStatus::failed);
    EXPECT_EQ(service().change("c1")->error(), QStringLiteral("disk full"));
    EXPECT_EQ(n.statusOf("c2"), AiRecordChangeStatus::saved);
    // Searches with the quotes because textOf returns JSON, in which a bare letter a could also
    // occur inside a key.
    EXPECT_EQ(n.textOf("r1").indexOf("\"a\""), -1) << "the failed change's record is as it was";
    EXPECT_TRUE(logs.contains("ExtractionService: saving 3 changes failed: disk full"));
    EXPECT_TRUE(service().saving().isEmpty());
}

TEST_F(ExtractionServiceTest, AFailedTransactionAndAFailedReloadNeverLeaveAPendingChangeLookingSaved)
{
    n.stored = {n.change("c1", "r1", "a"), n.change("c2", "r2", "b")};
    await(service().reload());
    // Set only after the reload above, so the service already holds both changes. With every
    // transaction failing and the reload failing too, it cannot correct itself from the store;
    // what it shows has to be right by its own bookkeeping. acceptAll is called directly because
    // accept() would reload first and throw.
    n.failingTransactions = -1;
    n.failReload = true;
    const auto counts = await(service().acceptAll({"c1", "c2"}));
    EXPECT_EQ(counts, (ExtractionService::AcceptCounts{2, 0, 0}));
    for (const char* uid : {"c1", "c2"}) {
        ASSERT_TRUE(service().change(QString::fromLatin1(uid)).has_value());
        EXPECT_NE(service().change(QString::fromLatin1(uid))->status(), AiRecordChangeStatus::saved) << uid;
        EXPECT_NE(n.statusOf(QString::fromLatin1(uid)), AiRecordChangeStatus::saved) << uid;
    }
}

TEST_F(ExtractionServiceTest, FinishRunStampsAFinishOnceAndOnlyOffRunningAndAwaitingConsent)
{
    // The run is shared by pointer, so a stamp that finishRun sets can be read straight from this
    // object.
    auto running = std::make_shared<ExtractionRun>(n.run("run-1", ExtractionRunStatus::running));
    await(service().finishRun(running));
    EXPECT_FALSE(running->finishedAt().has_value());
    ASSERT_EQ(n.savedRuns.size(), 1u);

    auto done = std::make_shared<ExtractionRun>(n.run("run-2", ExtractionRunStatus::done));
    await(service().finishRun(done));
    EXPECT_EQ(done->finishedAt(), kNow);
    const utils::Instant first = *done->finishedAt();
    done->setStatus(ExtractionRunStatus::failed);
    await(service().finishRun(done));
    EXPECT_EQ(done->finishedAt(), first) << "kept once set";
    // Each call saves the run, also when it sets no stamp: once for run-1 and twice for run-2.
    EXPECT_EQ(n.savedRuns.size(), 3u);
}

TEST_F(ExtractionServiceTest, AReloadTakesTheWantedRunsAndNoWorkspaceEmptiesTheState)
{
    n.stored = {n.change("c1", "r1", "a")};
    n.runs = {n.run("run-1", ExtractionRunStatus::done)};
    // run-1 also comes from `runs`, while run-x is only wanted. The refresh therefore asks for
    // run-x alone and ends with two runs.
    n.wanted = {QStringLiteral("run-1"), QStringLiteral("run-x")};
    service();
    n.calls.clear();
    await(service().refreshData());
    EXPECT_EQ(service().runs().size(), 2);
    EXPECT_TRUE(service().run("run-x"));
    EXPECT_EQ(n.calls, QStringList{QStringLiteral("runsByUids run-x")}) << "only the runs not read already";
    EXPECT_EQ(service().changes().size(), 1u);

    n.organisation.reset();
    await(service().refreshData());
    EXPECT_TRUE(service().changes().empty());
    EXPECT_TRUE(service().runs().isEmpty());
    EXPECT_FALSE(service().agent().has_value());
}

TEST_F(ExtractionServiceTest, AnAcceptWaitsForTheRevisionsQueuedBeforeIt)
{
    n.stored = {n.change("c1", "r1", "a")};
    await(service().reload());
    // Holds the queued revision open until complete() is called, so the test decides when the
    // accept may go on.
    Completer<void> revision;
    service().queueRevision([&revision] { return revision.future(); });
    Future<ExtractionService::AcceptCounts> accepting = service().acceptAll({"c1"});
    // Gives the accept the chance to run ahead; without this, finding it unfinished would prove
    // nothing.
    settle();
    EXPECT_FALSE(accepting.isReady());
    EXPECT_TRUE(n.calls.filter(QStringLiteral("transaction")).isEmpty());
    revision.complete();
    EXPECT_EQ(await(accepting).saved, 1);
}

} // namespace extraction_service_test
} // namespace pellum::test

namespace pellum::test {
namespace extraction_service_test {

class ExtractionServiceOperationsTest : public ExtractionServiceTest
{
protected:
    //! A create naming the staged contact "k1" and the stored contact "k2".
    std::vector<ExtractionDraftedRecord> draftsNamingContacts()
    {
        // Only k1 is staged; k2 is merely named by the record. That difference is what the commit
        // test checks: the payload carries k1 alone, while the staging is handed both uids.
        staging.stage(QStringLiteral("k1"), QStringLiteral("Ada"));
        return {createDraft(n.c, n.c.record(QStringLiteral("new-1"),
                                            {n.c.text(QStringLiteral("new-1"), "Ada"),
                                             n.c.people(QStringLiteral("new-1"), {QStringLiteral("k1"), QStringLiteral("k2")})},
                                            {}, false, std::nullopt))};
    }
    Future<ExtractionCommitOutcome> commit(std::vector<ExtractionDraftedRecord> drafts,
                                           std::function<bool()> isCancelled = {})
    {
        // An empty isCancelled means the commit cannot be stopped and goes ahead. The staging
        // belongs to the fixture, so a test can look at it after the commit has ended.
        return service().commitChunk(QStringLiteral("run-1"), staging, std::move(drafts), {}, {}, std::nullopt,
                                     std::move(isCancelled));
    }

    FakeContactStaging staging;
};

TEST_F(ExtractionServiceOperationsTest, AChunkCommitSendsItsPartsAndThenMarksTheContactsCommitted)
{
    const ExtractionCommitOutcome outcome = await(commit(draftsNamingContacts()));
    ASSERT_EQ(n.commits.size(), 1u);
    EXPECT_EQ(n.commits[0].run, QStringLiteral("run-1"));
    ASSERT_EQ(n.commits[0].payload.records().size(), 1u);
    EXPECT_EQ(n.commits[0].payload.contactUids(), QStringList{QStringLiteral("k1")});
    EXPECT_EQ(n.applied, 1);
    ASSERT_EQ(outcome.records.size(), 1u);
    EXPECT_EQ(outcome.records[0].uid, QStringLiteral("new-1"));
    EXPECT_EQ(staging.committed, QStringList{QStringLiteral("k1")});
    ASSERT_EQ(staging.handedOver.size(), 1u);
    EXPECT_EQ(staging.handedOver[0], (QSet<QString>{QStringLiteral("k1"), QStringLiteral("k2")}));
}

TEST_F(ExtractionServiceOperationsTest, AStoppedCommitPassesSilentlyAndOtherFailuresAreLoggedAndPassedOn)
{
    {
        LogCapture log;
        // Cancelled from the start, so the commit ends before the port is reached. A stop is an
        // expected outcome: the caller gets the exception, but no log line is written.
        EXPECT_THROW(await(commit(draftsNamingContacts(), [] { return true; })), ExtractionCommitStopped);
        EXPECT_TRUE(n.commits.empty());
        EXPECT_FALSE(log.containsPrefix(QStringLiteral("ExtractionService: ")));
    }
    LogCapture log;
    n.commitFailure = std::make_exception_ptr(
        supabase::PostgrestException("the run no longer holds room !r1", 409, "P0001", {}, "extraction_lease_lost"));
    // Caught by hand instead of with EXPECT_THROW because the hint is checked too: the service has
    // to pass on the original exception, not one of its own carrying only the message.
    try {
        await(commit(draftsNamingContacts()));
        ADD_FAILURE() << "the commit should fail";
    } catch (const supabase::PostgrestException& error) {
        EXPECT_EQ(error.hint(), "extraction_lease_lost");
    }
    EXPECT_TRUE(log.contains(
        QStringLiteral("ExtractionService: committing a chunk of run run-1 failed: the run no longer holds room !r1")));
    EXPECT_TRUE(staging.committed.isEmpty()) << "nothing is marked after a failure";
}

TEST_F(ExtractionServiceOperationsTest, RevisionsRunInQueueOrderAndAFailingOneDoesNotHoldUpTheNext)
{
    n.stored = {n.change("c1", "r1", "a"), n.change("saved", "r2", "b", AiRecordChangeStatus::saved)};
    await(service().reload());
    LogCapture log;
    // All three revisions are queued before any is awaited, so the later ones really stand behind
    // the failing one. An edit that throws fails its own future and saves nothing.
    Future<std::optional<AiRecordChange>> failing =
        service().reviseChange(QStringLiteral("c1"), [](AiRecordChange) -> AiRecordChange { throw StateError("bad edit"); });
    Future<std::optional<AiRecordChange>> accepted = service().reviseChange(QStringLiteral("saved"), [](AiRecordChange c) {
        c.setError(QStringLiteral("edited"));
        return c;
    });
    Future<std::optional<AiRecordChange>> revised = service().reviseChange(QStringLiteral("c1"), [](AiRecordChange c) {
        c.setError(QStringLiteral("edited"));
        return c;
    });
    EXPECT_THROW(await(failing), StateError);
    EXPECT_FALSE(await(accepted).has_value()) << "a change accepted meanwhile is not revised";
    // The answer is the change from before the edit, which lets a caller put it back; an empty
    // answer means that nothing was revised.
    const std::optional<AiRecordChange> before = await(revised);
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(before->error().has_value()) << "the answer is the change as it was";
    // Of the three revisions only the last one writes: the first threw, and the second found its
    // change already saved.
    ASSERT_EQ(n.savedChanges.size(), 1u);
    EXPECT_EQ(n.savedChanges[0].uid(), QStringLiteral("c1"));
    EXPECT_EQ(service().change(QStringLiteral("c1"))->error(), QStringLiteral("edited")) << "reloaded";
    settle();
    EXPECT_TRUE(log.contains(QStringLiteral("ExtractionService: revising change c1 failed: bad edit")));
}

TEST_F(ExtractionServiceOperationsTest, DeclinesReloadOnlyWhenSomethingMoved)
{
    n.stored = {n.change("c1", "r1", "a")};
    service();
    n.declinable = {QStringLiteral("c1")};
    n.calls.clear();
    EXPECT_TRUE(await(service().declineChanges({QStringLiteral("other")})).isEmpty());
    EXPECT_TRUE(await(service().undoDeclineChanges({QStringLiteral("other")})).isEmpty());
    EXPECT_EQ(n.calls, (QStringList{QStringLiteral("decline"), QStringLiteral("undo")})) << "no reload";
    // The service still holds c1 from its initialisation, so an empty list after the decline can
    // only come from reading the store again.
    n.stored.clear();
    EXPECT_EQ(await(service().declineChanges({QStringLiteral("c1")})), QSet<QString>{QStringLiteral("c1")});
    EXPECT_TRUE(service().changes().empty()) << "reloaded";
}

TEST_F(ExtractionServiceOperationsTest, SavingTheAgentTellsAFreshEnablingApart)
{
    const auto agent = [](bool enabled, ExtractionCadence cadence) {
        ExtractionAgent::Make make;
        make.enabled = enabled;
        make.cadence = cadence;
        return ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("u1"), make, [] { return kNow; });
    };
    int told = 0;
    QObject listening;
    // service() has finished initialising before the connection is made, so `told` counts only the
    // signals of the four saves.
    QObject::connect(&service(), &ExtractionService::agentChanged, &listening, [&told] { ++told; });
    await(service().saveAgent(agent(true, ExtractionCadence::every12Hours)));
    await(service().saveAgent(agent(true, ExtractionCadence::every24Hours)));
    await(service().saveAgent(agent(false, ExtractionCadence::every24Hours)));
    await(service().saveAgent(agent(true, ExtractionCadence::every24Hours)));
    // The flag follows the step from not enabled to enabled: no agent to on is true, on to on with
    // another cadence is false, on to off is false, off to on is true again.
    EXPECT_EQ(n.agentSaves, (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(service().agent()->enabled());
    EXPECT_EQ(told, 4);
}

TEST_F(ExtractionServiceOperationsTest, AskingTheBackendForRecordsStoresWhatCameBack)
{
    n.backendRecords = {QStringLiteral("r1")};
    EXPECT_TRUE(await(service().refreshFromServer({QStringLiteral("unknown")})).isEmpty());
    EXPECT_TRUE(n.mirrored.empty()) << "nothing came back: nothing stored";
    EXPECT_EQ(await(service().refreshFromServer({QStringLiteral("r1"), QStringLiteral("unknown")})),
              QSet<QString>{QStringLiteral("r1")});
    EXPECT_EQ(n.mirrored.size(), 1u);
    n.failMirror = true;
    LogCapture log;
    // Failing to store the rows here does not change the answer: r1 did come back from the
    // backend, so it is still reported, and the failure is only logged.
    EXPECT_EQ(await(service().refreshFromServer({QStringLiteral("r1")})), QSet<QString>{QStringLiteral("r1")});
    EXPECT_TRUE(log.contains(QStringLiteral("ExtractionService: mirroring 1 records that landed failed: disk full")));
}

TEST_F(ExtractionServiceOperationsTest, AStopRequestNeedsAWorkspaceThenSyncsAndReloads)
{
    service();
    n.calls.clear();
    // The stop request itself succeeds and only the sync after it fails, so the call has to end
    // normally and leave just a log line.
    n.failSync = true;
    LogCapture log;
    await(service().requestStop(QStringLiteral("run-1")));
    // Only the first two calls are compared, in this order: the request has to be sent before the
    // sync.
    EXPECT_EQ(n.calls.mid(0, 2), (QStringList{QStringLiteral("requestStop org-1 run-1"), QStringLiteral("sync")}));
    EXPECT_TRUE(log.contains(QStringLiteral("ExtractionService: syncing after a stop request failed: backend away")));
    n.organisation.reset();
    try {
        await(service().requestStop(QStringLiteral("run-1")));
        ADD_FAILURE() << "no workspace";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "No organisation is currently selected");
    }
}

TEST_F(ExtractionServiceOperationsTest, ASyncReloadsWhenItChangedSomethingAndRunsGoThroughTheRepository)
{
    service();
    n.stored = {n.change("c1", "r1", "a")};
    // The store already holds c1, but a sync that reports no change causes no reload, so the
    // service goes on showing its old, empty list.
    EXPECT_FALSE(await(service().sync()));
    EXPECT_TRUE(service().changes().empty());
    n.syncChanges = true;
    EXPECT_TRUE(await(service().sync()));
    EXPECT_EQ(service().changes().size(), 1u);
    await(service().startRun(std::make_shared<ExtractionRun>(n.run("run-9", ExtractionRunStatus::running))));
    EXPECT_TRUE(n.calls.contains(QStringLiteral("startRun run-9")));
}

TEST_F(ExtractionServiceOperationsTest, ARunsOutputIsItsRecordsAndItsChangesOldestFirst)
{
    AiRecordChange late = n.change("late", "r1", "a");
    AiRecordChange early = n.change("early", "r2", "b");
    AiRecordChange other = n.change("other", "r3", "c");
    std::vector<AiRecordChange> changes;
    // The ages are in hours before kNow: late 1, early 5, other 9. `change()` gives every change
    // the same creation time and no run, so both are replaced in a copy of its data. They are
    // stored with late before early, so the expected order can only come from sorting, and other,
    // the oldest, drops out because it belongs to run-2.
    for (auto [change, run, age] : {std::tuple{&late, "run-1", 1}, std::tuple{&early, "run-1", 5}, std::tuple{&other, "run-2", 9}}) {
        AiRecordChange::Make make = change->data();
        make.run = QString::fromLatin1(run);
        make.createdAt = kNow - std::chrono::hours(age);
        changes.emplace_back(make);
    }
    n.stored = changes;
    await(service().reload());
    const ExtractionService::RunOutput output = await(service().runOutput(QStringLiteral("run-1")));
    ASSERT_EQ(output.changes.size(), 2u);
    EXPECT_EQ(output.changes[0].uid(), QStringLiteral("early"));
    EXPECT_EQ(output.changes[1].uid(), QStringLiteral("late"));
    EXPECT_EQ(output.records.size(), 1u);
    EXPECT_TRUE(n.calls.contains(QStringLiteral("recordsByRun run-1 mine")));
}

TEST_F(ExtractionServiceOperationsTest, AWipeEmptiesTheStateAndTheTablesAndTheNextUseStartsAfresh)
{
    n.stored = {n.change("c1", "r1", "a")};
    n.runs = {n.run("run-1", ExtractionRunStatus::done)};
    await(service().reload());
    ExtractionService* before = &service();
    bool publishedEmpty = false;
    QObject listening;
    // The listener overwrites the flag at each signal, so it ends with what the last one showed.
    // `before` is read only in here, while the service is emitting; it must not be used after the
    // wipe, which gives up the slot's service.
    QObject::connect(before, &ExtractionService::changed, &listening, [before, &publishedEmpty] {
        publishedEmpty = before->changes().empty() && before->runs().isEmpty() && !before->agent();
    });
    EXPECT_TRUE(await(service().wipe()));
    EXPECT_TRUE(publishedEmpty);
    EXPECT_TRUE(n.calls.contains(QStringLiteral("wipeRepository")));
    EXPECT_TRUE(n.stored.empty()) << "the tables are emptied too";
    EXPECT_FALSE(m_services.exists());
    settle();
    // This call builds and initialises a new service. It starts empty because the wipe also
    // cleared the neighbours' changes and runs, which its first load reads.
    EXPECT_TRUE(service().changes().empty());
    EXPECT_TRUE(service().runs().isEmpty());
}

TEST_F(ExtractionServiceTest, ABuildWithoutItsRetirementFailsNamingIt)
{
    try {
        // Built directly from ports(), past the slot that would set `retire`. The constructor
        // itself has to refuse and name the unset port, so a wiring mistake shows at once and not
        // at the first wipe.
        ExtractionService built(n.ports());
        ADD_FAILURE() << "built without its retirement";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(std::string(e.what()), "ExtractionService: required ports unset: retire");
    }
}

} // namespace extraction_service_test
} // namespace pellum::test
