#include "core/errors/Errors.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/service/ExtractionService.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace extraction_service_test {

using namespace extraction;
using collection::Record;

const utils::Instant kNow{std::chrono::seconds(1'750'000'000)};

//! The service's neighbours over memory: records by uid, stored changes and runs, and a
//! record of every write and notification.
struct Neighbours
{
    CommitCollection c;
    std::optional<QString> organisation = QStringLiteral("org-1");
    QHash<QString, Record> records;
    std::vector<AiRecordChange> stored;
    std::vector<ExtractionRun> runs;
    QSet<QString> wanted;
    std::vector<AiRecordChange> written;
    std::vector<AiRecordChange> savedChanges;
    std::vector<ExtractionRunPtr> savedRuns;
    QStringList calls;
    //! How many transactions fail before one succeeds; -1: every one fails.
    int failingTransactions = 0;
    bool failReload = false;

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
        p.runsByUids = [this](QSet<QString> uids) {
            calls << QStringLiteral("runsByUids ") + QStringList(uids.begin(), uids.end()).join(QLatin1Char(','));
            std::vector<ExtractionRun> out;
            for (const QString& uid : uids)
                out.push_back(run(uid, ExtractionRunStatus::done));
            return Future<std::vector<ExtractionRun>>::ready(out);
        };
        p.agentForMember = [] { return Future<std::optional<ExtractionAgent>>::ready(std::nullopt); };
        p.wantedRuns = [this] { return wanted; };
        p.saveRun = [this](ExtractionRunPtr r) {
            savedRuns.push_back(r);
            return Future<void>::ready();
        };
        p.writeChange = [this](AiRecordChange change) {
            written.push_back(change);
            return Future<void>::ready();
        };
        p.saveChange = [this](AiRecordChange change) {
            savedChanges.push_back(change);
            storeChange(change);
            return Future<void>::ready();
        };
        p.startSync = [this] { calls << QStringLiteral("sync"); };
        p.collections = [this] { return std::vector<collection::Collection>{c.collection()}; };
        p.readRecord = [this](QString uid) {
            const auto found = records.constFind(uid);
            return Future<std::optional<Record>>::ready(found != records.constEnd() ? std::optional<Record>(*found)
                                                                                    : std::nullopt);
        };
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
        p.onWorkspaceChanged = [](const std::string&, std::function<Future<void>()>) {};
        p.now = [] { return kNow; };
        return p;
    }

    //! The body's record writes land only when it succeeds, as a rolled-back
    //! transaction would leave them; the change writes are kept in `written` either way
    //! and land in `stored` only on success.
    Future<void> transaction(std::function<Future<void>()> body)
    {
        pendingRecords.clear();
        const std::size_t before = written.size();
        calls << QStringLiteral("transaction");
        Future<void> done = body();
        co_await done;
        if (failingTransactions != 0) {
            if (failingTransactions > 0)
                --failingTransactions;
            written.erase(written.begin() + std::ptrdiff_t(before), written.end());
            throw BackendError("disk full");
        }
        for (auto it = pendingRecords.constBegin(); it != pendingRecords.constEnd(); ++it)
            records.insert(it.key(), it.value());
        for (std::size_t i = before; i < written.size(); ++i)
            storeChange(written[i]);
    }

    void storeChange(const AiRecordChange& change)
    {
        for (AiRecordChange& held : stored)
            if (held.uid() == change.uid()) {
                held = change;
                return;
            }
        stored.push_back(change);
    }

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
        entry["value"] = proposed->toRemoteJson();
        make.record = std::make_shared<const Json>(Json{{"collection_record_field_values", Json::array({entry})},
                                                        {"chats", Json::array()}});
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

    QString textOf(const QString& record) const
    {
        const auto found = records.constFind(record);
        if (found == records.constEnd())
            return {};
        for (const auto& value : found->values())
            if (value->fieldUid() == QLatin1String("f-name"))
                return QString::fromStdString(value->toRemoteJson().dump());
        return {};
    }

    AiRecordChangeStatus statusOf(const QString& uid) const
    {
        for (const AiRecordChange& held : stored)
            if (held.uid() == uid)
                return held.status();
        return AiRecordChangeStatus::pending;
    }

    QHash<QString, Record> pendingRecords;
};

class ExtractionServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* uid : {"r1", "r2", "r3"})
            n.records.insert(QString::fromLatin1(uid), n.c.record(QString::fromLatin1(uid), {n.c.text(QString::fromLatin1(uid), "old")}));
    }
    void TearDown() override
    {
        if (ExtractionService::exists())
            ExtractionService::instance().reset();
        settle();
    }
    ExtractionService& service()
    {
        if (!ExtractionService::exists())
            await(ExtractionService::instance(n.ports()).initialize());
        return ExtractionService::instance();
    }
    ExtractionService::AcceptCounts accept(QStringList uids, bool automatic = false, bool skipStale = false)
    {
        await(service().reload());
        return await(service().acceptAll(std::move(uids), automatic, skipStale));
    }

    Neighbours n;
};

