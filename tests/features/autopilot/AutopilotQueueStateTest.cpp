// The drafts queue beside the autopilot page: its widths, its toggles and drags, what it
// counts, and what its approve and reject all decide.
#include "features/autopilot/tabs/AutopilotDraftsActions.h"
#include "features/autopilot/tabs/AutopilotQueueState.h"
#include "features/collection/views/CollectionSidePanelState.h"
#include "services/extraction/models/AiRecordChange.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

namespace pellum::test {
namespace {

using autopilot::AutopilotDraftsActions;
using autopilot::AutopilotQueueState;
using collection::CollectionRow;
using collection::Record;

// Builds a queue row. A change uid adds a pending change tied to the same record; an empty one
// leaves the pending pointer null, which makes the row a plain record.
CollectionRow rowOf(const QString& uid, bool reviewed = false, const QString& change = {})
{
    Record::Make make;
    make.uid = uid;
    make.collection = QStringLiteral("c1");
    make.organisationId = QStringLiteral("org-1");
    make.reviewed = reviewed;
    std::shared_ptr<const extraction::AiRecordChange> pending;
    if (!change.isEmpty()) {
        extraction::AiRecordChange::Make c;
        c.uid = change;
        c.recordUid = uid;
        pending = std::make_shared<const extraction::AiRecordChange>(c);
    }
    return CollectionRow{Record::make(make), pending};
}

class AutopilotQueueStateTest : public ::testing::Test
{
protected:
    // The width is set before a queue is opened because the panel's sizes are worked out from it.
    // The ports look into the fixture's sets on every call, so a test can change them while the
    // state lives.
    std::unique_ptr<AutopilotQueueState> queue(double width)
    {
        AutopilotQueueState::Ports ports;
        ports.collectionExists = [this](const QString& uid) { return existing.contains(uid); };
        ports.opensWithChats = [this](const Record& record) { return withChats.contains(record.uid()); };
        ports.countFilterUsed = [this] { ++counted; };
        auto state = std::make_unique<AutopilotQueueState>(std::move(ports), nullptr);
        state->setAvailableWidth(width);
        return state;
    }

