// The review controls' accept and decline over a fake review service: when they ask for
// a confirmation or a reason, what they send, what they tell the user, the retry after a
// failure and the undo with its too-late message.
#include "features/autopilot/review/ReviewActions.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/review/ReviewService.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>

namespace pellum::test {
namespace review_actions_test {

using autopilot::DeclineReasonAnswer;
using autopilot::ReviewActions;
using autopilot::ReviewQuestion;

// What one call of the accept port was given. The map argument is not kept.
struct AcceptCall
{
    QStringList changes;
    QString method;
    QStringList records;
    bool skipStale = false;
};

// The same for the decline port, which has no choice about stale changes.
struct DeclineCall
{
    QStringList changes;
    QString method;
    QStringList records;
};

class ReviewActionsTest : public ::testing::Test
{
protected:
    // Builds the actions over fakes that read the fixture's fields when called, so a test can
    // change an answer after `make()`. The fixture must outlive what it returns.
    ReviewActions make()
    {
        autopilot::ReviewActionsPorts p;
        p.accept = [this](QStringList changes, QString method, QVariantMap, QStringList records, bool skipStale) {
            accepts.push_back({changes, method, records, skipStale});
            // A queued answer is used up by one call. Once the queue is empty, accepts succeed
            // again, which is how a retry after a queued failure gets through.
            if (!acceptAnswers.empty()) {
                auto next = acceptAnswers.front();
                acceptAnswers.pop_front();
                if (!next)
                    return Future<review::ReviewAccept>::failed(std::make_exception_ptr(std::runtime_error("offline")));
                return Future<review::ReviewAccept>::ready(*next);
            }
            // By default everything asked for counts as accepted, and the other sets stay empty.
            review::ReviewAccept all;
            for (const QString& uid : changes + records)
                all.accepted.insert(uid);
            return Future<review::ReviewAccept>::ready(all);
        };
        p.decline = [this](QStringList changes, QString method, QVariantMap, QStringList records) {
            // Recorded before the failure check, so a decline that fails is listed too.
            declines.push_back({changes, method, records});
            if (failDecline)
                return Future<review::ReviewDecline>::failed(std::make_exception_ptr(std::runtime_error("disk full")));
            review::ReviewDecline outcome;
            outcome.records = QSet<QString>(records.begin(), records.end());
            outcome.changes = QSet<QString>(changes.begin(), changes.end());
            // The items are blank; their number is what matters, as the reason port reports it.
            outcome.items.resize(std::size_t(records.size() + changes.size()));
            // Reads `undoWorks` when the undo is pressed, not when the decline is made, so a test
            // can decide the outcome in between.
            outcome.undo = [this] {
                ++undos;
                return Future<bool>::ready(undoWorks);
            };
            return Future<review::ReviewDecline>::ready(outcome);
        };
        p.unreviewedIn = [this](QString collection) {
            waitingAskedFor << collection;
            return Future<autopilot::ReviewActionsPorts::Waiting>::ready(waiting);
        };
        p.hasRootView = [this] { return rootView; };
        // Like a confirming button, this awaits the action before it answers true; on a cancel the
        // action never runs. Both parameters are taken by value, so they stay alive in the
        // coroutine across the wait.
        p.confirm = [this](ReviewQuestion question, std::function<Future<void>()> onConfirm) -> Future<bool> {
            questions.push_back(question);
            if (confirmAnswer && onConfirm)
                co_await onConfirm();
            co_return confirmAnswer;
        };
        p.pickReason = [this](std::optional<QRectF> anchor) {
            reasonAnchors.push_back(anchor);
            return Future<std::optional<DeclineReasonAnswer>>::ready(reasonAnswer);
        };
        // Texts are their keys and plurals add " #" and the count, so expected messages read like
        // "collections.review.bulk_accepted #2" and need no translations.
        p.text = [](QString key, QStringList) { return key; };
        p.plural = [](QString key, int count) { return key + " #" + QString::number(count); };
        // Keeps the message as "text [label]" and holds on to its action, so a test can press the
        // button later. A newer message replaces the action of the one before.
        p.info = [this](QString text, QString label, std::function<void()> action, std::chrono::milliseconds shown) {
            infos << text + " [" + label + "]";
            infoAction = std::move(action);
            infoShown = shown;
        };
        p.warning = [this](QString text) { warnings << text; };
        // An error without a button shows as "text []", which tells it apart from one that offers
        // a retry.
        p.error = [this](QString text, QString label, std::function<void()> action) {
            errors << text + " [" + label + "]";
            errorAction = std::move(action);
        };
        p.countCollection = [this](QString name) { counted << name; };
        // One line per report: method, reason and number of items, as in "decline_all duplicate
        // 2".
        p.declineReason = [this](const std::vector<collection::ReviewedItem>& items, QString method, QString reason) {
            reasons << QStringLiteral("%1 %2 %3").arg(method, reason).arg(items.size());
        };
        // The extraction service's revision: the change is found when it is open.
        p.reviseChange = [this](QString uid, extraction::AiRecordChange edited) -> Future<bool> {
            // Keeps the uid asked for beside the edited change's own uid, so a mix-up of the two
            // would show.
            revised.push_back({uid, edited.uid()});
            if (reviseFails)
                return Future<bool>::failed(std::make_exception_ptr(std::runtime_error("locked")));
            return Future<bool>::ready(openChanges.contains(uid));
        };
        return ReviewActions(std::move(p));
    }

