/*
 * Drives auto-apply against in-memory ports and checks which changes it accepts, what it counts
 * and what it reports to analytics. A test puts changes into a map, describes a step's outcome,
 * and passes both with a run and a user to the code under test. The bulk-accept port writes its
 * outcome back into the same map and logs the uids it was given, so a test can compare the
 * returned counts, the accept calls and the final status of a change. Uids listed as stale must be
 * set before the step runs.
 */
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/scheduler/ExtractionAutoApply.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace extraction_auto_apply_test {

using namespace extraction;

// Both the creation time of the changes and the run's clock use this fixed instant, so they agree
// whenever the tests run.
const utils::Instant kNow{std::chrono::seconds(1'750'000'000)};

//! The neighbours of auto-apply over memory: held changes, local records, a bulk accept
//! that saves or leaves stale what its script says, and recording analytics.
class ExtractionAutoApplyTest : public ::testing::Test
{
protected:
    // With the default arguments this yields a change that qualifies for auto-apply once its
    // collection is in scope and its author is the signed-in user. Each test then spoils one
    // condition at a time.
    AiRecordChange change(const char* uid, const char* collection, const char* by,
                          AiRecordChangeStatus status = AiRecordChangeStatus::pending, const char* conversation = nullptr)
    {
        AiRecordChange::Make make;
        make.uid = QString::fromLatin1(uid);
        make.organisation = QStringLiteral("org-1");
        make.collection = QString::fromLatin1(collection);
        make.recordUid = QStringLiteral("r-") + QString::fromLatin1(uid);
        make.record = std::make_shared<const Json>(Json::object());
        make.status = status;
        make.createdBy = QString::fromLatin1(by);
        make.run = QStringLiteral("run-1");
        if (conversation)
            make.conversation = QString::fromLatin1(conversation);
        make.createdAt = kNow;
        return AiRecordChange(make);
    }

    ExtractionRunPtr run(Json scope) const
    {
        ExtractionRunMake make;
        make.organisation = QStringLiteral("org-1");
        make.uid = QStringLiteral("run-1");
        make.status = ExtractionRunStatus::running;
        make.scope = std::move(scope);
        return std::make_shared<ExtractionRun>(make, [] { return kNow; });
    }

    // The lambdas capture the fixture, not copies of its data, so what a test holds or marks stale
    // after this call is still seen. Futures come back already completed.
    ExtractionAutoApply::Ports ports()
    {
        ExtractionAutoApply::Ports p;
        p.change = [this](const QString& uid) { return held.count(uid) ? std::optional(held.at(uid)) : std::nullopt; };
        // The whole list is logged before any uid is handled, so one entry in the log stands for
        // one bulk call, whatever became of its uids.
        p.acceptAutomatically = [this](QStringList uids) {
            accepted.push_back(uids);
            ExtractionService::AcceptCounts counts;
            for (const QString& uid : uids) {
                // A stale uid is counted but its held entry is left untouched, which is why it can
                // still be found pending afterwards.
                if (stale.contains(uid)) {
                    ++counts.stale;
                    continue;
                }
                // at() throws for a uid that isn't held, so this port relies on auto-apply having
                // dropped unknown uids first.
                AiRecordChange::Make make = held.at(uid).data();
                make.status = AiRecordChangeStatus::saved;
                held.insert_or_assign(uid, AiRecordChange(make));
                ++counts.saved;
            }
            return Future<ExtractionService::AcceptCounts>::ready(counts);
        };
        // The uid "gone" plays a record that no longer exists; other uids get a record from the
        // collection helper.
        p.readRecord = [this](QString uid) {
            return Future<std::optional<collection::Record>>::ready(
                uid == QLatin1String("gone") ? std::nullopt : std::optional(c.record(uid, {})));
        };
        p.runs = [](const QString&) { return std::optional<collection::AnalyticsRun>(collection::AnalyticsRun{}); };
        // The explicit return type matters: without it the lambda would deduce a value and events
        // would land in a copy the test never reads.
        p.collectionAnalytics = [this]() -> collection::CollectionAnalytics& { return collections; };
        return p;
    }

    void hold(std::initializer_list<AiRecordChange> changes)
    {
        for (const AiRecordChange& c : changes)
            held.insert_or_assign(c.uid(), c);
    }

    CommitCollection c;
    std::map<QString, AiRecordChange> held;
    QSet<QString> stale;
    std::vector<QStringList> accepted;
    collection::RecordingCollectionAnalytics collections;
    const Json scope = Json{{"auto_accept_collections", Json::array({"leads"})}};
};

TEST_F(ExtractionAutoApplyTest, OnlyTheUsersOwnPendingChangesOutsideConversationsInTheScopeAreApplied)
{
    hold({change("mine", "leads", "u1"), change("twice", "leads", "u1"), change("other-member", "leads", "u2"),
          change("in-chat", "leads", "u1", AiRecordChangeStatus::pending, "room-1"),
          change("saved", "leads", "u1", AiRecordChangeStatus::saved), change("elsewhere", "deals", "u1")});
    // Of the eight entries two survive: "other-member" has another author, "in-chat" a
    // conversation, "saved" the wrong status, "elsewhere" a collection out of scope, "unknown" no
    // held change, and the second "twice" is a duplicate. The order of first appearance is kept.
    const QStringList uids{"mine", "twice", "other-member", "in-chat", "saved", "elsewhere", "twice", "unknown"};
    const auto lookup = ports().change;
    EXPECT_EQ(ExtractionAutoApply::changesToApply(uids, lookup, {QStringLiteral("leads")}, QStringLiteral("u1")),
              (QStringList{QStringLiteral("mine"), QStringLiteral("twice")}));
    // An empty scope means no collection is auto-accepted, not that all are.
    EXPECT_TRUE(ExtractionAutoApply::changesToApply(uids, lookup, {}, QStringLiteral("u1")).isEmpty());
    EXPECT_TRUE(ExtractionAutoApply::changesToApply(uids, lookup, {QStringLiteral("leads")}, std::nullopt).isEmpty());
}

TEST_F(ExtractionAutoApplyTest, TheScopeIsWhatTheRunWasPlannedWith)
{
    EXPECT_EQ(ExtractionAutoApply::scopeCollections(*run(Json{{"auto_accept_collections", Json::array({"a", "b"})}})),
              (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(ExtractionAutoApply::scopeCollections(*run(Json::object())).isEmpty());
}

TEST_F(ExtractionAutoApplyTest, AStepAcceptsItsChangesCountsThemAndReportsOnlyTheSavedOnes)
{
    hold({change("c1", "leads", "u1"), change("c2", "leads", "u1"), change("c3", "leads", "u2")});
    stale = {QStringLiteral("c2")};
    ExtractionRunResult step;
    step.autoAccepted = {QStringLiteral("new-1"), QStringLiteral("gone")};
    // c1 can be saved, c2 is stale, c3 belongs to u2 and the repeated c1 must not be accepted
    // twice, so the bulk call gets c1 and c2.
    step.changes = {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c1")};
    const ExtractionAutoStep counts = await(ExtractionAutoApply::onStep(step, QStringLiteral("u1"), run(scope), ports()));
    // The 2 counts both auto-accepted uids, including "gone", while analytics below reports 1 for
    // them because it needs the record itself. The next two numbers are the one saved and the one
    // stale change.
    EXPECT_EQ(counts, (ExtractionAutoStep{2, 1, 1, 0}));
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0], (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_EQ(held.at(QStringLiteral("c2")).status(), AiRecordChangeStatus::pending) << "a stale change waits for review";
    const auto reviewed = collections.propertiesOf("record_draft_reviewed");
    ASSERT_EQ(reviewed.size(), 2u) << "the records, then the changes";
    for (const auto& event : reviewed) {
        EXPECT_EQ(event.value("decision"), "accepted");
        EXPECT_EQ(event.value("method"), "auto");
    }
    EXPECT_EQ(reviewed[0].value("kind"), "create");
    EXPECT_EQ(reviewed[0].value("draft_count"), 1) << "records not found are skipped";
    EXPECT_EQ(reviewed[1].value("kind"), "update");
    EXPECT_EQ(reviewed[1].value("draft_count"), 1) << "only c1 ended saved";
}

TEST_F(ExtractionAutoApplyTest, NobodySignedInAppliesNothingButStillReportsTheStepsRecords)
{
    hold({change("c1", "leads", "u1")});
    ExtractionRunResult step;
    step.autoAccepted = {QStringLiteral("new-1")};
    // c1 would qualify for u1, so the lack of a signed-in user is the one thing that keeps it from
    // being accepted.
    step.changes = {QStringLiteral("c1")};
    const ExtractionAutoStep counts = await(ExtractionAutoApply::onStep(step, std::nullopt, run(scope), ports()));
    EXPECT_EQ(counts, (ExtractionAutoStep{1, 0, 0, 0}));
    EXPECT_TRUE(accepted.empty());
    const auto reviewed = collections.propertiesOf("record_draft_reviewed");
    ASSERT_EQ(reviewed.size(), 1u) << "the step's record, and no change";
    EXPECT_EQ(reviewed[0].value("kind"), "create");
}

} // namespace extraction_auto_apply_test
} // namespace pellum::test
