/*
 * Drives a CollectionScopeState over the stored records and ports of the ScopeTest fixture and
 * checks what it exposes: rows, counts, page, columns, layout, selection and the loading flags.
 * Loads and splits finish asynchronously, so a test opens a scope, waits with eventually or await,
 * and only then compares; settle is used where the point is that nothing more happens. Tests about
 * overlapping loads set m_holdCounts, which parks count queries in m_heldCounts until the test
 * completes them by hand in a chosen order. The selection tests follow a second path: a changed
 * selection asks for review states, the answer becomes a split, and the split in turn narrows the
 * selection. The signed-in user is u1, so drafts made by u2 belong to somebody else.
 */
#include "core/errors/Errors.h"
#include "features/collection/enums/SystemField.h"
#include "features/collection/models/UnreviewedFilter.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtTest/QSignalSpy>

#include <deque>
#include <vector>

namespace pellum::test {
namespace collection_scope_state_test {

using namespace collection;

QStringList rowUids(const CollectionScopeState& state)
{
    QStringList out;
    for (const CollectionRow& row : state.rows())
        out << row.record.uid();
    return out;
}

TEST_F(ScopeTest, OpeningShowsTheNewestPageWithTheCountAndEveryColumn)
{
    storeRecords(30);
    auto state = openScope();
    // Has to be read before the first wait: the load is still in flight when openScope returns,
    // and the flag drops once the event loop has run it to its end.
    EXPECT_TRUE(state->isLoading()) << "the first load of a collection is one the user waits for";
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    EXPECT_EQ(state->totalCount(), 30);
    // A page holds 25 rows, so 30 records in descending order put r30 down to r6 on page 0 and
    // leave r5 to r1 for page 1, while totalCount covers both pages.
    ASSERT_EQ(state->rows().size(), 25u);
    EXPECT_EQ(state->rows().front().record.uid(), "r30") << "newest record number first";
    EXPECT_EQ(state->rows().back().record.uid(), "r6");
    // Fourteen fields: the record id, the fields and five built-ins in the table; the
    // record id and the first six fields on gallery cards.
    EXPECT_EQ(state->visibleTableFields().size(), 20);
    const QStringList gallery{"recordId", "c1-f0", "c1-f1", "c1-f2", "c1-f3", "c1-f4", "c1-f5"};
    EXPECT_EQ(state->visibleGalleryFields(), gallery);
    EXPECT_EQ(state->layout(), CollectionLayout::table);
}

// One paging attempt: total records are stored, the scope first moves to page start (0 means it
// stays where it opened), then page asked is requested. expected is the page it must end on, and
// counted tells whether that last request may leave a usage line.
struct PageCase
{
    int total;
    int start;
    int asked;
    int expected;
    bool counted;
};

class ScopePagingTest : public ScopeTest, public ::testing::WithParamInterface<PageCase>
{
};

// Page numbers start at 0. A request outside the existing pages is ignored rather than moved to
// the nearest valid page, and a request for the current page is not counted as a change.
TEST_P(ScopePagingTest, SetPageKeepsWithinTheLastPage)
{
    const PageCase c = GetParam();
    storeRecords(c.total);
    auto state = openScope();
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    if (c.start > 0)
        await(state->setPage(c.start));
    // The move to the start page may have been counted too, so the log is emptied here and holds
    // only what the asked-for move adds.
    m_usage->clear();
    await(state->setPage(c.asked));
    EXPECT_EQ(state->page(), c.expected);
    EXPECT_EQ(m_usage->lines().contains("count pageChanged"), c.counted);
}

// With 51 records at 25 a page the pages are 0, 1 and 2, the last holding one row. Asking for 2
// therefore works and is counted, while 3 and -1 leave page 0 in place. An empty collection has no
// page 1 to go to, and asking for page 1 while on page 1 changes nothing.
INSTANTIATE_TEST_SUITE_P(Bounds, ScopePagingTest,
                         ::testing::Values(PageCase{0, 0, 1, 0, false}, PageCase{51, 0, 2, 2, true},
                                           PageCase{51, 0, 3, 0, false}, PageCase{51, 0, -1, 0, false},
                                           PageCase{51, 1, 1, 1, false}));

TEST_F(ScopeTest, PageSizeChangesGoBackToTheFirstPageAndAnUnchangedSizeDoesNothing)
{
    storeRecords(60);
    auto state = openScope();
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    // Starts away from page 0, on the last page of 60 records, so that an unwanted reset by the
    // two calls below would be visible.
    await(state->setPage(2));
    // The number of count queries stands in for the number of loads: if it does not grow, nothing
    // was reloaded.
    const int queries = m_countQueries;
    await(state->setPageSize(25));
    // Zero is not accepted as a page size; like the unchanged 25 above, it keeps both the page and
    // the loaded rows.
    await(state->setPageSize(0));
    EXPECT_EQ(state->page(), 2);
    EXPECT_EQ(m_countQueries, queries) << "no reload";
    await(state->setPageSize(50));
    // Page 2 would begin at record 100 with the new size, past the end of 60 records, which is why
    // the page goes back to 0 and shows the first 50.
    EXPECT_EQ(state->page(), 0);
    EXPECT_EQ(state->rows().size(), 50u);
}

TEST_F(ScopeTest, AStoredViewHidesColumnsPicksGalleryFieldsAndAppliesOnlyTableOrGallery)
{
    CollectionViewPreference saved;
    // The table is stored by what is hidden, so these two come off the full set of 20 columns and
    // leave 18.
    saved.tableHidden = QStringList{"c1-f2", "chats"};
    // The gallery is stored by what is shown, in order. The result keeps c1-f3 ahead of c1-f1,
    // drops the uid that matches no field, and puts recordId first although it was not stored.
    saved.galleryVisible = QStringList{"c1-f3", "deleted-field", "c1-f1"};
    saved.layout = QStringLiteral("calendar");
    m_preference = saved;
    auto state = openScope();
    EXPECT_FALSE(state->visibleTableFields().contains("c1-f2"));
    EXPECT_FALSE(state->visibleTableFields().contains("chats"));
    EXPECT_EQ(state->visibleTableFields().size(), 18);
    EXPECT_EQ(state->visibleGalleryFields(), (QStringList{"recordId", "c1-f3", "c1-f1"}));
    EXPECT_EQ(state->layout(), CollectionLayout::table) << "a calendar layout is never applied";

    saved.layout = QStringLiteral("gallery");
    m_preference = saved;
    auto second = openScope();
    EXPECT_EQ(second->layout(), CollectionLayout::gallery);
    // A later resolution (a collection change) leaves the layout the user picked.
    second->setLayout(CollectionLayout::table);
    // Calling an empty std::function throws, so the test stops here if no listener was registered.
    ASSERT_TRUE(m_collectionListener);
    // The preference set above still says gallery, so applying it a second time would undo the
    // user's choice of the table.
    m_collectionListener();
    EXPECT_EQ(second->layout(), CollectionLayout::table);
}

TEST_F(ScopeTest, SaveVisibilityStoresExactlyTheHiddenColumnsAndLeavesTheLayout)
{
    auto state = openScope();
    QStringList visible = state->visibleTableFields();
    visible.removeAll(QStringLiteral("c1-f4"));
    state->setVisibleTableFields(visible);
    state->saveVisibility();
    ASSERT_EQ(m_saved.size(), 1u);
    const auto& [uid, layout, hidden, gallery] = m_saved.front();
    EXPECT_EQ(uid, "c1");
    // An empty optional means that this save carries no layout, so changing columns does not also
    // record the layout on screen.
    EXPECT_FALSE(layout.has_value());
    // Only the one removed column is listed: the hidden set is what the visible list lacks
    // compared with the full set of columns.
    EXPECT_EQ(hidden, QStringList{"c1-f4"});
    EXPECT_EQ(gallery, state->visibleGalleryFields());

    auto missing = openScope(QStringLiteral("no-such-collection"));
    missing->saveVisibility();
    EXPECT_EQ(m_saved.size(), 1u) << "nothing is saved before a collection is resolved";
    EXPECT_FALSE(missing->hasCollection());
    EXPECT_EQ(missing->totalCount(), 0);
}

// Two rules are checked together. Loads go to the store one after the other, and an answer is
// applied only if no newer load was requested in the meantime.
TEST_F(ScopeTest, AnOvertakenLoadNeverOverwritesALaterOneWhichReadsTheStoreAfterIt)
{
    storeRecords(60);
    m_holdCounts = true;
    auto state = openScope();
    state->goToPage(1); // ignored: nothing is counted yet
    // Exactly one query is waiting, which also shows that goToPage above did not start a load of
    // its own.
    ASSERT_EQ(m_heldCounts.size(), 1u);
    state->retry(); // a second load, which waits while the first reads the store
    settle();
    ASSERT_EQ(m_heldCounts.size(), 1u) << "one load at the store at a time";
    // Three is deliberately not the real count of 60, so that the total would give it away if this
    // overtaken answer were applied.
    m_heldCounts[0].complete(3);
    ASSERT_TRUE(eventually([&] { return m_heldCounts.size() == 2u; })) << "the second load reads after the first";
    EXPECT_EQ(state->totalCount(), 0) << "the overtaken first load's answer is dropped";
    EXPECT_TRUE(state->isLoading());
    m_heldCounts[1].complete(60);
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    EXPECT_EQ(state->totalCount(), 60);
    EXPECT_EQ(state->rows().size(), 25u);
    m_heldCounts.clear();
}

// However many loads pile up behind a running one, only the newest goes on to the store. Five
// retries thus cost two count queries: one for the first and one for the fifth.
TEST_F(ScopeTest, LoadsOvertakenWhileWaitingForTheStoreNeverReadItAndTheNewestApplies)
{
    storeRecords(60);
    auto state = openScope();
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    m_holdCounts = true;
    const int before = m_countQueries;
    for (int i = 0; i < 5; ++i)
        state->retry();
    settle();
    ASSERT_EQ(m_countQueries - before, 1) << "the four later loads wait for the first";
    m_heldCounts[0].complete(7);
    ASSERT_TRUE(eventually([&] { return m_heldCounts.size() == 2u; }));
    // Gives the three skipped loads time to send a query, so that the count of two below means
    // they stayed away for good.
    settle();
    EXPECT_EQ(m_countQueries - before, 2) << "of the four that waited only the newest reads the store";
    m_heldCounts[1].complete(60);
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    EXPECT_EQ(state->totalCount(), 60) << "the newest load's count, not the first's";
    m_heldCounts.clear();
}

// The quiet reload does not raise the flag itself, yet it takes over from a load that did. The
// flag must stay up while the work goes on and come down when the newer load ends, because the
// overtaken one no longer applies its result.
TEST_F(ScopeTest, ALoadOvertakenByAQuietReloadStillLowersTheLoadingFlag)
{
    storeRecords(5);
    auto state = openScope();
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    m_holdCounts = true;
    state->retry(); // the user waits for this one
    EXPECT_TRUE(state->isLoading());
    Future<void> quiet = state->refreshRecords(true); // a background reload overtakes it
    EXPECT_TRUE(state->isLoading());
    ASSERT_EQ(m_heldCounts.size(), 1u);
    m_heldCounts[0].complete(5);
    ASSERT_TRUE(eventually([&] { return m_heldCounts.size() == 2u; }));
    m_heldCounts[1].complete(5);
    // Waits for the reload's own future and not for the flag, so that the last check really tests
    // the flag instead of waiting until it happens to fall.
    ASSERT_TRUE(eventually([&] { return quiet.isReady(); }));
    settle();
    EXPECT_FALSE(state->isLoading()) << "nothing else would ever lower it";
    m_heldCounts.clear();
}

TEST_F(ScopeTest, ResultsAfterTeardownAreDroppedAndListenersRemoved)
{
    storeRecords(5);
    m_holdCounts = true;
    auto state = openScope();
    QSignalSpy rows(state.get(), &CollectionScopeState::rowsChanged);
    ASSERT_TRUE(m_collectionListener);
    // The scope is disposed while its count query is still open, but the object stays alive, so
    // the late answer below reaches a disposed scope rather than a destroyed one.
    state->dispose();
    EXPECT_FALSE(m_collectionListener) << "the collection listener is removed";
    m_heldCounts[0].complete(5);
    // Absence of a signal cannot be waited for, so the pending work gets its chance to run before
    // the spy is read.
    settle();
    EXPECT_EQ(rows.count(), 0);
    EXPECT_TRUE(state->rows().empty());
    m_heldCounts.clear();
}

// A failed load changes only loadFailed and the loading flag; the rows and total of the last good
// load stay until another load succeeds, and that one clears the failure again.
TEST_F(ScopeTest, AFailedLoadKeepsTheLastGoodPageAndSaysSo)
{
    storeRecords(30);
    auto state = openScope();
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    m_failLoads = true;
    await(state->refreshRecords());
    EXPECT_TRUE(state->loadFailed());
    EXPECT_EQ(state->totalCount(), 30) << "not shown as an empty collection";
    EXPECT_EQ(state->rows().size(), 25u);
    EXPECT_FALSE(state->isLoading());
    m_failLoads = false;
    await(state->refreshRecords());
    EXPECT_FALSE(state->loadFailed());
}

// The split sorts selected records into unreviewed ones that u1 wrote and reviewed ones by
// anybody. Here theirs is another user's draft and unknown has no record, so both fall out and the
// selection shrinks from four uids to two.
TEST_F(ScopeTest, TheSplitKeepsOwnDraftsAndReviewedRecordsAndPrunesTheRest)
{
    storeOne(QStringLiteral("own"), 1, false, QStringLiteral("u1"));
    storeOne(QStringLiteral("theirs"), 2, false, QStringLiteral("u2"));
    storeOne(QStringLiteral("done"), 3, true, QStringLiteral("u2"));
    auto state = openScope();
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    QSignalSpy splits(state.get(), &CollectionScopeState::selectionSplitChanged);
    state->toggleSelectAll({"own", "theirs", "done", "unknown"}, true);
    ASSERT_TRUE(eventually([&] { return state->selectedIds().size() == 2; }));
    EXPECT_EQ(state->selectionSplit().unreviewed(), QStringList{"own"});
    EXPECT_EQ(state->selectionSplit().reviewed(), QStringList{"done"});
    EXPECT_TRUE(state->selectionSplit().hasReview());
    EXPECT_EQ(state->selectedIds(), (QStringList{"own", "done"}));
    settle();
    // Taken after settle, because narrowing the selection triggers a further split of its own, and
    // a signal from that must not be mistaken for one caused by the next call.
    const int heard = splits.count();
    state->toggleRecordSelection(QStringLiteral("nobody"), false); // a copy: the split is computed again
    settle();
    EXPECT_EQ(splits.count(), heard) << "an equal split notifies nobody";
    state->clearSelection();
    ASSERT_TRUE(eventually([&] { return state->selectionSplit().isEmpty(); }));
}

// The review states of a big selection are fetched in several queries. The split must wait for all
// of them, follow the order of the selection and not that of the answers, and be given up as a
// whole if one query fails.
TEST_F(ScopeTest, ALargeSelectionIsAskedForInPiecesAndSplitInItsOwnOrder)
{
    // Every fifth uid an own draft, a reviewed record, one without a row, another's draft
    // and a deleted reviewed one.
    QStringList selection;
    QHash<QString, RecordReviewState> all;
    for (int i = 0; i < 4500; ++i) {
        const QString uid = QStringLiteral("x") + QString::number(i);
        selection << uid;
        const QString c1 = QStringLiteral("c1");
        // There is no case for remainder 2: those uids stay out of the map, just as a uid without
        // a row would be missing from an answer.
        switch (i % 5) {
        case 0:
            all.insert(uid, {c1, QStringLiteral("u1"), false, false, false});
            break;
        case 1:
            all.insert(uid, {c1, QStringLiteral("u2"), false, true, false});
            break;
        case 3:
            all.insert(uid, {c1, QStringLiteral("u2"), false, false, false});
            break;
        case 4:
            all.insert(uid, {c1, QStringLiteral("u2"), false, true, true});
            break;
        }
    }
    // Answers like the store would for one piece: uids without a state are left out of the result
    // instead of getting an empty entry.
    const auto statesOf = [&all](const QStringList& uids) {
        QHash<QString, RecordReviewState> out;
        for (const QString& uid : uids)
            if (all.contains(uid))
                out.insert(uid, all.value(uid));
        return out;
    };
    std::vector<QStringList> asked;
    // Entry i answers the query in asked[i]. A deque leaves its existing elements in place when it
    // grows at the end, so completers already handed out are not moved.
    std::deque<Completer<QHash<QString, RecordReviewState>>> answers;
    CollectionScopePorts p = ports();
    p.reviewStatesOf = [&](QStringList uids) {
        asked.push_back(uids);
        answers.emplace_back();
        return answers.back().future();
    };
    // Declared after asked and answers and so destroyed before them, which matters because its
    // port refers to both by reference.
    auto state = std::make_unique<CollectionScopeState>(p);
    CollectionScopeConfig config;
    config.collectionId = QStringLiteral("c1");
    state->open(config);
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));

