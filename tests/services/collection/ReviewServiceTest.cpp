#include "tests/support/AnalyticsChecks.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/lifecycle/RetiringSlot.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/review/ReviewService.h"
#include "tests/services/collection/PushFixture.h"
#include "tests/services/collection/ServiceFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <chrono>

namespace pellum::test {
namespace review_service_test {

using namespace collection;
using namespace std::chrono_literals;
using extraction::AiRecordChange;
using extraction::AiRecordChangeStatus;
using review::ReviewService;
using review::ReviewWaiting;

//! The extraction service as the review sees it: change rows in an observable list, and
//! the accepts, declines and undos it was asked for, each taking effect on the rows.
class FakeExtraction : public review::ReviewExtraction
{
public:
    Future<void> initialize() override { return Future<void>::ready(); }
    std::vector<AiRecordChange> changeRows() const override { return rows; }
    int listenChangeRows(std::function<void()> callback) override
    {
        m_listeners.emplace(++m_lastId, std::move(callback));
        return m_lastId;
    }
    void unlistenChangeRows(int id) override { m_listeners.erase(id); }
    Future<void> acceptAll(QStringList uids, bool skipStale) override
    {
        accepted << uids;
        for (const QString& uid : uids)
            if (!(skipStale && stale.contains(uid)) && !unsaveable.contains(uid))
                setStatus(uid, AiRecordChangeStatus::saved);
        return Future<void>::ready();
    }
    Future<QSet<QString>> declineChanges(QStringList uids) override
    {
        for (const QString& uid : uids)
            setStatus(uid, AiRecordChangeStatus::rejected);
        return Future<QSet<QString>>::ready(QSet<QString>(uids.begin(), uids.end()));
    }
    QStringList runsOfRoom(const QString& conversation) const override { return roomRuns.value(conversation); }
    extraction::ExtractionRunPtr run(const QString& id) const override { return runs.value(id); }
    void reloadIfRunning() override { ++reloads; }
    Future<QSet<QString>> undoDeclineChanges(QStringList uids) override
    {
        for (const QString& uid : uids)
            setStatus(uid, AiRecordChangeStatus::pending);
        return Future<QSet<QString>>::ready(QSet<QString>(uids.begin(), uids.end()));
    }
    //! Replaces the rows and tells the listeners.
    void replace(std::vector<AiRecordChange> next)
    {
        rows = std::move(next);
        const auto listeners = m_listeners;
        for (const auto& [id, callback] : listeners)
            callback();
    }

    std::vector<AiRecordChange> rows;
    QStringList accepted;
    QSet<QString> stale;
    QSet<QString> unsaveable;
    QHash<QString, QStringList> roomRuns;
    QHash<QString, extraction::ExtractionRunPtr> runs;
    int reloads = 0;

private:
    void setStatus(const QString& uid, AiRecordChangeStatus status)
    {
        std::vector<AiRecordChange> next;
        for (const AiRecordChange& row : rows) {
            if (row.uid() != uid) {
                next.push_back(row);
                continue;
            }
            AiRecordChange::Make make = row.data();
            make.status = status;
            next.emplace_back(make);
        }
        replace(std::move(next));
    }

