// The extraction run card's state over fake review and extraction ports: what it asks for,
// when it reads, which reads it keeps and what it shows.
#include "core/errors/Errors.h"
#include "features/assistant/state/ExtractionRunCardState.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace pellum::test {
namespace {

using assistant::ExtractionRunCardState;
using RunRecords = ExtractionRunCardState::RunRecords;

// Drives an ExtractionRunCardState through fake ports, with the test deciding when each read ends.
// Setting a run makes the card ensure it and ask for its records; the fake logs the request and
// parks a completer, which the test later completes with records or an error. The card also
// registers a callback through the follow port, and calling it plays the part of a change in the
// run. Since reads stay open until answered, a test can put notifications, a change of run or the
// card's destruction between the request and its answer.
collection::Record runRecord(const char* uid, const char* collection)
{
    collection::Record::Make make;
    make.uid = QString::fromLatin1(uid);
    make.collection = QString::fromLatin1(collection);
    make.organisationId = QStringLiteral("org");
    return collection::Record::make(std::move(make));
}

extraction::AiRecordChange runChange(const char* uid, const char* record, const char* collection)
{
    extraction::AiRecordChange::Make make;
    make.uid = QString::fromLatin1(uid);
    make.recordUid = QString::fromLatin1(record);
    make.collection = QString::fromLatin1(collection);
    make.organisation = QStringLiteral("org");
    return extraction::AiRecordChange(make);
}

//! The review and extraction as the card reaches them: each read waits until the test
//! answers it, in the order asked.
struct FakeRunSources
{
    // The functions hold a pointer to this object, so it must stay in place and outlive the card.
    // The tests declare the sources first, which destroys the card before them.
    ExtractionRunCardState::Ports ports()
    {
        ExtractionRunCardState::Ports p;
        p.ensureRun = [this](const QString& run) { ensured << run; };
        p.recordsForRun = [this](QString run) {
            asked << run;
            pending.push_back(std::make_shared<Completer<RunRecords>>());
            return pending.back()->future();
        };
        // A run without an entry gives no status at all, which the card treats as unknown rather
        // than as ended.
        p.runStatus = [this](const QString& run) -> std::optional<extraction::ExtractionRunStatus> {
            const auto it = statuses.find(run);
            return it == statuses.end() ? std::nullopt : std::optional(it->second);
        };
        // Holds one follower: a second call would replace the first. The returned function lets go
        // by emptying the callback, so a test can tell whether the card still follows by checking
        // it for a target. Calling it once emptied would throw.
        p.follow = [this](std::function<void()> changed) {
            notify = std::move(changed);
            return std::function<void()>([this] { notify = {}; });
        };
        return p;
    }
    //! Answers the oldest read still waiting.
    void answer(RunRecords records)
    {
        // The completer is taken off the queue before it is completed, because the card may ask
        // for its next read as a result and add to the same queue. A read must be waiting: front()
        // on an empty deque is undefined.
        auto next = pending.front();
        pending.pop_front();
        next->complete(std::move(records));
        // Runs what the completion posted to the event loop, so the caller can check the card on
        // its next line.
        QCoreApplication::processEvents();
    }
    void failNext()
    {
        auto next = pending.front();
        pending.pop_front();
        next->completeError(std::make_exception_ptr(TimeoutError("offline")));
        QCoreApplication::processEvents();
    }