    state->toggleSelectAll(selection, true);
    ASSERT_EQ(asked.size(), 3u) << "every piece is asked for at once";
    const qsizetype part = CollectionRecordDataAccess::kReviewStatePart;
    EXPECT_EQ(asked[0], selection.mid(0, part));
    EXPECT_EQ(asked[1], selection.mid(part, part));
    // Without a length, mid takes everything that is left, so the last piece may be shorter than
    // the others.
    EXPECT_EQ(asked[2], selection.mid(2 * part));
    // Answered out of order, the pieces still make the split of the whole, in its order.
    answers[2].complete(statesOf(asked[2]));
    answers[0].complete(statesOf(asked[0]));
    settle();
    EXPECT_TRUE(state->selectionSplit().isEmpty()) << "nothing before every piece is in";
    answers[1].complete(statesOf(asked[1]));
    const SelectionSplit expected = SelectionSplit::from(selection, all, {}, QStringLiteral("u1"));
    // Each of the five kinds occurs 4500 / 5 = 900 times, and only two of them survive, so 1800
    // uids remain selected.
    ASSERT_EQ(expected.unreviewed().size(), 900);
    ASSERT_EQ(expected.reviewed().size(), 900);
    ASSERT_TRUE(eventually([&] { return !state->selectionSplit().isEmpty(); }));
    EXPECT_EQ(state->selectionSplit().unreviewed(), expected.unreviewed());
    EXPECT_EQ(state->selectionSplit().reviewed(), expected.reviewed());
    EXPECT_EQ(state->selectedIds(), expected.records()) << "uids the split left out are no longer selected";
    // The narrowed selection is split again, in one piece now, to the same split.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[3], expected.records());
    answers[3].complete(statesOf(asked[3]));
    settle();
    // The second split equals the first and narrows nothing, so no fifth query follows; the total
    // of seven further down depends on that.
    EXPECT_EQ(state->selectionSplit().reviewed(), expected.reviewed());
    EXPECT_EQ(state->selectedIds(), expected.records());