    std::map<int, std::function<void()>> m_listeners;
    int m_lastId = 0;
};

//! The push fixture (collection p1 on the backend and here) with the collection service
//! in front of the repository and the review service over a fake extraction service, on
//! the fake clock.
class ReviewServiceTest : public RecordPushTest
{
protected:
    void SetUp() override
    {
        RecordPushTest::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        objects().repository().reset();
        useService(testServicePorts(m_registered), testServiceCollaborators(m_collaborators, m_knownOrganisations, objects()));
        await(objects().service().initialize());
        // The start-up's own sync, left running by a start over stored collections.
        ASSERT_TRUE(spinUntil([this] { return !sync().syncTurnLock().isBusy(); }));
        await(review().initialize());
        m_counted = m_waiting.unreviewedCounts.listen([this](const QHash<QString, int>&) { ++m_countChanges; });
    }
    void TearDown() override
    {
        m_waiting.unreviewedCounts.unlisten(m_counted);
        if (m_reviews.exists())
            m_reviews.get().reset();
        awaitSyncsEnded();
        if (objects().hasService())
            objects().service().reset();
        RecordPushTest::TearDown();
    }
    void adjustCollaborators(CollectionRepository::Collaborators& collaborators) override
    {
        RecordPushTest::adjustCollaborators(collaborators);
        m_collaborators = collaborators;
    }
    ReviewService& review() { return m_reviews.get(); }
    CollectionService& service() { return objects().service(); }
    QHash<QString, int> counts() { return m_waiting.unreviewedCounts.value(); }
    //! Lets the debounce pass and the load it starts finish.
    void debounce()
    {
        m_clock.advance(ReviewService::kDebounce);
        ASSERT_TRUE(spinUntil([this] { return !review().loading(); }));
    }
    std::optional<std::string> backendReviewed(const QString& uid)
    {
        return m_server->scalar("SELECT reviewed FROM collection_records WHERE uid = '" + uid.toStdString()
                                + "' AND deleted_on IS NULL");
    }
    AiRecordChange change(const QString& uid, const QString& record, utils::Instant at,
                          AiRecordChangeStatus status = AiRecordChangeStatus::pending,
                          std::optional<QString> by = std::nullopt, std::optional<QString> organisation = std::nullopt,
                          std::optional<QString> run = std::nullopt, std::optional<QString> conversation = std::nullopt)
    {
        AiRecordChange::Make make;
        make.run = std::move(run);
        make.conversation = std::move(conversation);
        make.uid = uid;
        make.organisation = organisation.value_or(m_org);
        make.collection = "p1";
        make.recordUid = record;
        make.status = status;
        make.createdBy = by.value_or(QString::fromStdString(m_userId));
        make.createdAt = at;
        return AiRecordChange(make);
    }