    // Leaving out both lists makes the action ask for everything waiting in the collection. Empty
    // lists are different: they name nothing to act on.
    static ReviewActions::Ask ask(QString method, std::optional<QStringList> records = std::nullopt,
                                  std::optional<QStringList> changes = std::nullopt)
    {
        ReviewActions::Ask a;
        a.collectionUid = QStringLiteral("c1");
        a.method = std::move(method);
        a.recordUids = std::move(records);
        a.changeUids = std::move(changes);
        return a;
    }

    std::vector<AcceptCall> accepts;
    // One entry per accept call, first in first out. An empty optional makes that call fail; an
    // empty queue accepts everything.
    std::deque<std::optional<review::ReviewAccept>> acceptAnswers;
    std::vector<DeclineCall> declines;
    bool failDecline = false;
    // False stands for an undo that comes too late: its future succeeds but answers false.
    bool undoWorks = true;
    int undos = 0;
    autopilot::ReviewActionsPorts::Waiting waiting;
    QStringList waitingAskedFor;
    bool rootView = true;
    bool confirmAnswer = true;
    std::vector<ReviewQuestion> questions;
    // Three answers are possible: no value when the picker is dismissed, a value without a reason
    // when it is skipped, and a value with a reason. Skipping is the default, so declines go
    // through.
    std::optional<DeclineReasonAnswer> reasonAnswer = DeclineReasonAnswer{};
    std::vector<std::optional<QRectF>> reasonAnchors;
    QStringList infos, warnings, errors, counted, reasons;
    std::function<void()> infoAction, errorAction;
    std::chrono::milliseconds infoShown{0};
    // The uids for which a revision answers true; any other uid answers false without failing.
    QSet<QString> openChanges;
    bool reviseFails = false;
    std::vector<std::pair<QString, QString>> revised;
};

TEST_F(ReviewActionsTest, AcceptAllAsksWithTheCountOfEverythingWaitingAndACancelTouchesNothing)
{
    waiting.records = {"r1", "r2", "r3"};
    waiting.changes = {"ch1", "ch2"};
    confirmAnswer = false;
    const ReviewActions actions = make();
    EXPECT_FALSE(await(actions.acceptAll(ask("accept_all"))));
    EXPECT_EQ(waitingAskedFor, QStringList{"c1"});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "collections.review.accept_all_title");
    // 3 records and 2 changes waiting make 5.
    EXPECT_EQ(questions[0].message, "collections.review.accept_all_message #5");
    EXPECT_EQ(questions[0].confirmLabel, "collections.review.accept_all");
    EXPECT_EQ(questions[0].cancelLabel, "common.cancel");
    EXPECT_TRUE(accepts.empty());
    // A cancel is counted under its own name, though nothing was accepted.
    EXPECT_EQ(counted, QStringList{"acceptAllCancelled"});

    // Confirmed, the accept runs inside the question and leaves stale changes open.
    confirmAnswer = true;
    // The same object asks again with the new answer; nothing from the cancelled round carries
    // over.
    EXPECT_TRUE(await(actions.acceptAll(ask("accept_all"))));
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_EQ(accepts[0].records, (QStringList{"r1", "r2", "r3"}));
    EXPECT_EQ(accepts[0].changes, (QStringList{"ch1", "ch2"}));
    EXPECT_TRUE(accepts[0].skipStale);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(warnings.isEmpty()) << "a clean accept shows nothing";
}

TEST_F(ReviewActionsTest, ASingleAcceptNeverAsksAndASelectionAsksWithItsOwnTexts)
{
    const ReviewActions actions = make();
    // A single accept passes false for `skipStale`, unlike the accept of everything.
    EXPECT_TRUE(await(actions.acceptAll(ask("single", QStringList{"r1"}))));
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_FALSE(accepts[0].skipStale);
    EXPECT_TRUE(infos.isEmpty() && warnings.isEmpty() && errors.isEmpty());

    // The repeated r1 is dropped before both the count and the call: r1 and ch1 make 2, and the
    // port receives r1 once.
    EXPECT_TRUE(await(actions.acceptAll(ask("selection", QStringList{"r1", "r1"}, QStringList{"ch1"}))));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "collections.review.accept_selected_title");
    EXPECT_EQ(questions[0].confirmLabel, "collections.review.accept_selected");
    EXPECT_EQ(questions[0].message, "collections.review.accept_all_message #2") << "repeats count once";
    EXPECT_EQ(accepts.back().records, QStringList{"r1"});
}

