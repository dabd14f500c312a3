// The collection screen's bars over the temporary store: compact and wide, the search
// both ways, the unreviewed chip, accept and decline of a selection, the delete rules
// and their failure, adding a record (embedded too), the layout switch and the filter
// icon.
#include "features/autopilot/review/ReviewActions.h"
#include "features/collection/layouts/CollectionScreenBars.h"
#include "features/collection/layouts/CollectionScreenState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/review/ReviewService.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace pellum::test {
namespace collection_screen_bars_test {

using namespace collection;

// Puts a real host, scope, screen and bars on top of the ScopeTest store and replaces the outward
// calls with lambdas. These write what they were asked into the string lists below and read their
// answers from members such as unreviewed, confirmDelete and failDeleteOf, which a test may change
// between calls.
class BarsTest : public ScopeTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the records below are written to the store it sets
        // up.
        ScopeTest::SetUp();
        // Reviewed r1..r3 by u1, u1's own drafts d1 and d2, and u2's draft o1.
        storeRecords(3);
        storeOne(QStringLiteral("d1"), 11, false, QStringLiteral("u1"));
        storeOne(QStringLiteral("d2"), 12, false, QStringLiteral("u1"));
        storeOne(QStringLiteral("o1"), 13, false, QStringLiteral("u2"));
    }

    void TearDown() override
    {
        // The bars were given plain pointers to the host, screen and scope, and the screen to the
        // host and scope, so the users go before what they use. The store is taken down last.
        bars.reset();
        screen.reset();
        scope.reset();
        host.reset();
        ScopeTest::TearDown();
    }

    CollectionScopePorts barsScopePorts()
    {
        CollectionScopePorts p = ports();
        // Builds the map from pending each time it is asked, keyed by record uid, so a test only
        // has to fill in pairs of record and change.
        p.pendingChanges = [this] {
            CollectionScopePorts::ChangeMap out;
            for (const auto& [record, change] : pending) {
                extraction::AiRecordChange::Make make;
                make.uid = change;
                make.recordUid = record;
                make.collection = QStringLiteral("c1");
                make.organisation = QStringLiteral("org-1");
                out.insert(record, std::make_shared<const extraction::AiRecordChange>(make));
            }
            return out;
        };
        p.unreviewedCount = [this](QString) { return std::optional<int>(unreviewed); };
        // Keeps the callback so that a test can announce a review change by calling it. The
        // returned function, which would end the watch, does nothing here.
        p.watchReview = [this](std::function<void()> changed) {
            reviewChanged = std::move(changed);
            return std::function<void()>([] {});
        };
        return p;
    }

    std::shared_ptr<const autopilot::ReviewActions> reviewActions()
    {
        autopilot::ReviewActionsPorts p;
        // Logs one line per call, the method followed by record uids and then change uids, for
        // instance "selection: d1,ch2". All of them are reported as accepted, but the store is not
        // touched, so d1 remains a draft there.
        p.accept = [this](QStringList changes, QString method, QVariantMap, QStringList records, bool) {
            accepted << method + ": " + (records + changes).join(",");
            review::ReviewAccept outcome;
            for (const QString& uid : records + changes)
                outcome.accepted.insert(uid);
            return Future<review::ReviewAccept>::ready(outcome);
        };
        p.decline = [this](QStringList changes, QString method, QVariantMap, QStringList records) {
            declined << method + ": " + (records + changes).join(",");
            review::ReviewDecline outcome;
            outcome.records = QSet<QString>(records.begin(), records.end());
            outcome.changes = QSet<QString>(changes.begin(), changes.end());
            outcome.undo = [] { return Future<bool>::ready(true); };
            return Future<review::ReviewDecline>::ready(outcome);
        };
        // A fixed answer that depends neither on the store nor on unreviewed, so accepting or
        // declining everything acts on d1 and d2 in any test.
        p.unreviewedIn = [](QString) {
            autopilot::ReviewActionsPorts::Waiting waiting;
            waiting.records = {QStringLiteral("d1"), QStringLiteral("d2")};
            return Future<autopilot::ReviewActionsPorts::Waiting>::ready(waiting);
        };
        p.hasRootView = [] { return true; };
        // The user who always agrees. The action runs to its end before the answer is given, and
        // it may be empty, hence the check. As a coroutine, the lambda reads its captured this
        // through the closure, so the ports that hold it must outlive a running call.
        p.confirm = [this](autopilot::ReviewQuestion question, std::function<Future<void>()> onConfirm) -> Future<bool> {
            reviewQuestions << question.title;
            if (onConfirm)
                co_await onConfirm();
            co_return true;
        };
        // Notes where the question was anchored, with (-1, -1) standing for no anchor. A test can
        // thus tell an unanchored question from none at all, which leaves the list empty.
        p.pickReason = [this](std::optional<QRectF> anchor) {
            reasonAsked << (anchor ? anchor->topLeft() : QPointF(-1, -1));
            return Future<std::optional<autopilot::DeclineReasonAnswer>>::ready(autopilot::DeclineReasonAnswer{});
        };
        // Texts come back as their keys, with the count added for plurals, so expectations name
        // the key and do not depend on a translation.
        p.text = [](QString key, QStringList) { return key; };
        p.plural = [](QString key, int count) { return key + " " + QString::number(count); };
        p.info = [this](QString text, QString, std::function<void()>, std::chrono::milliseconds) { infos << text; };
        return std::make_shared<const autopilot::ReviewActions>(std::move(p));
    }

    // Builds the whole screen, by default standalone, on the wide shell and 1000 wide. It returns
    // void because ASSERT_TRUE needs that; a failed assertion leaves only this function, not the
    // test that called it.
    void open(bool embedded = false, bool mobile = false, double width = 1000)
    {
        CollectionFeatureHost::Ports p;
        p.scope = barsScopePorts();
        p.fieldEditors.environment = m_environment->shared();
        p.syncs.collections = [] { return Future<bool>::ready(true); };
        p.isConnected = [] { return true; };
        p.watchConnectivity = [](QObject*, std::function<void()>) {};
        p.text = [](QString key, QString arg) { return arg.isEmpty() ? key : key + " " + arg; };
        p.screen.navigate = [this](QString location) { locations << location; };
        CollectionBarsPorts& b = p.bars;
        b.review = reviewActions();
        b.confirm = [this](autopilot::ReviewQuestion question) {
            deleteQuestions << question.title + " | " + question.message;
            return Future<bool>::ready(confirmDelete);
        };
        // Reads the record from the store by uid at the moment of the call, and answers with
        // nullopt when there is none.
        b.reviewedRecord = [this](QString uid) -> Future<std::optional<Record>> {
            EntityQuery query;
            query.organisation = QStringLiteral("org-1");
            query.entityUids = {uid};
            std::vector<Record> found = co_await repo().records().getEntities(std::move(query));
            if (found.empty())
                co_return std::nullopt;
            co_return found.front();
        };
        b.deleteRecord = [this](Record record) {
            // The failure travels in the future and is not thrown from the call itself, as it
            // would with a delete that fails while running.
            if (record.uid() == failDeleteOf)
                return Future<void>::failed(std::make_exception_ptr(std::runtime_error("offline")));
            deleted << record.uid();
            return Future<void>::ready();
        };
        b.showError = [this](QString text) { errors << text; };
        host = std::make_unique<CollectionFeatureHost>(std::move(p));

        // The scope takes its ports from the host and not from the fixture directly, so the host
        // has to exist first and stay until the scope is gone.
        scope = std::make_unique<CollectionScopeState>(host->scopePorts());
        CollectionScopeConfig config;
        config.collectionId = QStringLiteral("c1");
        scope->open(config);
        // Screen and bars are attached only once the collection is resolved and rows are there, so
        // tests need not wait for the first load themselves.
        ASSERT_TRUE(eventually([&] { return scope->hasCollection() && scope->rowCount() > 0; }));

        screen = std::make_unique<CollectionScreenState>();
        screen->setHost(host.get());
        screen->setEmbedded(embedded);
        screen->setMobileShell(mobile);
        screen->setAvailableWidth(width);
        screen->setScope(scope.get());
        bars = std::make_unique<CollectionScreenBars>();
        bars->setHost(host.get());
        bars->setScreen(screen.get());
        bars->setScope(scope.get());
    }

    // Adds to the current selection and waits for a split that is not empty, because the review
    // and delete actions work from the split. At least one uid must therefore be a reviewed record
    // or a draft by u1, or the wait fails.
    void select(const QStringList& uids)
    {
        scope->toggleSelectAll(uids, true);
        ASSERT_TRUE(eventually([&] { return !scope->selectionSplit().isEmpty(); }));
    }

    std::unique_ptr<CollectionFeatureHost> host;
    std::unique_ptr<CollectionScopeState> scope;
    std::unique_ptr<CollectionScreenState> screen;
    std::unique_ptr<CollectionScreenBars> bars;
    // Record uid to the uid of the change waiting on it.
    std::map<QString, QString> pending;
    int unreviewed = 0;
    // Set when something subscribes through watchReview and empty until then, so check it before
    // calling.
    std::function<void()> reviewChanged;
    bool confirmDelete = true;
    QString failDeleteOf;
    QStringList accepted, declined, reviewQuestions, deleteQuestions, deleted, errors, infos, locations;
    QList<QPointF> reasonAsked;
};