    async::FakeClock m_clock;
    std::shared_ptr<FakeExtraction> m_extraction = std::make_shared<FakeExtraction>();
    std::shared_ptr<RecordingCollectionAnalytics> m_analytics = std::make_shared<RecordingCollectionAnalytics>();
    //! What the review services publish, as the program holds it beside them.
    ReviewWaiting m_waiting;
    //! The review service over the fake extraction, as the program holds it.
    lifecycle::RetiringSlot<ReviewService> m_reviews{[this] {
        return std::make_unique<ReviewService>(
            ReviewService::Dependencies{m_extraction, m_reviews.retirement(), &objects(), m_analytics, &m_waiting});
    }};
    CollectionRepository::Collaborators m_collaborators;
    ServiceRegistrations m_registered;
    int m_counted = 0;
    int m_countChanges = 0;
};

TEST_F(ReviewServiceTest, ThreeDraftsOfAnotherSignInAreCountedAcceptedDeclinedAfterTheHoldAndAnUndoneOneNeverSent)
{
    for (const char* uid : {"d1", "d2", "d3"})
        draftRemotely(uid, QStringLiteral("text"));
    EXPECT_TRUE(await(service().sync()));
    debounce();
    EXPECT_EQ(counts(), (QHash<QString, int>{{"p1", 3}}));
    EXPECT_EQ(m_countChanges, 1) << "one burst, one notification";
    ASSERT_TRUE(m_waiting.oldestUnreviewedAt.value().has_value());

    const review::ReviewAccept accepted = await(review().accept({}, "button", {}, {"d1"}, false));
    EXPECT_EQ(accepted.accepted, QSet<QString>{"d1"}) << accepted.toString().toStdString();
    EXPECT_EQ(backendReviewed("d1"), "1");
    EXPECT_EQ(counts(), (QHash<QString, int>{{"p1", 2}}));

    const review::ReviewDecline declined = await(review().decline({}, "button", {}, {"d2"}));
    EXPECT_EQ(declined.count(), 1);
    EXPECT_TRUE(m_waiting.declining.value().contains("d2")) << "hidden at once";
    EXPECT_EQ(counts(), (QHash<QString, int>{{"p1", 1}}));

    const review::ReviewDecline third = await(review().decline({}, "button", {}, {"d3"}));
    m_clock.advance(3s);
    EXPECT_TRUE(await(third.undo()));
    EXPECT_EQ(counts(), (QHash<QString, int>{{"p1", 1}}));
    EXPECT_FALSE(m_waiting.declining.value().contains("d3"));

    m_clock.advance(CollectionRepository::kDeclineHold);
    await(service().sync());
    EXPECT_FALSE(backendReviewed("d2").has_value()) << "deleted after the hold";
    EXPECT_EQ(backendReviewed("d3"), "0") << "the undone decline never went";
    QStringList rejected;
    for (const auto& request : m_server->requests("/rest/v1/rpc/v1_records_reject"))
        rejected << QString::fromStdString(request.body);
    EXPECT_EQ(rejected.size(), 1);
    EXPECT_TRUE(rejected.join("").contains("d2"));
    EXPECT_FALSE(rejected.join("").contains("d3"));
}

TEST_F(ReviewServiceTest, ABurstOfChangesWithin150MsLoadsOnceAndAnUnchangedLoadNotifiesNobody)
{
    draftRemotely("d1");
    await(service().sync());
    debounce();
    const int before = m_countChanges;
    for (int i = 0; i < 5; ++i) {
        await(service().callListeners());
        m_clock.advance(100ms);
    }
    settle();
    EXPECT_EQ(m_countChanges, before) << "the timer restarts with each change";
    debounce();
    EXPECT_EQ(m_countChanges, before) << "same counts: not replaced";

    draftRemotely("d2");
    await(service().sync());
    m_clock.advance(100ms);
    settle();
    EXPECT_EQ(counts().value("p1"), 1) << "before 150 ms";
    debounce();
    EXPECT_EQ(counts().value("p1"), 2);
    EXPECT_EQ(m_countChanges, before + 1);
}

TEST_F(ReviewServiceTest, AnAcceptTheBackendDoesNotAnswerWithin4sIsQueuedAndAlreadyLeftOutOfTheCounts)
{
    draftRemotely("d1");
    await(service().sync());
    debounce();
    m_server->holdAnswers("v1_records_accept");
    Future<review::ReviewAccept> accepting = review().accept({}, "button", {}, {"d1"}, false);
    ASSERT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_accept") > 0; }));
    EXPECT_FALSE(accepting.isReady());
    m_clock.advance(ReviewService::kAcceptWait);
    const review::ReviewAccept accepted = await(accepting);
    EXPECT_EQ(accepted.queued, QSet<QString>{"d1"}) << accepted.toString().toStdString();
    EXPECT_TRUE(counts().isEmpty());
    m_server->releaseAnswers("v1_records_accept");
    ASSERT_TRUE(spinUntil([&] { return backendReviewed("d1") == "1"; }));
}

TEST_F(ReviewServiceTest, RecordsAreSortedByWhatCanStillBeDoneWithThem)
{
    draftRemotely("mine");
    draftRemotely("deleted");
    await(service().sync());
    await(service().saveRecord(newRecord("reviewed", {{"p1-a", "x"}})));
    draftRemotely("own");
    draftRemotely("declining");
    await(service().sync());
    query("UPDATE collection_records SET deleted_on = created_at WHERE uid = 'deleted'");
    await(service().declineRecords({"declining"}));
    const QString other = QStringLiteral("00000000-0000-0000-0000-00000000beef");
    query("UPDATE collection_records SET created_by = ? WHERE uid = 'mine'", {database::Value(other)});

    const review::ReviewAccept out =
        await(review().accept({}, "bulk", {}, {"own", "reviewed", "mine", "deleted", "declining", "missing"}, false));
    EXPECT_EQ(out.accepted, (QSet<QString>{"own", "reviewed"})) << out.toString().toStdString();
    EXPECT_EQ(out.gone, (QSet<QString>{"mine", "deleted", "declining", "missing"}));
    EXPECT_TRUE(out.queued.isEmpty());

    const review::ReviewDecline none = await(review().decline({}, "bulk", {}, {"reviewed", "mine", "own"}));
    EXPECT_EQ(none.count(), 0) << "another's, reviewed and just accepted records decline nothing";
}

TEST_F(ReviewServiceTest, ChangesAreSortedAndCountedOncePerRecordTheNewestKept)
{
    await(service().saveRecord(newRecord("r1", {{"p1-a", "x"}})));
    await(service().saveRecord(newRecord("r2", {{"p1-a", "y"}})));
    draftRemotely("draft");
    await(service().sync());
    const utils::Instant t0{std::chrono::seconds(1'700'000'000)};
    m_extraction->replace({
        change("c-old", "r1", t0),
        change("c-new", "r1", t0 + 1s),
        change("c-failed", "r2", t0 + 2s, AiRecordChangeStatus::failed),
        change("c-saved", "r2", t0, AiRecordChangeStatus::saved),
        change("c-rejected", "r2", t0, AiRecordChangeStatus::rejected),
        change("c-draft", "draft", t0),
        change("c-other", "r1", t0 + 5s, AiRecordChangeStatus::pending, QStringLiteral("someone")),
        change("c-elsewhere", "r1", t0 + 5s, AiRecordChangeStatus::pending, std::nullopt, QStringLiteral("org-2")),
    });
    debounce();
    const auto pending = m_waiting.pendingChanges.value();
    ASSERT_EQ(pending.size(), 2);
    ASSERT_TRUE(pending.contains("r1") && pending.contains("r2"));
    EXPECT_EQ(pending.find("r1")->uid(), "c-new");
    EXPECT_EQ(pending.find("r2")->uid(), "c-failed");
    EXPECT_EQ(counts(), (QHash<QString, int>{{"p1", 3}})) << "the draft and one change on each of r1, r2";
    EXPECT_TRUE(m_waiting.declining.value().contains("c-rejected"));
    EXPECT_EQ(m_waiting.oldestUnreviewedAt.value(), std::optional<utils::Instant>(t0 + 1s))
        << "the oldest kept change, older than the draft; the replaced c-old plays no part";

    m_extraction->stale.insert("c-old");
    m_extraction->unsaveable.insert("c-failed");
    const review::ReviewAccept out =
        await(review().accept({"c-saved", "c-draft", "c-other", "nothing", "c-old", "c-new", "c-failed"}, "bulk", {}, {}, true));
    EXPECT_EQ(out.accepted, (QSet<QString>{"c-saved", "c-new"})) << out.toString().toStdString();
    EXPECT_EQ(out.gone, (QSet<QString>{"c-draft", "c-other", "nothing"}));
    EXPECT_EQ(out.stale, QSet<QString>{"c-old"});
    EXPECT_EQ(out.failed, QSet<QString>{"c-failed"});
    EXPECT_EQ(m_extraction->accepted.size(), 3) << "a saved change is not sent again";
}

TEST_F(ReviewServiceTest, AResetClearsThePublishedValuesAndALoadStillRunningPublishesNothing)
{
    draftRemotely("d1");
    await(service().sync());
    debounce();
    ASSERT_FALSE(counts().isEmpty());
    draftRemotely("d2");
    await(service().sync());
    Future<void> running = review().refresh();
    review().reset();
    await(running);
    EXPECT_TRUE(counts().isEmpty());
    EXPECT_TRUE(m_waiting.pendingChanges.value().isEmpty());
    EXPECT_FALSE(m_waiting.oldestUnreviewedAt.value().has_value());
}

TEST_F(ReviewServiceTest, ReadsByRunConversationAndCollectionGiveTheUsersOwnItems)
{
    draftRemotely("d1", std::nullopt, QStringLiteral("run-1"));
    draftRemotely("d2", std::nullopt, QStringLiteral("run-2"));
    draftRemotely("d3");
    await(service().sync());
    const utils::Instant t0{std::chrono::seconds(1'700'000'000)};
    await(service().saveRecord(newRecord("r1", {{"p1-a", "x"}})));
    m_extraction->replace({change("c1", "r1", t0), change("c2", "r1", t0, AiRecordChangeStatus::saved, QStringLiteral("someone"))});
    debounce();

    const auto run = await(review().unreviewedForRun("run-1"));
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(run.front().uid(), "d1");
    m_extraction->roomRuns.insert("!room", {"run-2", "run-1"});
    QStringList uids;
    for (const Record& record : await(review().unreviewedForConversation("!room")))
        uids << record.uid();
    uids.sort();
    EXPECT_EQ(uids, (QStringList{"d1", "d2"}));
    EXPECT_TRUE(await(review().reviewedForConversation("!room")).empty());

    const ReviewService::Waiting waiting = await(review().unreviewedIn("p1"));
    EXPECT_EQ(waiting.records, (QSet<QString>{"d1", "d2", "d3"}));
    EXPECT_EQ(waiting.changes, QSet<QString>{"c1"});
    EXPECT_TRUE(review().changeByUid("c1").has_value());
    EXPECT_FALSE(review().changeByUid("c2").has_value()) << "another user's";
}

TEST_F(ReviewServiceTest, WhatARunMadeIsTheUsersOwnChangesOfItOldestFirstAndItsRecordsTheUserSees)
{
    draftRemotely("d1", std::nullopt, QStringLiteral("run-1"));
    draftRemotely("d2", std::nullopt, QStringLiteral("run-2"));
    await(service().sync());
    await(service().saveRecord(newRecord("r1", {{"p1-a", "x"}})));
    const utils::Instant t0{std::chrono::seconds(1'700'000'000)};
    const auto made = [&](const char* uid, utils::Instant at, const char* run, std::optional<QString> by = std::nullopt) {
        return change(QString::fromLatin1(uid), QStringLiteral("r1"), at, AiRecordChangeStatus::pending, std::move(by),
                      std::nullopt, QString::fromLatin1(run));
    };
    m_extraction->replace({made("c-late", t0 + 5s, "run-1"), made("c-early", t0, "run-1"),
                           made("c-someone", t0 + 1s, "run-1", QStringLiteral("someone")), made("c-other-run", t0, "run-2")});
    debounce();

    const auto [changes, records] = await(review().recordsForRun("run-1"));
    QStringList uids;
    for (const AiRecordChange& c : changes)
        uids << c.uid();
    EXPECT_EQ(uids, (QStringList{"c-early", "c-late"})) << "another user's change and another run's are left out";
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().uid(), "d1");
    const auto [none, nothing] = await(review().recordsForRun("run-9"));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(nothing.empty());
}

TEST_F(ReviewServiceTest, PendingChangesOfAConversationAreItsOwnAndThoseOfTheRunsOfItsRoomNewestFirst)
{
    await(service().saveRecord(newRecord("r1", {{"p1-a", "x"}})));
    await(service().saveRecord(newRecord("r2", {{"p1-a", "y"}})));
    await(service().saveRecord(newRecord("r3", {{"p1-a", "z"}})));
    await(service().saveRecord(newRecord("r4", {{"p1-a", "w"}})));
    const utils::Instant t0{std::chrono::seconds(1'700'000'000)};
    const auto made = [&](const char* uid, const char* record, utils::Instant at, std::optional<QString> run,
                          std::optional<QString> conversation) {
        return change(QString::fromLatin1(uid), QString::fromLatin1(record), at, AiRecordChangeStatus::pending,
                      std::nullopt, std::nullopt, std::move(run), std::move(conversation));
    };
    m_extraction->replace({
        made("c-asked", "r1", t0, std::nullopt, QStringLiteral("conv-1")),
        made("c-run", "r2", t0 + 2s, QStringLiteral("run-1"), std::nullopt),
        made("c-other-run", "r3", t0 + 3s, QStringLiteral("run-9"), std::nullopt),
        made("c-other-conversation", "r4", t0 + 4s, std::nullopt, QStringLiteral("conv-2")),
    });
    m_extraction->roomRuns.insert("conv-1", {"run-1"});
    debounce();

    QStringList uids;
    for (const AiRecordChange& change : await(review().pendingChangesForConversation("conv-1")))
        uids << change.uid();
    EXPECT_EQ(uids, (QStringList{"c-run", "c-asked"}));
    EXPECT_TRUE(await(review().pendingChangesForConversation("conv-3")).empty());
}

extraction::ExtractionRunPtr knownRun(const QString& uid, std::optional<QString> assistantRoom = std::nullopt)
{
    extraction::ExtractionRunMake make;
    make.organisation = QStringLiteral("org");
    make.uid = uid;
    make.dorvikRoomId = std::move(assistantRoom);
    return std::make_shared<extraction::ExtractionRun>(make, [] { return utils::nowInstant(); });
}

TEST_F(ReviewServiceTest, RunsTheExtractionServiceDoesNotKnowAreAskedForOnce)
{
    m_extraction->runs.insert("run-1", knownRun("run-1"));
    draftRemotely("d1", std::nullopt, QStringLiteral("run-1"));
    draftRemotely("d2", std::nullopt, QStringLiteral("run-2"));
    await(service().sync());
    debounce();
    EXPECT_EQ(review().runs(), (QSet<QString>{"run-1", "run-2"}));
    EXPECT_EQ(m_extraction->reloads, 1) << "run-2 is not known";
    await(review().refresh());
    EXPECT_EQ(m_extraction->reloads, 1) << "asked once for the life of the service";

    review().ensureRun("run-1");
    EXPECT_EQ(m_extraction->reloads, 1) << "a known run needs nothing";
    review().ensureRun("run-3");
    EXPECT_EQ(m_extraction->reloads, 2);
    EXPECT_TRUE(review().runs().contains("run-3"));
    review().ensureRun("run-3");
    await(review().refresh());
    EXPECT_EQ(m_extraction->reloads, 2);
    EXPECT_TRUE(review().runs().contains("run-3")) << "a wanted run stays after a load";
}

TEST_F(ReviewServiceTest, DecidedDraftsAreReportedOncePerSessionAndSource)
{
    const auto& analytics = m_analytics;
    m_extraction->runs.insert("run-a", knownRun("run-a", QStringLiteral("!assistant")));
    draftRemotely("d1", std::nullopt, QStringLiteral("run-a"));
    draftRemotely("d2", std::nullopt, QStringLiteral("run-a"));
    draftRemotely("d3", std::nullopt, QStringLiteral("run-gone"));
    draftRemotely("d4");
    await(service().sync());
    await(service().saveRecord(newRecord("r1", {{"p1-a", "x"}})));
    AiRecordChange::Make make = change("c1", "r1", utils::nowInstant() - 5h).data();
    make.run = QStringLiteral("run-a");
    m_extraction->replace({AiRecordChange(make)});
    debounce();

    const review::ReviewAccept out =
        await(review().accept({}, "bulk", {{QStringLiteral("surface"), QStringLiteral("drafts")}}, {"d1", "d2", "d3"}, true));
    ASSERT_EQ(out.accepted, (QSet<QString>{"d1", "d2", "d3"})) << out.toString().toStdString();
    auto accepted = analytics->propertiesOf("record_draft_reviewed");
    ASSERT_EQ(accepted.size(), 2u) << "run-a's two drafts in one group, run-gone's in another";
    // Groups come in the order the records are read.
    if (accepted[0].value("source") != "ask_ai_extraction")
        std::swap(accepted[0], accepted[1]);
    EXPECT_EQ(accepted[0].value("source"), "ask_ai_extraction");
    EXPECT_EQ(accepted[0].value("$ai_session_id"), "!assistant");
    EXPECT_EQ(accepted[0].value("extraction_run_id"), "run-a");
    EXPECT_EQ(accepted[0].value("collection_id"), "p1");
    EXPECT_EQ(accepted[0].value("kind"), "create");
    EXPECT_EQ(accepted[0].value("draft_count"), 2);
    EXPECT_EQ(accepted[0].value("decision"), "accepted");
    EXPECT_EQ(accepted[0].value("method"), "bulk");
    EXPECT_EQ(accepted[0].value("surface"), "drafts");
    EXPECT_EQ(accepted[0].value("left_stale_count"), 0);
    EXPECT_EQ(accepted[0].value("failed_count"), 0);
    EXPECT_TRUE(test::setOnceTime(accepted[0], "first_draft_accepted_at")) << "an object with the time";
    EXPECT_EQ(accepted[1].value("source"), "unknown");
    EXPECT_EQ(accepted[1].value("$ai_session_id"), "run-gone");
    EXPECT_EQ(analytics->propertiesOf("record_first_saved").size(), 1u);

    analytics->clear();
    await(review().accept({}, "bulk", {}, {"d1"}, true));
    EXPECT_TRUE(analytics->propertiesOf("record_draft_reviewed").empty()) << "already accepted: no item";

    const review::ReviewDecline declined = await(review().decline({"c1"}, "swipe", {}, {"d4"}));
    ASSERT_EQ(declined.count(), 2);
    const auto groups = analytics->propertiesOf("record_draft_reviewed");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].value("source"), "manual");
    EXPECT_FALSE(groups[0].contains("extraction_run_id"));
    EXPECT_EQ(groups[1].value("kind"), "update");
    EXPECT_EQ(groups[1].value("decision"), "declined");
    EXPECT_EQ(groups[1].value("draft_age_h"), 5);
    EXPECT_FALSE(groups[1].contains("$set_once"));
}

//! The collection service over the push fixture's collection with its files field.
using CollectionServiceFilesTest = ReviewServiceTest;

TEST_F(CollectionServiceFilesTest, TrimmingANarrowedFileFieldSavesOnlyTheRecordsThatNoLongerFit)
{
    await(service().saveRecord(newRecord("t1", {}, {"a.png", "b.png", "c.png"})));
    await(service().saveRecord(newRecord("t2", {}, {"only.png"})));
    ASSERT_TRUE(spinUntil([this] { return !sync().syncTurnLock().isBusy(); }));
    const int t2Rev = stored("t2").data().localRev;
    const auto field = std::dynamic_pointer_cast<const FileSchemaField>(service().findField("p1-files"));
    ASSERT_TRUE(field);
    const auto single = field->copyWith({}, std::nullopt, false);

    await(service().trimFiles(single, {"t1", "t2", "missing"}));
    const Record t1 = stored("t1");
    const FileValue* value = nullptr;
    for (const FieldValuePtr& v : t1.values())
        if (v->fieldUid() == "p1-files")
            value = dynamic_cast<const FileValue*>(v.get());
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->files().size(), 1u);
    EXPECT_EQ(value->pendingRemoval().size(), 2u) << "the others are removed from storage with the next push";
    EXPECT_EQ(stored("t2").data().localRev, t2Rev) << "a record that fits is not saved";
}

TEST(ReviewRefTest, DedupeKeepsTheLastOfEachRecordInTheOrderOfLastAppearance)
{
    const review::ReviewRef a{"a", "c", std::nullopt};
    const review::ReviewRef b{"b", "c", std::nullopt};
    const review::ReviewRef a2{"a", "c", QStringLiteral("x")};
    EXPECT_EQ(review::ReviewRef::dedupe({a, b, a2}), (std::vector<review::ReviewRef>{b, a2}));
    const review::ReviewRef c{"c", "d", std::nullopt};
    const review::ReviewRef b2{"b", "d", QStringLiteral("y")};
    EXPECT_EQ(review::ReviewRef::dedupe({a, b, c, a2, b2, c}), (std::vector<review::ReviewRef>{a2, b2, c}));
    EXPECT_TRUE(review::ReviewRef::dedupe({}).empty());
    EXPECT_EQ(a2.toString(), "ReviewRef(a in c, change x)");
    EXPECT_EQ(b.toString(), "ReviewRef(b in c)");
}

TEST(ReviewServiceDependencies, AnUnsetRequiredDependencyFailsAtConstructionNamingIt)
{
    const auto extraction = std::make_shared<FakeExtraction>();
    const std::function<void(const ReviewService*)> retire = [](const ReviewService*) {};
    const auto analytics = std::make_shared<RecordingCollectionAnalytics>();
    ReviewWaiting waiting;
    // Never asked for an object: the review reads the collections only once it starts.
    collection::CollectionObjects collections({.local = [] { return collection::LocalCollectionRepository::Dependencies{}; },
                                               .repository = [] { return CollectionRepository::Dependencies{}; },
                                               .service = [] { return CollectionService::Ports{}; }});
    const std::vector<std::pair<ReviewService::Dependencies, std::string>> cases = {
        {{nullptr, retire, &collections, analytics, &waiting}, "extraction"},
        {{extraction, nullptr, &collections, analytics, &waiting}, "retire"},
        {{extraction, retire, nullptr, analytics, &waiting}, "collections"},
        {{extraction, retire, &collections, nullptr, &waiting}, "analytics"},
        {{extraction, retire, &collections, analytics, nullptr}, "waiting"},
        {{nullptr, nullptr, nullptr, nullptr, nullptr}, "extraction, retire, collections, analytics, waiting"},
    };
    for (const auto& [dependencies, unset] : cases) {
        try {
            ReviewService review(dependencies);
            ADD_FAILURE() << "built without " << unset;
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), "ReviewService: required ports unset: " + unset);
        }
    }
    EXPECT_NO_THROW(ReviewService review({extraction, retire, &collections, analytics, &waiting}));
}

} // namespace review_service_test
} // namespace pellum::test
