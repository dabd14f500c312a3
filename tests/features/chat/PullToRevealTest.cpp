// The pull on the top of the chat list: where a release opens the search, what it counts,
// and that only a drag begun at the top pulls.
#include "features/chat/presentation/PullToReveal.h"

#include "features/chat/presentation/ChatUsage.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace pellum::chat {
namespace {

class PullToRevealTest : public ::testing::Test
{
protected:
    // Records the usage calls as text lines, so a test can compare exactly what was counted,
    // including nothing at all.
    std::shared_ptr<RecordingChatUsage> usage = std::make_shared<RecordingChatUsage>();
};

TEST_F(PullToRevealTest, ReleasesAtTheThresholds)
{
    struct Case
    {
        double pulled;
        bool reveals;
        QStringList counted;
    };
    // The rows sit on both sides of two limits. A release below 24 counts nothing, from 24 it
    // counts a pull that did not open the search, and from 92 it opens the search.
    const Case cases[] = {
        {23, false, {}},
        {24, false, {QStringLiteral("searchPulled false")}},
        {91, false, {QStringLiteral("searchPulled false")}},
        {92, true, {QStringLiteral("searchPulled true")}},
        {300, true, {QStringLiteral("searchPulled true")}},
    };
    for (const auto& c : cases) {
        usage->clear();
        PullToReveal pull(*usage);
        QSignalSpy reveal(&pull, &PullToReveal::revealRequested);
        QSignalSpy snapBack(&pull, &PullToReveal::snapBack);
        pull.dragStarted(true);
        // dragMoved() takes the distance since the drag began, not a step. For 24 the moves are 12
        // and 24 and the pull ends at 24, where adding them up would give 36.
        pull.dragMoved(c.pulled / 2);
        pull.dragMoved(c.pulled);
        EXPECT_EQ(pull.pull(), std::min(c.pulled, PullToReveal::kMaxPull));
        pull.dragEnded();
        EXPECT_EQ(reveal.count(), 0) << "the search opens after the frame, not during it";
        // The reveal is still outstanding when dragEnded() returns, so the signals can be counted
        // only after this.
        pellum::test::settle();
        EXPECT_EQ(reveal.count(), c.reveals ? 1 : 0) << c.pulled;
        // Each release snaps back once, whether it reveals or not, even at 23 where nothing is
        // counted.
        EXPECT_EQ(snapBack.count(), 1) << c.pulled;
        EXPECT_EQ(usage->lines(), c.counted) << c.pulled;
        EXPECT_FALSE(pull.dragging());
    }
}

TEST_F(PullToRevealTest, ADragAwayFromTheTopNeverReveals)
{
    PullToReveal pull(*usage);
    QSignalSpy reveal(&pull, &PullToReveal::revealRequested);
    pull.dragStarted(false);
    // 116 is well past the 92 that would open the search, so only the start away from the top can
    // hold it back.
    pull.dragMoved(116);
    EXPECT_EQ(pull.pull(), 0);
    pull.dragEnded();
    pellum::test::settle();
    EXPECT_EQ(reveal.count(), 0);
    EXPECT_TRUE(usage->lines().isEmpty());
}

TEST_F(PullToRevealTest, LeavingTheTopEndsThePull)
{
    PullToReveal pull(*usage);
    QSignalSpy reveal(&pull, &PullToReveal::revealRequested);
    pull.dragStarted(true);
    pull.dragMoved(50);
    // Leaving the top at 50 is counted like a release there: past 24 but short of 92, so a pull
    // that did not open the search.
    pull.leftTop();
    EXPECT_FALSE(pull.dragging());
    // 100 would be enough to reveal if the drag were still running.
    pull.dragMoved(100);
    EXPECT_EQ(pull.pull(), 50) << "the ended drag no longer pulls";
    pellum::test::settle();
    EXPECT_EQ(reveal.count(), 0);
    EXPECT_EQ(usage->lines(), QStringList{QStringLiteral("searchPulled false")});
}

TEST_F(PullToRevealTest, ANewDragAtTheTopStopsTheSnapBack)
{
    PullToReveal pull(*usage);
    QSignalSpy stop(&pull, &PullToReveal::stopSnapBack);
    pull.dragStarted(true);
    // The stop is signalled at each start at the top, even when no snap back is running.
    EXPECT_EQ(stop.count(), 1);
    pull.dragStarted(false);
    EXPECT_EQ(stop.count(), 1);
}

} // namespace
} // namespace pellum::chat