// A shell and width with the outcome: whether the bars are compact, and how wide the search field
// is once opened.
struct CompactCase
{
    bool mobile;
    double width;
    bool compact;
    double openSearchWidth;
};

class BarsCompactTest : public BarsTest, public ::testing::WithParamInterface<CompactCase>
{
};

TEST_P(BarsCompactTest, BarsAreCompactOnTheNarrowShellAndBelow800)
{
    const CompactCase c = GetParam();
    open(false, c.mobile, c.width);
    EXPECT_EQ(bars->compact(), c.compact);
    // A closed search takes 32 whatever the shell or width; the cases differ only after it is
    // opened.
    EXPECT_DOUBLE_EQ(bars->searchWidth(), 32);
    bars->openSearch();
    EXPECT_DOUBLE_EQ(bars->searchWidth(), c.openSearchWidth);
}

// The limit is exclusive: 800 is still wide and 799 is compact. The narrow shell is compact even
// at 1000. The open search shrinks to 200 only on that shell, so at 799 on the wide one it keeps
// 240 although the bars are compact.
INSTANTIATE_TEST_SUITE_P(Widths, BarsCompactTest,
                         ::testing::Values(CompactCase{false, 1000, false, 240}, CompactCase{false, 800, false, 240},
                                           CompactCase{false, 799, true, 240}, CompactCase{true, 1000, true, 200}));