TEST_F(ReviewActionsTest, NothingToActOnOrNoRootViewForAQuestionDoesNothing)
{
    const ReviewActions actions = make();
    // Nothing is waiting in the fixture by default, so both actions stop before they ask the user
    // anything.
    EXPECT_FALSE(await(actions.acceptAll(ask("accept_all"))));
    EXPECT_FALSE(await(actions.decline(ask("decline_all"))));
    EXPECT_FALSE(await(actions.acceptAll(ask("selection", QStringList{}, QStringList{}))));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(reasonAnchors.empty());

    // A selection needs its confirmation and a single decline its reason picker. With no view to
    // show them on, both answer false rather than act unasked.
    rootView = false;
    EXPECT_FALSE(await(actions.acceptAll(ask("selection", QStringList{"r1"}))));
    EXPECT_FALSE(await(actions.decline(ask("single", QStringList{"r1"}))));
    EXPECT_TRUE(accepts.empty());
    EXPECT_TRUE(declines.empty());
    // Without a question to ask the single accept still goes ahead, silently.
    EXPECT_TRUE(await(actions.acceptAll(ask("single", QStringList{"r1"}))));
    EXPECT_EQ(accepts.size(), 1u);
}

TEST_F(ReviewActionsTest, AFailedChangeIsReportedWithASummaryAndItsRetryAcceptsOnlyIt)
{
    // One call with a mixed result: two items go through and one fails.
    review::ReviewAccept partly;
    partly.accepted = {"r1", "ch1"};
    partly.failed = {"ch2"};
    acceptAnswers.push_back(partly);
    const ReviewActions actions = make();
    // True although ch2 failed, because something was accepted. The error's summary counts the 2
    // that went through.
    EXPECT_TRUE(await(actions.acceptAll(ask("accept_all", QStringList{"r1"}, QStringList{"ch1", "ch2"}))));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "collections.review.bulk_accepted #2 · common.error_occurred [common.try_again]");
    ASSERT_TRUE(errorAction);
    // The first accept did ask; clearing this lets the check below see only what the retry asks.
    questions.clear();
    // The action returns nothing to await, so the loop has to settle before the retry can be
    // checked.
    errorAction();
    settle();
    EXPECT_TRUE(questions.empty()) << "a retry asks nothing";
    ASSERT_EQ(accepts.size(), 2u);
    EXPECT_EQ(accepts[1].changes, QStringList{"ch2"});
    // The retry leaves out r1 and ch1, which were already accepted, so no item is sent twice.
    EXPECT_TRUE(accepts[1].records.isEmpty());
}

TEST_F(ReviewActionsTest, AThrowingAcceptOffersARetryOfTheSameItemsAndGoneOrStaleWarn)
{
    // Has to be in place before the failing call to catch its line.
    LogCapture log;
    // The empty optional makes the first accept fail as a whole, so no item has a result of its
    // own and the retry must send all of them.
    acceptAnswers.push_back(std::nullopt);
    const ReviewActions actions = make();
    EXPECT_FALSE(await(actions.acceptAll(ask("single", QStringList{"r1"}, QStringList{"ch1"}))))
        << "a failed accept does not let the caller move on";
    EXPECT_EQ(errors, QStringList{"common.error_occurred [common.try_again]"});
    EXPECT_TRUE(log.containsPrefix("ReviewActions: accepting 1 records and 1 changes of c1 failed:"));
    errorAction();
    settle();
    ASSERT_EQ(accepts.size(), 2u);
    EXPECT_EQ(accepts[1].records, QStringList{"r1"});
    EXPECT_EQ(accepts[1].changes, QStringList{"ch1"});

    // Each of the four items ends in a different set, so every part of the summary counts 1.
    review::ReviewAccept mixed;
    mixed.accepted = {"r1"};
    mixed.gone = {"r2"};
    mixed.stale = {"ch1"};
    mixed.queued = {"r3"};
    acceptAnswers.push_back(mixed);
    EXPECT_TRUE(await(actions.acceptAll(ask("single", QStringList{"r1", "r2", "r3"}, QStringList{"ch1"}))));
    // The parts come in a fixed order: accepted, gone, stale, queued. With nothing failed it is a
    // warning, and no retry is offered.
    EXPECT_EQ(warnings, QStringList{"collections.review.bulk_accepted #1 · collections.review.bulk_gone #1 · "
                                    "collections.review.bulk_stale #1 · collections.review.bulk_queued #1"});
}

