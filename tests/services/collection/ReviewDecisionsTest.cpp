// Review decisions: the guarded marks of the records table and its review queries, and
// the sending against the backend stand-in: the decline hold on the fake clock, undo,
// forced flushes, decisions in flight, every outcome and how it settles the row.

#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "tests/services/collection/PushFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QCoreApplication>

namespace pellum::test {
namespace {

using namespace collection;
using nlohmann::json;
using namespace std::chrono_literals;

class ReviewDecisionsTest : public RecordPushTest
{
protected:
    //! A draft of p1 pushed from the other device (the same user), pulled here.
    void draftsRemotely(const QStringList& uids)
    {
        for (const QString& uid : uids)
            draftRemotely(uid, QStringLiteral("drafted"), QStringLiteral("run-1"));
        // One pull after the loop fetches all the drafts together.
        await(sync().pullRecords(false));
    }
    //! The p_uids of every call of \a procedure so far.
    std::vector<QStringList> calls(const std::string& procedure)
    {
        // There is one inner list per request, so the size counts the calls and the content shows
        // which uids were sent together. The list covers the whole test, not just the latest step.
        std::vector<QStringList> out;
        for (const auto& request : m_server->requests("/rest/v1/rpc/" + procedure)) {
            QStringList uids;
            const json body = json::parse(request.body);
            for (const json& uid : body["p_uids"])
                uids.push_back(QString::fromStdString(uid.get<std::string>()));
            out.push_back(uids);
        }
        return out;
    }
    // Empty means that no decision is waiting; otherwise the text is "accept" or "reject".
    std::optional<QString> pending(const QString& uid) { return column(uid, "pending_review"); }
    void reviewedOnTheBackend(const QString& uid)
    {
        // Changes the backend alone, so this device still sees a draft until it hears otherwise.
        // The new text differs from "drafted", which lets a test tell a row restored from the
        // backend from one that merely lost its mark.
        m_server->seed("UPDATE collection_records SET reviewed = 1 WHERE uid = '" + uid.toStdString() + "'");
        m_server->seed("UPDATE collection_record_field_values SET value = json_object('field', 'p1-a', 'string', "
                       "'from the backend') WHERE entity = '" + uid.toStdString() + "'");
    }
};

// --- the marks ---

TEST_F(ReviewDecisionsTest, MarksChangeOnlyTheRowsTheirGuardLetsThrough)
{
    draftsRemotely({"d1", "d2"});
    // r1 is an ordinary saved record and not a draft. It is passed to the marks below to show that
    // they skip it.
    await(sync().saveRecord(newRecord("r1", {{"p1-a", "kept"}})));
    CollectionRecordDataAccess& table = repo().records();
    const int before = turns();
    // The returned set holds the uids that were really changed, so r1 is missing and the repeated
    // d1 appears once.
    EXPECT_EQ(await(table.accept({"d1", "d1", "r1"})), QSet<QString>{"d1"});
    EXPECT_EQ(turns() - before, 1) << "one write turn for the whole decision";
    EXPECT_EQ(column("d1", "local_rev"), "1") << "the same uid twice is written once";
    EXPECT_EQ(pending("d1"), "accept");
    // d1 already waits as accepted, so the decline passes it over and takes d2 alone. A decline
    // also sets deleted_on, which undoDecline has to clear again.
    EXPECT_EQ(await(table.decline({"d1", "d2", "r1"}, utils::nowInstant())), QSet<QString>{"d2"});
    EXPECT_EQ(pending("d2"), "reject");
    EXPECT_TRUE(column("d2", "deleted_on").has_value());
    EXPECT_EQ(await(table.accept({"d2"})), QSet<QString>{}) << "a declining row is not accepted";
    EXPECT_EQ(await(table.undoDecline({"d2", "d1", "r1"})), QSet<QString>{"d2"});
    EXPECT_FALSE(pending("d2").has_value());
    EXPECT_FALSE(column("d2", "deleted_on").has_value());
    EXPECT_EQ(column("d2", "local_rev"), "2") << "declined, taken back";
    // The mark is gone after the first undo, so a second one finds nothing to change.
    EXPECT_EQ(await(table.undoDecline({"d2"})), QSet<QString>{});

    // 450 unknown uids change nothing and still cost a single write turn. The same list doubled to
    // 900 entries is divided into three chunks.
    QStringList many;
    for (int n = 0; n < 450; ++n)
        many.push_back(QString("none-%1").arg(n));
    const int start = turns();
    EXPECT_TRUE(await(table.accept(many)).isEmpty());
    EXPECT_EQ(turns() - start, 1);
    EXPECT_EQ(CollectionRecordDataAccess::chunks(many + many).size(), 3u);
}

TEST_F(ReviewDecisionsTest, ReviewQueriesOfTheSignedInUsersDrafts)
{
    draftsRemotely({"d1", "d2", "d3"});
    const QString me = QString::fromStdString(m_userId);
    CollectionRecordDataAccess& table = repo().records();
    // The decline comes before the queries so that d3 serves as the hidden row: it must drop out
    // of the unreviewed uids and the count, which leaves d1 and d2.
    await(table.decline({"d3"}, utils::nowInstant()));
    EXPECT_EQ(await(table.ownUnreviewedUids(m_org, me, std::nullopt)), (QSet<QString>{"d1", "d2"}));
    // The optional last argument narrows the search to one collection; without it the whole
    // organisation is searched.
    EXPECT_EQ(await(table.ownUnreviewedUids(m_org, me, QString("other"))), QSet<QString>{});
    EXPECT_EQ(await(table.ownUnreviewedUids(m_org, "somebody else", std::nullopt)), QSet<QString>{});
    EXPECT_EQ(await(table.unreviewedCountsByCollection(m_org, me)), (QHash<QString, int>{{"p1", 2}}));
    EXPECT_TRUE(await(table.oldestUnreviewedCreatedAt(m_org, me)).has_value());
    EXPECT_FALSE(await(table.oldestUnreviewedCreatedAt(m_org, "somebody else")).has_value());
    EXPECT_EQ(await(table.byRun("run-1", ReviewScope::withMine(me))).size(), 2u) << "the declined one is hidden";
    EXPECT_TRUE(await(table.byRun("run-1", ReviewScope::reviewedOnly())).empty());
    // Unlike the lists above, the states include a declined row. An unknown uid is left out of the
    // result instead of getting an empty state, so three uids give two entries.
    const auto states = await(table.reviewStatesOf({"d1", "d3", "nowhere"}));
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states.value("d1"), (RecordReviewState{"p1", me, false, false, false}));
    EXPECT_EQ(states.value("d3"), (RecordReviewState{"p1", me, true, false, true}));
    EXPECT_EQ(await(table.pendingRejectUids(m_org)), QSet<QString>{"d3"});
}

// --- the hold ---

TEST_F(ReviewDecisionsTest, ADeclineIsHeldSixSecondsUnlessForcedAndAnUndoWithinItSendsNothing)
{
    draftsRemotely({"a1", "d1", "d2", "d3"});
    // Declared before the first decision, so that the holds below run on this clock and move only
    // when the test advances it.
    async::FakeClock clock;
    int changes = 0;
    // Counts the changes of the declining set. The total of six at the end leaves no room for a
    // call with the initial, empty set.
    sync().declining().listen([&changes](const QSet<QString>&) { ++changes; });
    EXPECT_EQ(await(sync().acceptRecords({"a1"})), QSet<QString>{"a1"});
    EXPECT_EQ(await(sync().declineRecords({"d1"})), QSet<QString>{"d1"});
    EXPECT_EQ(sync().declining().value(), QSet<QString>{"d1"});
    // Half of the hold has passed. The sync sends the accept, which has no hold, and leaves the
    // decline waiting.
    clock.advance(3s);
    EXPECT_TRUE(await(sync().sync()));
    EXPECT_EQ(calls("v1_records_accept"), std::vector<QStringList>{{"a1"}});
    EXPECT_TRUE(calls("v1_records_reject").empty()) << "3 s after the decline";
    EXPECT_FALSE(pending("a1").has_value());
    // A flush before the workspace is left sends it at once.
    await(sync().flushOrganisation(m_org));
    // The clock still stands at 3 s, so it was the flush and not the end of the hold that sent d1.
    EXPECT_EQ(calls("v1_records_reject"), std::vector<QStringList>{{"d1"}});
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'd1'").toInt(), 0);
    EXPECT_TRUE(sync().declining().value().isEmpty());

    await(sync().declineRecords({"d2"}));
    // 100 ms before the hold ends, the undo still succeeds.
    clock.advance(5900ms);
    EXPECT_EQ(await(sync().undoDecline({"d2"})), QSet<QString>{"d2"});
    await(sync().declineRecords({"d3"}));
    // By now 11.9 s have passed since d2 was declined and 6 s since d3 was. A hold of d2 that had
    // survived its undo would have run out as well and shown up in the calls.
    clock.advance(6s);
    await(sync().sync());
    EXPECT_EQ(calls("v1_records_reject"), (std::vector<QStringList>{{"d1"}, {"d3"}})) << "the undone d2 never went";
    EXPECT_FALSE(pending("d2").has_value());
    // On the backend d2 is still an undeleted draft, as if it had never been declined.
    EXPECT_EQ(m_server->scalar("SELECT reviewed FROM collection_records WHERE uid = 'd2' AND deleted_on IS NULL"), "0");
    EXPECT_EQ(changes, 6) << "each of d1, d2 and d3 in and out";
    EXPECT_TRUE(sync().declining().value().isEmpty());
}

TEST_F(ReviewDecisionsTest, ASendChoosingWhileADeclineIsWrittenHoldsItBack)
{
    draftsRemotely({"d1"});
    // The point where the send picks its rows may fall before, during or after the write of the
    // decline. Starting it 0 to 11 event loop turns later tries these interleavings one after
    // another.
    for (int delay = 0; delay < 12; ++delay) {
        SCOPED_TRACE("send started after " + std::to_string(delay) + " turns of the event loop");
        // Takes back the decline of the previous round so that the row can be declined again; in
        // the first round there is nothing to undo.
        await(sync().undoDecline({"d1"}));
        // Not awaited here, because the send has to start while the write may still be under way.
        const Future<QSet<QString>> declining = sync().declineRecords({"d1"});
        for (int i = 0; i < delay; ++i)
            QCoreApplication::processEvents();
        const Future<bool> pushing = sync().pushPendingRecords(std::make_shared<Attempted>());
        EXPECT_EQ(await(declining), QSet<QString>{"d1"});
        await(pushing);
        // The calls add up over the rounds, so a single early reject fails this round and the ones
        // after it.
        EXPECT_TRUE(calls("v1_records_reject").empty()) << "the decline is inside its hold";
    }
}

TEST_F(ReviewDecisionsTest, AFlushAwaitsAnAcceptInFlightAndReportsAnEarlierConfirmationAsAlready)
{
    draftsRemotely({"a1"});
    await(sync().acceptRecords({"a1"}));
    // The backend still receives the call; only its answer is kept back, which leaves the accept
    // in flight.
    m_server->holdAnswers("v1_records_accept");
    const Future<CollectionRepository::ReviewOutcomes> first = sync().flushReviewDecisions(std::nullopt, QStringList{"a1"});
    // Waits until the first call has reached the backend. Without this the second flush could
    // start before there was a call in flight to wait for.
    ASSERT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_accept") == 1; }));
    const Future<CollectionRepository::ReviewOutcomes> second = sync().flushReviewDecisions(std::nullopt, QStringList{"a1"});
    m_server->releaseAnswers("v1_records_accept");
    EXPECT_EQ(await(first).value("a1"), RecordReviewOutcome::accepted);
    // The second flush gets its outcome from the first one's call, which is why just one request
    // is counted.
    EXPECT_EQ(await(second).value("a1"), RecordReviewOutcome::accepted);
    EXPECT_EQ(calls("v1_records_accept").size(), 1u);
    // The accept is confirmed and its mark gone, so the outcome is now "already" and comes without
    // a request.
    const auto again = await(sync().flushReviewDecisions(std::nullopt, QStringList{"a1"}));
    EXPECT_EQ(again.value("a1"), RecordReviewOutcome::already);
    EXPECT_EQ(calls("v1_records_accept").size(), 1u) << "no call for a confirmed accept";
}

TEST_F(ReviewDecisionsTest, APageReadBeforeADecisionWasAnsweredDoesNotUndoIt)
{
    draftsRemotely({"a1", "d1", "other"});
    // An edit that has nothing to do with the decisions. It shows later that the page as a whole
    // was written and only the decided rows were left out.
    m_server->seed("UPDATE collection_record_field_values SET value = json_object('field', 'p1-a', 'string', "
                   "'edited elsewhere') WHERE entity = 'other'");
    // The page is read with both drafts as they were, and its answer waits.
    m_server->holdAnswers("v1_records_page");
    const Future<bool> pulling = sync().pullRecords(false);
    // The page must have been read before the decisions are made; otherwise it would already
    // contain their result and there would be no stale row to guard against.
    ASSERT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_page") == 1; }));
    await(sync().acceptRecords({"a1"}));
    await(sync().declineRecords({"d1"}));
    // The flush sends the decline at once, although its hold has only just begun. Both decisions
    // are therefore answered while the older page is still waiting.
    const auto outcomes = await(sync().flushReviewDecisions());
    ASSERT_EQ(outcomes.value("a1"), RecordReviewOutcome::accepted);
    ASSERT_EQ(outcomes.value("d1"), RecordReviewOutcome::deleted);
    // The deletions pulled after the page would remove the declined row again: they fail.
    backend::Fault deletions;
    deletions.pathPrefix = "/rest/v1/sync_deletions";
    deletions.status = 500;
    // The fault applies to one request, so the second pull further down gets its deletions.
    deletions.remaining = 1;
    m_server->addFault(deletions);
    m_server->releaseAnswers("v1_records_page");
    // The pull as a whole fails on the deletions, but the page came before them and stays written,
    // which the following lines rely on.
    EXPECT_THROW(await(pulling), BackendError);
    EXPECT_EQ(column("a1", "reviewed"), "1") << "accepted, not a draft again";
    EXPECT_FALSE(pending("a1").has_value());
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'd1'").toInt(), 0) << "declined, not back";
    EXPECT_EQ(localText("other", "p1-a"), "edited elsewhere") << "the rest of the page is written";

    // The next pull reads the rows as the decisions left them.
    await(sync().pullRecords(false));
    EXPECT_EQ(column("a1", "reviewed"), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid = 'd1'").toInt(), 0);
}

// --- outcomes ---

TEST_F(ReviewDecisionsTest, ARejectAnsweredReviewedRestoresTheBackendsRow)
{
    draftsRemotely({"d1", "d2"});
    // The local rows are not pulled again, so this device still takes both for drafts and can
    // decline them.
    reviewedOnTheBackend("d1");
    reviewedOnTheBackend("d2");
    await(sync().declineRecords({"d1", "d2"}));
    // Remembered after the decline, so that the difference below counts the restore alone.
    const QString declinedRev = *column("d1", "local_rev");
    // The backend answers d1 by itself, while the answer for d2 is scripted to come without the
    // row. Both must end up with the backend's text, so for d2 the row cannot be taken from the
    // answer.
    m_server->scriptAnswer(outcomeAnswer("v1_records_reject", "d2", "reviewed", true));
    const auto outcomes = await(sync().flushReviewDecisions());
    EXPECT_EQ(outcomes.value("d1"), RecordReviewOutcome::reviewed);
    EXPECT_EQ(outcomes.value("d2"), RecordReviewOutcome::reviewed);
    for (const QString uid : {"d1", "d2"}) {
        SCOPED_TRACE(uid.toStdString());
        EXPECT_FALSE(pending(uid).has_value());
        EXPECT_FALSE(column(uid, "deleted_on").has_value());
        // A restored row is the backend's version and has nothing left to push, so no dirty fields
        // may remain.
        EXPECT_FALSE(column(uid, "dirty_fields").has_value());
        EXPECT_EQ(column(uid, "reviewed"), "1");
        EXPECT_EQ(localText(uid, "p1-a"), "from the backend");
    }
    EXPECT_EQ(column("d1", "local_rev"), QString::number(declinedRev.toInt() + 1)) << "the restore counts once";
    // The search text has to follow the restored value, or a search would still find the draft's
    // wording.
    EXPECT_EQ(scalar("SELECT count(*) FROM record_search WHERE record_uid = 'd1' AND content LIKE '%from the backend%'").toInt(), 1);
    const auto synced = m_analytics->propertiesOf("review_decision_synced");
    // One flush reports one event, with both restored rows counted in it.
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0].value("reviewed_elsewhere"), 2);
    EXPECT_TRUE(sync().declining().value().isEmpty());
}