TEST_F(BarsTest, TheSearchFollowsTheScopeBothWays)
{
    open();
    EXPECT_FALSE(bars->searchOpen());
    QSignalSpy focus(bars.get(), &CollectionScreenBars::focusSearch);
    bars->openSearch();
    EXPECT_TRUE(bars->searchOpen());
    EXPECT_EQ(focus.count(), 1);

    // Blanks only: the scope trims them to the empty query.
    bars->editSearch(QStringLiteral("   "));
    // The query is empty before and after the edit, so there is no change to wait for; settle
    // gives the edit time to arrive and possibly come back to the field.
    settle();
    EXPECT_EQ(scope->searchQuery(), QString());
    EXPECT_EQ(bars->searchText(), QStringLiteral("   ")) << "the field keeps what was typed";

    bars->editSearch(QStringLiteral("r2"));
    EXPECT_TRUE(eventually([&] { return scope->searchQuery() == QStringLiteral("r2"); }));

    // The close control clears a text first, then closes.
    bars->closeSearchControl();
    EXPECT_TRUE(bars->searchOpen());
    EXPECT_EQ(bars->searchText(), QString());
    EXPECT_TRUE(eventually([&] { return scope->searchQuery().isEmpty(); }));
    // The text is already empty, so this second press closes the field.
    bars->closeSearchControl();
    EXPECT_FALSE(bars->searchOpen());

    // A search set on the scope from elsewhere opens the closed field with its text.
    async::detach(scope->replaceFilters({}, QStringLiteral("from the assistant")));
    EXPECT_TRUE(eventually([&] { return bars->searchOpen(); }));
    EXPECT_EQ(bars->searchText(), QStringLiteral("from the assistant"));
}