TEST_F(ReviewActionsTest, ADeclineAsksAReasonForSingleAndDeclineAllOnly)
{
    const ReviewActions actions = make();
    // Dismissed: nothing is declined.
    reasonAnswer = std::nullopt;
    ReviewActions::Ask one = ask("single", QStringList{"r1"});
    // The anchor has to reach the reason picker unchanged, since it is where the picker opens.
    one.anchor = QRectF(10, 500, 40, 20);
    // A dismissed picker cancels the decline itself, unlike a skipped one, which only leaves the
    // reason out.
    EXPECT_FALSE(await(actions.decline(one)));
    ASSERT_EQ(reasonAnchors.size(), 1u);
    EXPECT_EQ(reasonAnchors[0], QRectF(10, 500, 40, 20));
    EXPECT_TRUE(declines.empty());

    // Skipped: declined, no reason reported.
    reasonAnswer = DeclineReasonAnswer{};
    EXPECT_TRUE(await(actions.decline(one)));
    EXPECT_EQ(declines.size(), 1u);
    EXPECT_TRUE(reasons.isEmpty());

    // A reason is reported with the reviewed items and the method.
    reasonAnswer = DeclineReasonAnswer{QStringLiteral("duplicate")};
    // No lists are given to the next decline, so its 2 items come from here.
    waiting.records = {"r2", "r3"};
    EXPECT_TRUE(await(actions.decline(ask("decline_all"))));
    EXPECT_EQ(reasons, QStringList{"decline_all duplicate 2"});

    // The selection and the deletion's drafts ask nothing.
    reasonAnchors.clear();
    // The fake would still answer "duplicate", so the empty list of anchors is what shows that the
    // picker was not opened.
    EXPECT_TRUE(await(actions.decline(ask("selection", QStringList{"r4"}))));
    EXPECT_TRUE(await(actions.decline(ask("bulk_delete", QStringList{"r5"}))));
    EXPECT_TRUE(reasonAnchors.empty());
    EXPECT_EQ(declines.back().method, "bulk_delete");
}

// One decline and the message expected for it, before the undo label is added.
struct DeclineTextCase
{
    QStringList records;
    QStringList changes;
    QString text;
};

// Joins the fixture's fakes with the parameter interface, so each case gets its own fresh fixture.
class DeclineTextTest : public ReviewActionsTest, public ::testing::WithParamInterface<DeclineTextCase>
{
};

TEST_P(DeclineTextTest, TheMessageNamesWhatWasDeclinedAndOffersAnUndoForFiveSeconds)
{
    const DeclineTextCase c = GetParam();
    const ReviewActions actions = make();
    // A selection is used because it declines without asking for a reason, leaving only the
    // message to check.
    EXPECT_TRUE(await(actions.decline(ask("selection", c.records, c.changes))));
    EXPECT_EQ(infos, QStringList{c.text + " [common.undo]"});
    EXPECT_EQ(infoShown, std::chrono::milliseconds(5000));
}

// A lone change and a lone record each have their own text without a number. From two items on,
// records and changes are counted together, so one of each gives 2.
INSTANTIATE_TEST_SUITE_P(Texts, DeclineTextTest,
                         ::testing::Values(DeclineTextCase{{}, {"ch1"}, "varnel.review.change_declined"},
                                           DeclineTextCase{{"r1"}, {}, "collections.review.declined"},
                                           DeclineTextCase{{"r1"}, {"ch1"}, "collections.review.bulk_declined #2"},
                                           DeclineTextCase{{"r1", "r2", "r3"}, {}, "collections.review.bulk_declined #3"}));