TEST_F(ExtractionServiceTest, TwoChangesOfOneRecordApplyOneAfterTheOtherAndARepeatedUidCountsOnce)
{
    n.stored = {n.change("c1", "r1", "first"), n.change("c2", "r1", "second"), n.change("c3", "r2", "other")};
    const auto counts = accept({"c1", "c2", "c3", "c1"});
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
    const Json staleBase = {{"f-name", {{"field", "f-name"}, {"string", "what it was when drafted"}}}};
    n.stored = {n.change("saved", "r1", "x", AiRecordChangeStatus::saved),
                n.change("rejected", "r1", "x", AiRecordChangeStatus::rejected),
                n.change("gone", "r9", "x"),
                n.change("stale", "r2", "x", AiRecordChangeStatus::pending, staleBase)};
    const auto counts = accept({"saved", "rejected", "gone", "stale"}, true);
    EXPECT_EQ(counts, (ExtractionService::AcceptCounts{3, 0, 1}));
    EXPECT_EQ(n.statusOf("saved"), AiRecordChangeStatus::saved);
    EXPECT_EQ(n.statusOf("rejected"), AiRecordChangeStatus::rejected);
    EXPECT_EQ(n.statusOf("stale"), AiRecordChangeStatus::pending);
    ASSERT_EQ(n.savedChanges.size(), 1u) << "only the change of a record that is gone is marked";
    EXPECT_EQ(n.savedChanges[0].error(), QString::fromLatin1(ExtractionService::kRecordGone));
    EXPECT_TRUE(n.calls.filter(QStringLiteral("transaction")).isEmpty());
    EXPECT_FALSE(n.calls.contains(QStringLiteral("recordsWritten"))) << "nothing saved: nobody told";
    EXPECT_FALSE(n.calls.contains(QStringLiteral("sync")));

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

TEST_F(ExtractionServiceTest, AFailingTransactionOverThreeIsRetriedOneByOne)
{
    LogCapture logs;
    n.stored = {n.change("c1", "r1", "a"), n.change("c2", "r2", "b"), n.change("c3", "r3", "c")};
    n.failingTransactions = 2; // the batch, then c1 alone
    const auto counts = accept({"c1", "c2", "c3"});
    EXPECT_EQ(counts, (ExtractionService::AcceptCounts{1, 2, 0}));
    EXPECT_EQ(n.calls.filter(QStringLiteral("transaction")).size(), 4);
    EXPECT_EQ(n.statusOf("c1"), AiRecordChangeStatus::failed);
    EXPECT_EQ(service().change("c1")->error(), QStringLiteral("disk full"));
    EXPECT_EQ(n.statusOf("c2"), AiRecordChangeStatus::saved);
    EXPECT_EQ(n.textOf("r1").indexOf("\"a\""), -1) << "the failed change's record is as it was";
    EXPECT_TRUE(logs.contains("ExtractionService: saving 3 changes failed: disk full"));
    EXPECT_TRUE(service().saving().isEmpty());
}

TEST_F(ExtractionServiceTest, AFailedTransactionAndAFailedReloadNeverLeaveAPendingChangeLookingSaved)
{
    n.stored = {n.change("c1", "r1", "a"), n.change("c2", "r2", "b")};
    await(service().reload());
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
    EXPECT_EQ(n.savedRuns.size(), 3u);
}

TEST_F(ExtractionServiceTest, AReloadTakesTheWantedRunsAndNoWorkspaceEmptiesTheState)
{
    n.stored = {n.change("c1", "r1", "a")};
    n.runs = {n.run("run-1", ExtractionRunStatus::done)};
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
    Completer<void> revision;
    service().queueRevision([&revision] { return revision.future(); });
    Future<ExtractionService::AcceptCounts> accepting = service().acceptAll({"c1"});
    settle();
    EXPECT_FALSE(accepting.isReady());
    EXPECT_TRUE(n.calls.filter(QStringLiteral("transaction")).isEmpty());
    revision.complete();
    EXPECT_EQ(await(accepting).saved, 1);
}

} // namespace extraction_service_test
} // namespace pellum::test