TEST_F(BarsTest, TheChipShowsWhileSomethingWaitsOrTheFilterIsOnAndItsMenuActsOnTheCollection)
{
    open();
    // Nothing is waiting and the filter is off, the one combination in which the chip is hidden.
    EXPECT_FALSE(bars->showChip());
    unreviewed = 3;
    QSignalSpy changed(bars.get(), &CollectionScreenBars::reviewChanged);
    ASSERT_TRUE(reviewChanged);
    // Changing the number alone tells nobody; the bars pass the news on as one reviewChanged
    // signal and then read the new count.
    reviewChanged();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(bars->showChip());
    EXPECT_EQ(bars->unreviewedCount(), 3);

    bars->toggleUnreviewed();
    EXPECT_TRUE(eventually([&] { return bars->unreviewedOn(); }));
    unreviewed = 0;
    EXPECT_TRUE(bars->showChip()) << "the filter keeps the chip while nothing waits";

    // The uids come from the review port's list of what waits in the collection, which is why d1
    // and d2 are accepted although the count was just set to 0.
    bars->acceptAll();
    settle();
    EXPECT_EQ(reviewQuestions, QStringList{"collections.review.accept_all_title"});
    EXPECT_EQ(accepted, QStringList{"accept_all: d1,d2"});
    bars->declineAll(QRectF(5, 6, 7, 8), true);
    settle();
    // The reason is asked for at the top left corner of the rectangle handed in, here (5, 6).
    EXPECT_EQ(reasonAsked, QList<QPointF>{QPointF(5, 6)});
    EXPECT_EQ(declined, QStringList{"decline_all: d1,d2"});
}

TEST_F(BarsTest, AcceptingASelectionLeavesOnlyReviewedRecordsWithoutAChangeUnderReviewSelected)
{
    // Makes r2, which is reviewed, a record with a change waiting, so it counts for review next to
    // the draft d1 while r1 does not.
    pending[QStringLiteral("r2")] = QStringLiteral("ch2");
    open();
    select({QStringLiteral("d1"), QStringLiteral("r1"), QStringLiteral("r2")});
    EXPECT_TRUE(bars->hasReview());
    EXPECT_EQ(bars->reviewRecords(scope->selectionSplit()), (QStringList{"d1", "r2"}));

    EXPECT_TRUE(await(bars->reviewSelection(true)));
    EXPECT_EQ(reviewQuestions, QStringList{"collections.review.accept_selected_title"});
    // The draft goes out under its own uid, but r2 is represented by its change ch2, unlike in
    // reviewRecords, which names the record.
    EXPECT_EQ(accepted, QStringList{"selection: d1,ch2"});
    // The store still has d1 as a draft and pending still names r2, so a new split alone would
    // keep both. They leave the selection because the bars take out what was accepted.
    EXPECT_EQ(scope->selectedIds(), QStringList{"r1"});
}

TEST_F(BarsTest, DecliningASelectionAsksNoReasonAndShrinksTheSelection)
{
    open();
    select({QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("r1")});
    const bool viaBars = await(bars->reviewSelection(false));
    EXPECT_TRUE(viaBars);
    // Declining everything from the chip asks for a reason first; declining a selection goes
    // straight ahead.
    EXPECT_TRUE(reasonAsked.isEmpty());
    EXPECT_EQ(declined, QStringList{"selection: d1,d2"});
    EXPECT_EQ(scope->selectedIds(), QStringList{"r1"});
}