    // One piece that fails leaves the split as it was, whatever the others bring.
    state->clearSelection();
    ASSERT_TRUE(eventually([&] { return state->selectionSplit().isEmpty(); }));
    state->toggleSelectAll(selection, true);
    // Four queries up to here plus three pieces for the new selection; clearing the selection
    // asked for nothing.
    ASSERT_EQ(asked.size(), 7u);
    answers[4].complete(statesOf(asked[4]));
    answers[5].completeError(std::make_exception_ptr(RecoverableError("disk I/O error")));
    answers[6].complete(statesOf(asked[6]));
    settle();
    EXPECT_TRUE(state->selectionSplit().isEmpty());
    // Without a split there is nothing to prune by, so all 4500 uids stay selected, including
    // those that a successful split would drop.
    EXPECT_EQ(state->selectedIds(), selection);
    EXPECT_EQ(asked.size(), 7u);
}

TEST_F(ScopeTest, SelectAllKeepsEachRecordOnceInTheOrderItWasFirstPicked)
{
    // All three are reviewed, so the split removes none of them and each step shows the effect of
    // the selecting alone.
    storeOne(QStringLiteral("a"), 1, true, QStringLiteral("u2"));
    storeOne(QStringLiteral("b"), 2, true, QStringLiteral("u2"));
    storeOne(QStringLiteral("c"), 3, true, QStringLiteral("u2"));
    auto state = openScope();
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    // The steps share one scope and build on each other: b,a, then b,a,c, then b,c, then nothing.
    // Reordering them changes the expected results.
    const struct
    {
        const char* name;
        QStringList uids;
        bool selected;
        QStringList after;
    } steps[] = {
        {"repeats in one select-all", {"b", "a", "b", "a"}, true, {"b", "a"}},
        {"already selected ones stay where they are", {"c", "a", "c"}, true, {"b", "a", "c"}},
        {"unselecting some keeps the order of the rest", {"a", "nobody"}, false, {"b", "c"}},
        {"unselecting all of them", {"c", "b"}, false, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        state->toggleSelectAll(step.uids, step.selected);
        // Checked before any wait: the selection itself changes at once, and only the split comes
        // later.
        EXPECT_EQ(state->selectedIds(), step.after);
        EXPECT_TRUE(eventually([&] { return state->selectionSplit().reviewed() == step.after; }))
            << state->selectionSplit().toString().toStdString();
        EXPECT_EQ(state->selectedIds(), step.after) << "the split keeps every reviewed record";
    }
}

TEST_F(ScopeTest, SearchAndFiltersGoBackToTheFirstPageAndCountAsActive)
{
    storeRecords(60);
    auto state = openScope();
    ASSERT_TRUE(eventually([&] { return !state->isLoading(); }));
    // Leaves page 0 first, since otherwise the return to it after the search could not be seen.
    await(state->setPage(1));
    await(state->setSearchQuery(QStringLiteral("  %_nothing-like-this  ")));
    EXPECT_EQ(state->searchQuery(), "%_nothing-like-this");
    EXPECT_EQ(state->page(), 0);
    EXPECT_EQ(state->totalCount(), 0) << "wildcards in the search match literally";
    EXPECT_TRUE(state->hasActiveFilters());
    await(state->setSearchQuery(QString()));
    EXPECT_EQ(state->totalCount(), 60);
    EXPECT_FALSE(state->hasActiveFilters());
    // The unreviewed pseudo-filter counts as a filter and picks the review scope.
    await(state->showUnreviewedOnly(true));
    EXPECT_EQ(state->unreviewedFilter(), true);
    EXPECT_TRUE(state->hasActiveFilters());
    // The unreviewed filter is kept apart from the field filters, so code that looks only at
    // fieldFilters misses it; hasActiveFilters covers both.
    EXPECT_TRUE(state->fieldFilters().empty());
    EXPECT_EQ(state->totalCount(), 0) << "no drafts of u1";
    EXPECT_TRUE(m_usage->lines().contains("count unreviewedFilterUsed"));
}

// Moving a scope to another collection resets its search, and attaching to the assistant may set a
// new one. The reset has to come first, or it would wipe the search just given.
TEST_F(ScopeTest, ASearchTheAssistantGivesAsTheScopeAttachesOutlivesTheMoveToItsCollection)
{
    storeRecords(30);
    // The assistant shows a search waiting for c1 on the view that attaches there.
    CollectionScopePorts p = ports();
    QStringList attached;
    p.attachToAssistant = [&attached](QString collection, QObject* view) {
        attached << collection;
        // Runs inside the scope's own update call. The cast back relies on the scope passing
        // itself as the view, and detach lets the port return without waiting for the load that
        // the new search starts.
        if (collection == QLatin1String("c1"))
            async::detach(static_cast<CollectionScopeState*>(view)->replaceFilters({}, QStringLiteral("r2")));
    };
    p.detachFromAssistant = [](QString, QObject*) {};
    CollectionScopeState state(std::move(p));
    CollectionScopeConfig config;
    config.collectionId = QStringLiteral("c-elsewhere");
    config.attachToAssistant = true;
    state.open(config);
    config.collectionId = QStringLiteral("c1");
    state.update(config);
    EXPECT_EQ(attached, (QStringList{QStringLiteral("c-elsewhere"), QStringLiteral("c1")}));
    EXPECT_EQ(state.searchQuery(), QStringLiteral("r2")) << "the move's own reset came before the assistant's search";
    // Requires fewer than 30 as well, so the wait cannot end on an unfiltered load. Of r1 to r30
    // only r2 and r20 to r29 start with r2, so at most 11 rows can pass the loop below.
    ASSERT_TRUE(eventually([&] { return !state.isLoading() && state.totalCount() < 30; }));
    for (const CollectionRow& row : state.rows())
        EXPECT_TRUE(row.record.uid().startsWith(QStringLiteral("r2"))) << row.record.uid().toStdString();
}

} // namespace collection_scope_state_test
} // namespace pellum::test