    static void settle()
    {
        // Several passes, since an event handled in one pass may post another that only the next
        // one handles.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QSet<QString> existing{QStringLiteral("A"), QStringLiteral("B")};
    QSet<QString> withChats;
    int counted = 0;
};

// Without chats the panel takes 45 percent of the page, but at least 420 and no more than the
// page. So 1000 gives 450, 900 gives 420 instead of 405, and 400 gives 400. With chats it needs at
// least 800: a page of 1000 has room and gives 830, while one of 780 has not and falls back to a
// single pane of 420.
TEST_F(AutopilotQueueStateTest, ThePanelTakesTheDefaultWidthsOfThePage)
{
    const struct
    {
        const char* name;
        double width;
        bool chats;
        double panel;
        double minimum;
        bool dual;
    } cases[] = {
        {"1000 without chats", 1000, false, 450, 420, false},
        {"1000 with chats", 1000, true, 830, 800, true},
        {"900 without chats", 900, false, 420, 420, false},
        {"400", 400, false, 400, 400, false},
        {"780 with chats wanted", 780, true, 420, 420, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = queue(c.width);
        state->openDrafts(QStringLiteral("A"));
        if (c.chats)
            state->openChats();
        EXPECT_DOUBLE_EQ(state->panelWidth(), c.panel);
        EXPECT_DOUBLE_EQ(state->minimumWidth(), c.minimum);
        EXPECT_EQ(state->dualPane(), c.dual);
        EXPECT_DOUBLE_EQ(state->coveredWidth(), c.panel);
        // The shared width is written later than the panel's own, so the event loop has to run
        // before it can be compared.
        settle();
        EXPECT_DOUBLE_EQ(state->sharedWidth()->value(), c.panel) << "the shared width follows after the frame";
    }
}

TEST_F(AutopilotQueueStateTest, ADragToTheSnapShareIsFullWidthAndTheToggleBringsTheDefaultBack)
{
    auto state = queue(1000);
    state->openDrafts(QStringLiteral("A"));
    state->dragTo(600.0);
    EXPECT_DOUBLE_EQ(state->panelWidth(), 600);
    EXPECT_FALSE(state->fullWidth());
    EXPECT_TRUE(state->resizable());
    EXPECT_EQ(state->toggleDuration(), 0) << "a drag follows the pointer";
    // An empty value instead of a number means that the drag reached the snap share: the panel
    // goes to full width and has no width of its own.
    state->dragTo(QVariant());
    EXPECT_TRUE(state->fullWidth());
    EXPECT_FALSE(state->resizable()) << "no handle at full width";
    EXPECT_TRUE(state->sharedFullWidth());
    EXPECT_DOUBLE_EQ(state->coveredWidth(), 1000);
    state->toggleExpand();
    EXPECT_FALSE(state->fullWidth());
    // The dragged 600 is not remembered: leaving full width gives the default, 45 percent of 1000.
    EXPECT_DOUBLE_EQ(state->panelWidth(), 450);
    // Read without settle(): after a toggle the shared width has the new value at once.
    EXPECT_DOUBLE_EQ(state->sharedWidth()->value(), 450);
    EXPECT_EQ(state->toggleDuration(), AutopilotQueueState::kToggleMs) << "a toggle animates";
    state->toggleExpand();
    EXPECT_TRUE(state->fullWidth());
    EXPECT_DOUBLE_EQ(state->sharedWidth()->value(), 1000);
}

// The dragged 500 holds for the list, but the record r1 opens with its chats and two panes need
// 800, so the panel grows to that.
TEST_F(AutopilotQueueStateTest, ACustomWidthGrowsToTheDualMinimumWhenADraftOpensWithItsChats)
{
    withChats << QStringLiteral("r1");
    auto state = queue(1200);
    state->openDrafts(QStringLiteral("A"));
    state->dragTo(500.0);
    EXPECT_DOUBLE_EQ(state->panelWidth(), 500);
    state->openDraftRowOf(QStringLiteral("A"), rowOf(QStringLiteral("r1")));
    EXPECT_TRUE(state->chatsShown()) << "the record opens with its chats";
    EXPECT_TRUE(state->dualPane());
    EXPECT_DOUBLE_EQ(state->panelWidth(), 800);
    state->closeDraft();
    EXPECT_EQ(state->openDraftUid(), QString());
    EXPECT_EQ(state->queueCollection(), QStringLiteral("A")) << "back on the list";
    // Back on the list the width is the default, 45 percent of 1200, not the 500 dragged before.
    EXPECT_DOUBLE_EQ(state->sharedWidth()->value(), 540);
}

// A use is counted when a queue opens that was not the open one. B counts 1, a row in B adds
// nothing, A makes 2, and A again after closing makes 3. Repeats of a collection therefore count;
// rows opened inside its queue do not.
TEST_F(AutopilotQueueStateTest, OpeningAnotherCollectionsQueueCountsAUseOfTheList)
{
    auto state = queue(1000);
    state->openDrafts(QStringLiteral("B"));
    EXPECT_EQ(counted, 1);
    state->openDraftRowOf(QStringLiteral("B"), rowOf(QStringLiteral("r1")));
    EXPECT_EQ(counted, 1) << "B's queue was open already";
    state->openDrafts(QStringLiteral("A"));
    EXPECT_EQ(counted, 2);
    state->closeQueue();
    EXPECT_FALSE(state->hasQueue());
    EXPECT_DOUBLE_EQ(state->coveredWidth(), 0);
    state->openDrafts(QStringLiteral("A"));
    EXPECT_EQ(counted, 3) << "again after it was closed";
}

// The record opens with its chats by itself. Each toggle then leaves an explicit choice in
// chatsWanted, first false and then true, and the width follows: 450 for one pane, 830 for two.
TEST_F(AutopilotQueueStateTest, TheChatsToggleHidesWhatShowsAndShowsWhatIsHidden)
{
    withChats << QStringLiteral("r1");
    auto state = queue(1000);
    state->openDraftRowOf(QStringLiteral("A"), rowOf(QStringLiteral("r1")));
    ASSERT_TRUE(state->dualPane());
    state->toggleChats();
    EXPECT_EQ(state->chatsWanted(), std::optional<bool>(false));
    EXPECT_FALSE(state->dualPane());
    EXPECT_DOUBLE_EQ(state->panelWidth(), 450);
    state->toggleChats();
    EXPECT_EQ(state->chatsWanted(), std::optional<bool>(true));
    EXPECT_DOUBLE_EQ(state->panelWidth(), 830);
}

TEST_F(AutopilotQueueStateTest, AQueueWhoseCollectionWentLeavesOnlyTheNarrowShellsEmptyPage)
{
    auto state = queue(1000);
    state->openDrafts(QStringLiteral("A"));
    EXPECT_TRUE(state->panelShown());
    // Nothing is announced here. The state asks whether the collection exists each time, so the
    // panel goes with the next read.
    existing.remove(QStringLiteral("A"));
    EXPECT_FALSE(state->panelShown()) << "no side panel for a collection that went";
    EXPECT_EQ(state->queueCollection(), QStringLiteral("A")) << "kept until closed";
    state->setNarrowShell(true);
    EXPECT_TRUE(state->pageShown());
    // The stored collection uid is still A, but hasQueue() also needs the collection to exist.
    // That is why the narrow page can be shown and yet have no queue, until closeQueue() clears
    // the uid.
    EXPECT_FALSE(state->hasQueue()) << "the page shows no queue";
    EXPECT_DOUBLE_EQ(state->coveredWidth(), 0);
    state->closeQueue();
    EXPECT_FALSE(state->pageShown());
}

TEST(AutopilotDraftsActionsTest, ALimitedQueueDecidesOnlyTheItemsOfItsRows)
{
    // r1 is an unreviewed record without a change, so its record uid is decided. r3 is reviewed
    // and carries the change ch3, so the change's uid goes into the other list and r3 itself into
    // neither.
    const std::vector<CollectionRow> rows{rowOf(QStringLiteral("r1")),
                                          rowOf(QStringLiteral("r3"), true, QStringLiteral("ch3"))};
    const auto limited = AutopilotDraftsActions::askFor(QStringLiteral("c1"), QStringLiteral("accept_all"), rows);
    EXPECT_EQ(limited.collectionUid, QStringLiteral("c1"));
    EXPECT_EQ(limited.method, QStringLiteral("accept_all"));
    EXPECT_EQ(limited.recordUids, std::optional<QStringList>(QStringList{QStringLiteral("r1")}));
    EXPECT_EQ(limited.changeUids, std::optional<QStringList>(QStringList{QStringLiteral("ch3")}));

    // The empty vector is spelled out because an empty limit and no limit mean opposite things: a
    // list without items decides nothing, while an absent one decides the whole collection.
    const auto empty = AutopilotDraftsActions::askFor(QStringLiteral("c1"), QStringLiteral("decline_all"),
                                                      std::vector<CollectionRow>{});
    EXPECT_EQ(empty.recordUids, std::optional<QStringList>(QStringList{})) << "an empty limit decides nothing";
    EXPECT_EQ(empty.changeUids, std::optional<QStringList>(QStringList{}));

    const auto whole = AutopilotDraftsActions::askFor(QStringLiteral("c1"), QStringLiteral("accept_all"), std::nullopt);
    EXPECT_FALSE(whole.recordUids.has_value()) << "an unlimited queue decides the whole collection";
    EXPECT_FALSE(whole.changeUids.has_value());
}

} // namespace
} // namespace pellum::test