    QStringList ensured;
    QStringList asked;
    std::deque<std::shared_ptr<Completer<RunRecords>>> pending;
    std::map<QString, extraction::ExtractionRunStatus> statuses;
    std::function<void()> notify;
};

QStringList recordsShown(const ExtractionRunCardState& card)
{
    QStringList out;
    for (const review::ReviewRef& ref : card.reviewRefs())
        out << ref.toString();
    return out;
}

TEST(ExtractionRunCard, RefsAreTheRecordsInOrderThenTheChangesWithTheirRecordAndCollection)
{
    // The changes come first in RunRecords, yet the refs list the records first. r1 appears twice,
    // as a record and as the target of change c2, and both refs stay: they differ in the change
    // uid, which a plain record lacks.
    const RunRecords made{{runChange("c1", "r9", "invoices"), runChange("c2", "r1", "orders")},
                          {runRecord("r1", "orders"), runRecord("r2", "invoices")}};
    const std::vector<review::ReviewRef> refs = ExtractionRunCardState::refsOf(made);
    const std::vector<review::ReviewRef> expected{{QStringLiteral("r1"), QStringLiteral("orders"), std::nullopt},
                                                  {QStringLiteral("r2"), QStringLiteral("invoices"), std::nullopt},
                                                  {QStringLiteral("r9"), QStringLiteral("invoices"), QStringLiteral("c1")},
                                                  {QStringLiteral("r1"), QStringLiteral("orders"), QStringLiteral("c2")}};
    EXPECT_EQ(refs, expected);
    EXPECT_TRUE(ExtractionRunCardState::refsOf({}).empty());
}

TEST(ExtractionRunCard, AGivenRunIsEnsuredAndReadAndADrafterOfNothingShowsNothing)
{
    FakeRunSources sources;
    ExtractionRunCardState card(sources.ports());
    EXPECT_TRUE(sources.asked.isEmpty()) << "no run, no read";
    card.setRunUid(QStringLiteral("run-1"));
    EXPECT_EQ(sources.ensured, QStringList{QStringLiteral("run-1")});
    ASSERT_EQ(sources.asked, QStringList{QStringLiteral("run-1")});
    // The status is in place before the read ends, so the card knows the run as done when it
    // decides whether to show anything.
    sources.statuses[QStringLiteral("run-1")] = extraction::ExtractionRunStatus::done;
    sources.answer({});
    EXPECT_TRUE(card.empty()) << "a run that drafted nothing and ended normally takes no space";
    EXPECT_FALSE(card.partial());
}

TEST(ExtractionRunCard, APartlyDoneRunWithoutDraftsShowsOnlyItsNoteOnceTheRunIsKnown)
{
    FakeRunSources sources;
    ExtractionRunCardState card(sources.ports());
    card.setRunUid(QStringLiteral("run-1"));
    sources.answer({});
    EXPECT_TRUE(card.empty()) << "an unknown run shows no partial note";
    sources.statuses[QStringLiteral("run-1")] = extraction::ExtractionRunStatus::partial;
    // The second read is still unanswered when the checks below run, so the partial note comes
    // from the status looked up on the notification, not from the records.
    sources.notify();
    EXPECT_TRUE(card.partial());
    EXPECT_FALSE(card.empty());
    sources.answer({});
    EXPECT_TRUE(card.reviewRefs().empty());
    EXPECT_TRUE(card.partial());
}

TEST(ExtractionRunCard, ABurstOfNotificationsCostsTheReadUnderWayAndOneMore)
{
    FakeRunSources sources;
    ExtractionRunCardState card(sources.ports());
    card.setRunUid(QStringLiteral("run-1"));
    // All 200 notifications arrive during the first read and fold into a single follow-up: two
    // reads in total instead of 201.
    for (int chunk = 0; chunk < 200; ++chunk)
        sources.notify();
    EXPECT_EQ(sources.asked.size(), 1) << "one read at a time";
    sources.answer({{}, {runRecord("r1", "orders")}});
    ASSERT_EQ(sources.asked.size(), 2) << "one more for everything that changed meanwhile";
    EXPECT_EQ(recordsShown(card).size(), 1) << "the first read is kept: nothing newer had started";
    sources.answer({{}, {runRecord("r1", "orders"), runRecord("r2", "orders")}});
    EXPECT_EQ(sources.asked.size(), 2);
    EXPECT_EQ(card.reviewRefs().size(), 2u);

    // A chunk that made nothing new here: read, and nothing shown changes.
    int changes = 0;
    // Connected only now, so the count leaves out the signals of the earlier reads. The same two
    // records come back, and an equal result must not raise the signal.
    QObject::connect(&card, &ExtractionRunCardState::changed, [&changes] { ++changes; });
    sources.notify();
    sources.answer({{}, {runRecord("r1", "orders"), runRecord("r2", "orders")}});
    EXPECT_EQ(sources.asked.size(), 3);
    EXPECT_EQ(changes, 0);
}

TEST(ExtractionRunCard, AFailedReadKeepsWhatIsShownAndTheNextChangeTriesAgain)
{
    FakeRunSources sources;
    ExtractionRunCardState card(sources.ports());
    card.setRunUid(QStringLiteral("run-1"));
    sources.answer({{runChange("c1", "r1", "orders")}, {runRecord("r2", "orders")}});
    const QStringList before = recordsShown(card);
    ASSERT_EQ(before.size(), 2);
    sources.notify();
    // The failed read must not be taken for an empty one: both refs stay. Further down, a read
    // that succeeds with no records does clear them.
    sources.failNext();
    EXPECT_EQ(recordsShown(card), before);
    sources.notify();
    // The three requests are the first read, the one that failed and the one after this change.
    EXPECT_EQ(sources.asked.size(), 3);
    sources.answer({});
    EXPECT_TRUE(card.reviewRefs().empty());
}

TEST(ExtractionRunCard, AnotherRunDropsTheOldCardsAtOnceAndALateReadOfTheOldRun)
{
    FakeRunSources sources;
    ExtractionRunCardState card(sources.ports());
    card.setRunUid(QStringLiteral("run-1"));
    sources.answer({{}, {runRecord("r1", "orders")}});
    ASSERT_EQ(card.reviewRefs().size(), 1u);
    sources.notify(); // a read of run-1 under way
    card.setRunUid(QStringLiteral("run-2"));
    EXPECT_TRUE(card.reviewRefs().empty()) << "the old run's cards vanish at once";
    EXPECT_EQ(sources.ensured, (QStringList{QStringLiteral("run-1"), QStringLiteral("run-2")}));
    // Answers go to the oldest request, so this one ends the read of run-1 although the card
    // already shows run-2. Keeping it would put r1 and r5 under the wrong run.
    sources.answer({{}, {runRecord("r1", "orders"), runRecord("r5", "orders")}});
    EXPECT_TRUE(card.reviewRefs().empty()) << "the old run's late read is dropped";
    // run-1 is there twice, for its first read and for the notification; run-2 has been asked for
    // by the time the late read has ended.
    ASSERT_EQ(sources.asked, (QStringList{QStringLiteral("run-1"), QStringLiteral("run-1"), QStringLiteral("run-2")}));
    sources.answer({{}, {runRecord("r7", "invoices")}});
    EXPECT_EQ(recordsShown(card).size(), 1);
    EXPECT_EQ(card.reviewRefs().front().record, QStringLiteral("r7"));
}

TEST(ExtractionRunCard, AReadEndingAfterTheCardWentAwayChangesNothingAndTheCardStopsFollowing)
{
    FakeRunSources sources;
    // Held by pointer so that the test can destroy the card while its read is still open.
    auto card = std::make_unique<ExtractionRunCardState>(sources.ports());
    card->setRunUid(QStringLiteral("run-1"));
    ASSERT_TRUE(bool(sources.notify));
    card.reset();
    EXPECT_FALSE(bool(sources.notify));
    // No expectation follows, since there is no card left to look at: the step passes when
    // completing the read does not reach into the destroyed card.
    sources.answer({{}, {runRecord("r1", "orders")}});
}

TEST(ExtractionRunCard, StoppedFollowingItReadsOnlyForAnotherRun)
{
    FakeRunSources sources;
    ExtractionRunCardState card(sources.ports());
    card.setRunUid(QStringLiteral("run-1"));
    sources.answer({});
    // Letting go of the callback ends the reads that changes would start, but setting another run
    // still asks for its records directly.
    card.stopFollowing();
    EXPECT_FALSE(bool(sources.notify)) << "what it followed was let go";
    card.setRunUid(QStringLiteral("run-2"));
    EXPECT_EQ(sources.asked, (QStringList{QStringLiteral("run-1"), QStringLiteral("run-2")}));
}

TEST(ExtractionRunCard, AnUnsetPortFailsTheConstruction)
{
    FakeRunSources sources;
    ExtractionRunCardState::Ports ports = sources.ports();
    // Just this port is emptied and the others stay set, so the error comes from the missing read.
    // It is raised on construction, before a run is set.
    ports.recordsForRun = {};
    EXPECT_THROW(ExtractionRunCardState{std::move(ports)}, ArgumentError);
}

} // namespace
} // namespace pellum::test