// Drafts are never sent to the delete port. They are declined under the method bulk_delete, and
// the notice with its undo takes the place of a question beforehand.
TEST_F(BarsTest, OnlyOwnDraftsAreDeclinedWithoutAQuestionAndTheSelectionClears)
{
    open();
    select({QStringLiteral("d1"), QStringLiteral("d2")});
    await(bars->deleteSelectedRecords());
    EXPECT_TRUE(deleteQuestions.isEmpty());
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_EQ(declined, QStringList{"bulk_delete: d1,d2"});
    EXPECT_EQ(infos, QStringList{"collections.review.bulk_declined 2"}) << "offered with an undo";
    EXPECT_TRUE(scope->selectedIds().isEmpty());
}

TEST_F(BarsTest, AMixedSelectionAsksWithTheWholeCountFirst)
{
    open();
    // Another member's draft cannot stay selected: the scope keeps what the user may act on.
    select({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("d1"), QStringLiteral("o1")});
    // The helper returns at the first split, so this waits until o1 has dropped out; the question
    // below must count 3 and not 4.
    ASSERT_TRUE(eventually([&] { return scope->selectedIds().size() == 3; }));
    confirmDelete = false;
    await(bars->deleteSelectedRecords());
    ASSERT_EQ(deleteQuestions.size(), 1);
    EXPECT_EQ(deleteQuestions[0], "collections.settings_menu.delete_record_dialog.title | "
                                  "collections.delete_records_dialog_message 3");
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_TRUE(m_usage->lines().contains("count recordDeleteCancelled"));
    // Refusing the question leaves both the records and the selection as they were, so the second
    // attempt starts from the same three.
    EXPECT_EQ(scope->selectedIds().size(), 3);

    confirmDelete = true;
    await(bars->deleteSelectedRecords());
    // The one question covers two paths: reviewed records are deleted one by one, the draft is
    // declined. The usage count of 2 covers the deleted ones only.
    EXPECT_EQ(deleted, (QStringList{"r1", "r2"}));
    EXPECT_EQ(declined, QStringList{"bulk_delete: d1"});
    EXPECT_TRUE(m_usage->lines().contains("count recordDeleted 2"));
    EXPECT_TRUE(scope->selectedIds().isEmpty());
}