TEST_F(ReviewActionsTest, AnUndoTooLateSaysSoAndAFailedDeclineShowsAnError)
{
    const ReviewActions actions = make();
    EXPECT_TRUE(await(actions.decline(ask("selection", QStringList{"r1"}))));
    ASSERT_TRUE(infoAction);
    // Stands for pressing the undo button; the undo's own future finishes only once the loop
    // settles.
    infoAction();
    settle();
    EXPECT_EQ(undos, 1);
    EXPECT_TRUE(warnings.isEmpty()) << "an undo in time says nothing";
    EXPECT_EQ(counted, QStringList{"declineUndone"});

    // The second decline's message replaces `infoAction`, so the next press undoes r2 and not r1
    // again.
    undoWorks = false;
    EXPECT_TRUE(await(actions.decline(ask("selection", QStringList{"r2"}))));
    infoAction();
    settle();
    EXPECT_EQ(undos, 2);
    EXPECT_EQ(warnings, QStringList{"collections.review.undo_too_late"});
    EXPECT_EQ(counted, QStringList{"declineUndone"}) << "an undo too late undid nothing";

    LogCapture log;
    failDecline = true;
    EXPECT_FALSE(await(actions.decline(ask("selection", QStringList{"r3"}))));
    // The label is empty: a failed decline offers no retry, while a failed accept does.
    EXPECT_EQ(errors, QStringList{"common.error_occurred []"});
    EXPECT_TRUE(log.containsPrefix("ReviewActions: declining 1 records and 0 changes of c1 failed:"));
}

TEST_F(ReviewActionsTest, SavingEditsReplacesAnOpenChangeAndTellsOnlyOfAFailure)
{
    // Builds a new change for each case, with the uid of the change it replaces.
    const auto edited = [] {
        extraction::AiRecordChange::Make make;
        make.uid = QStringLiteral("ch1");
        make.recordUid = QStringLiteral("r1");
        return extraction::AiRecordChange(std::move(make));
    };
    // Two cases end unsaved, but only the failing one shows an error and logs. A change that is no
    // longer open just answers false, and the caller has to act on that.
    struct Case
    {
        const char* name;
        bool open;
        bool fails;
        bool saved;
        QStringList errors;
    };
    const std::vector<Case> cases = {
        {"an open change", true, false, true, {}},
        {"no open change with that uid", false, false, false, {}},
        {"the revision fails", true, true, false, {"common.error_occurred []"}},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a line logged by one cannot satisfy the check of
        // another.
        LogCapture log;
        // All cases share one fixture, so what the case before left behind has to go, or the count
        // of revisions would grow.
        errors.clear();
        revised.clear();
        openChanges = c.open ? QSet<QString>{"ch1"} : QSet<QString>{};
        reviseFails = c.fails;
        const ReviewActions actions = make();
        EXPECT_EQ(await(actions.saveEdits(QStringLiteral("ch1"), edited())), c.saved) << c.name;
        ASSERT_EQ(revised.size(), 1u) << c.name;
        EXPECT_EQ(revised[0], std::make_pair(QStringLiteral("ch1"), QStringLiteral("ch1"))) << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
        EXPECT_EQ(log.containsPrefix("ReviewActions: saving edits to change ch1 failed:"), c.fails) << c.name;
    }
}

TEST_F(ReviewActionsTest, AnAcceptGoesAheadOnlyWhenSomethingWasAcceptedQueuedOrGone)
{
    // The result tells the caller whether it may move on. A gone item counts as dealt with, while
    // a stale or failed one still needs the user.
    struct Case
    {
        const char* name;
        QSet<QString> accepted, queued, gone, stale, failed;
        bool wentAhead;
    };
    const std::vector<Case> cases = {
        {"accepted", {"ch1"}, {}, {}, {}, {}, true},
        {"queued", {}, {"ch1"}, {}, {}, {}, true},
        {"gone", {}, {}, {"ch1"}, {}, {}, true},
        {"failed", {}, {}, {}, {}, {"ch1"}, false},
        {"stale", {}, {}, {}, {"ch1"}, {}, false},
        {"failed and stale", {}, {}, {}, {"ch1"}, {"ch2"}, false},
        {"nothing in the answer", {}, {}, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        review::ReviewAccept outcome;
        outcome.accepted = c.accepted;
        outcome.queued = c.queued;
        outcome.gone = c.gone;
        outcome.stale = c.stale;
        outcome.failed = c.failed;
        // Each case queues one answer and its single accept uses it up. Without it the fake would
        // accept everything and every case would go ahead.
        acceptAnswers.push_back(outcome);
        const ReviewActions actions = make();
        // Two changes are sent in every case, even where the answer names one or none, so the
        // result depends on what came back and not on what was asked.
        EXPECT_EQ(await(actions.acceptAll(ask("single", QStringList{}, QStringList{"ch1", "ch2"}))), c.wentAhead)
            << c.name;
    }
}

} // namespace review_actions_test
} // namespace pellum::test