TEST_F(ReviewDecisionsTest, OutcomesThatSettleARowInsteadOfKeepingItsMark)
{
    // A case is a call, the outcome its answer is made to give, and whether that answer leaves out
    // the row.
    struct Case
    {
        const char* procedure;
        const char* outcome;
        bool withoutRow;
    };
    // The outcomes are crossed on purpose: a reject hears that the record was accepted, an accept
    // that it was reviewed. The three combinations run both with and without the row.
    const std::vector<Case> cases = {
        {"v1_records_reject", "accepted", false}, {"v1_records_reject", "already", false},
        {"v1_records_reject", "accepted", true},  {"v1_records_reject", "already", true},
        {"v1_records_accept", "reviewed", false}, {"v1_records_accept", "reviewed", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case works on its own draft, s0 to s5, so a row settled earlier cannot influence
        // the next one.
        const QString uid = QString("s%1").arg(n++);
        SCOPED_TRACE(std::string(c.procedure) + " " + c.outcome + (c.withoutRow ? " without the row" : ""));
        draftsRemotely({uid});
        const bool reject = std::string(c.procedure) == "v1_records_reject";
        if (reject) {
            // A reject of a real draft would delete it on the backend. Marking it reviewed first
            // keeps the row there, so that there is something to restore.
            reviewedOnTheBackend(uid);
            await(sync().declineRecords({uid}));
        } else {
            await(sync().acceptRecords({uid}));
        }
        // Only the answer is scripted. The accept itself still takes effect on the backend, which
        // is why reviewed is 1 there as well.
        m_server->scriptAnswer(outcomeAnswer(c.procedure, uid.toStdString(), c.outcome, c.withoutRow));
        await(sync().flushReviewDecisions());
        EXPECT_FALSE(pending(uid).has_value()) << "settled, not marked";
        EXPECT_FALSE(column(uid, "deleted_on").has_value());
        EXPECT_EQ(column(uid, "reviewed"), "1") << "as the backend holds it";
        // The count includes earlier cases with the same call, so the second flush is checked
        // against this number and not against zero.
        const std::size_t sent = calls(c.procedure).size();
        await(sync().flushReviewDecisions());
        EXPECT_EQ(calls(c.procedure).size(), sent) << "nothing is sent again";
    }
}

TEST_F(ReviewDecisionsTest, TombstoningOutcomesAForeignUidAndAnUnknownOutcome)
{
    draftsRemotely({"a1", "d1", "gone"});
    // Deleted on the backend only after the pull, so the local row still exists and can be
    // accepted.
    m_server->seed("DELETE FROM collection_records WHERE uid = 'gone'");
    await(sync().acceptRecords({"a1", "gone"}));
    await(sync().declineRecords({"d1"}));
    backend::ScriptedAnswer foreign = outcomeAnswer("v1_records_reject", "", "");
    // Puts a1 into the answer to the reject, a uid that call never asked about. The entry must be
    // ignored, as a1 belongs to the accept sent in the same flush.
    foreign.extraUid = "a1";
    m_server->scriptAnswer(foreign);
    const auto outcomes = await(sync().flushReviewDecisions());
    EXPECT_EQ(outcomes.value("d1"), RecordReviewOutcome::deleted);
    EXPECT_EQ(outcomes.value("a1"), RecordReviewOutcome::accepted) << "from the accept call, not the reject answer";
    EXPECT_EQ(outcomes.value("gone"), RecordReviewOutcome::absent);
    // Both a deleted and an absent outcome remove the local row.
    EXPECT_EQ(scalar("SELECT count(*) FROM collection_records WHERE uid IN ('d1', 'gone')").toInt(), 0);
    const auto synced = m_analytics->propertiesOf("review_decision_synced");
    ASSERT_EQ(synced.size(), 1u);
    // The three decisions fall under different counts: a1 is accepted, d1 rejected and gone
    // absent. An accept that found no row is not counted as accepted.
    EXPECT_EQ(synced[0], (CollectionAnalytics::Properties{
                             {"accepted", 1}, {"rejected", 1}, {"absent", 1}, {"reviewed_elsewhere", 0}}));

    draftsRemotely({"a2"});
    await(sync().acceptRecords({"a2"}));
    // An outcome that cannot be read fails the whole flush instead of being taken for a success,
    // and the mark is kept.
    m_server->scriptAnswer(outcomeAnswer("v1_records_accept", "a2", "maybe"));
    EXPECT_THROW(await(sync().flushReviewDecisions()), FormatError);
    EXPECT_EQ(pending("a2"), "accept") << "the mark stays for a later send";
    // The backend took the first call; only its answer did not read.
    EXPECT_EQ(await(sync().flushReviewDecisions()).value("a2"), RecordReviewOutcome::already)
        << "the failed send released its uid";
    EXPECT_FALSE(pending("a2").has_value());
}

} // namespace
} // namespace pellum::test