TEST_F(BarsTest, AFailedDeleteIsLoggedAndShownAndKeepsTheSelection)
{
    open();
    select({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")});
    failDeleteOf = QStringLiteral("r2");
    // Has to exist before the delete starts, or the message would be logged without being
    // captured.
    LogCapture log;
    await(bars->deleteSelectedRecords());
    // Records are deleted in order and the first failure ends the run: r1 is gone, r2 fails and r3
    // is not tried.
    EXPECT_EQ(deleted, QStringList{"r1"}) << "what was deleted before the failure stays deleted";
    EXPECT_TRUE(log.containsPrefix("COLLECTION SCREEN: deleting 3 selected records failed"));
    EXPECT_EQ(errors, QStringList{"common.error_occurred"});
    // The selection is not reduced to what is left; all three uids remain selected, r1 among them.
    EXPECT_EQ(scope->selectedIds().size(), 3);
}

TEST_F(BarsTest, ADeleteGoesOnWithoutTheScreenButTouchesNothingOfIt)
{
    open();
    select({QStringLiteral("r1")});
    // Tells the bars that their screen is gone while the objects stay alive, so calls still in
    // progress can be observed afterwards.
    bars->end();
    await(bars->deleteSelectedRecords());
    EXPECT_TRUE(deleted.isEmpty()) << "the screen went during the question";

    scope->clearSelection();
    // Drafts alone need no question, so there is no point at which the missing screen stops the
    // run: the decline is carried out, and only the clearing of the selection is left out.
    select({QStringLiteral("d1")});
    Future<void> running = bars->deleteSelectedRecords();
    await(running);
    EXPECT_EQ(declined, QStringList{"bulk_delete: d1"});
    EXPECT_EQ(scope->selectedIds(), QStringList{"d1"}) << "a gone screen leaves the selection alone";
}

TEST_F(BarsTest, AddingARecordOpensItNewAndNamesItInTheLocationOnlyWhenNotEmbedded)
{
    open();
    ASSERT_TRUE(bars->canAdd());
    bars->addRecord();
    ASSERT_EQ(screen->panel(), CollectionScreenState::Panel::Record);
    EXPECT_TRUE(screen->recordIsNew());
    ASSERT_TRUE(screen->record().has_value());
    // A record the user adds by hand starts out reviewed, so it does not turn up among the drafts
    // waiting for review.
    EXPECT_TRUE(screen->record()->data().reviewed);
    EXPECT_EQ(screen->record()->collectionUid(), QStringLiteral("c1"));
    EXPECT_EQ(locations, QStringList{"/home/collections/c1?recordId=" + screen->recordUid()});

    // Embedded, the host's location stays where it is.
    const QString first = screen->recordUid();
    screen->setEmbedded(true);
    bars->addRecord();
    // A second add makes a new record with its own uid rather than showing the one from the first
    // again.
    EXPECT_NE(screen->recordUid(), first);
    EXPECT_TRUE(screen->recordIsNew());
    // Still only the location from the first add, so the embedded one did not navigate.
    EXPECT_EQ(locations.size(), 1);
}

TEST_F(BarsTest, ChoosingTheCurrentLayoutCountsNothingButStillSavesIt)
{
    open();
    // The scope opened with the table, so this picks the layout already shown: no switch is
    // counted, but the choice is written to the preference.
    bars->switchLayout(int(CollectionLayout::table));
    EXPECT_FALSE(m_usage->lines().contains("count layoutSwitched"));
    const std::size_t saves = m_saved.size();
    EXPECT_GT(saves, 0u);
    bars->switchLayout(int(CollectionLayout::gallery));
    EXPECT_EQ(scope->layout(), CollectionLayout::gallery);
    EXPECT_EQ(m_usage->lines().count("count layoutSwitched"), 1);
    // Saved entries are tuples of collection uid, layout, hidden columns and gallery fields, so
    // index 1 is the layout. Unlike a save of the columns alone, this one fills it in.
    EXPECT_EQ(std::get<1>(m_saved.back()), QStringLiteral("gallery"));
    bars->switchLayout(int(CollectionLayout::calendar));
    EXPECT_EQ(scope->layout(), CollectionLayout::gallery) << "only table and gallery are offered here";
}

TEST_F(BarsTest, TheFilterIconOpensTheFilterStepUnlessFiltersShowOnTheWideShell)
{
    open();
    // No filter is set yet, so there is no bar to show or hide, and the icon leads to the step
    // where one can be added.
    bars->pressFilter();
    EXPECT_EQ(screen->panel(), CollectionScreenState::Panel::Settings);
    EXPECT_EQ(screen->settingsStep(), QStringLiteral("filter"));
    screen->closePanel(false);

    // The unreviewed filter holds while something waits on review.
    unreviewed = 2;
    bars->toggleUnreviewed();
    ASSERT_TRUE(eventually([&] { return bars->filterCount() == 1; }));
    EXPECT_TRUE(bars->showFilterBar());
    // With a filter set on the wide shell the icon only hides the bar, and the next press brings
    // it back; the settings panel stays closed both times.
    bars->pressFilter();
    EXPECT_FALSE(bars->showFilterBar());
    EXPECT_EQ(screen->panel(), CollectionScreenState::Panel::None);
    bars->pressFilter();
    EXPECT_TRUE(bars->showFilterBar());

    // The narrow shell has no filter bar: the icon always opens the step.
    screen->setMobileShell(true);
    EXPECT_FALSE(bars->showFilterBar());
    bars->pressFilter();
    EXPECT_EQ(screen->settingsStep(), QStringLiteral("filter"));

    // Export, settings and filter share the one settings panel and differ only in the step it
    // opens at.
    bars->exportSelection();
    EXPECT_EQ(screen->settingsStep(), QStringLiteral("export"));
    bars->pressSettings();
    EXPECT_EQ(screen->settingsStep(), QStringLiteral("settings"));
}

} // namespace collection_screen_bars_test
} // namespace pellum::test
