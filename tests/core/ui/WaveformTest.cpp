/*
 * Checks the waveform arithmetic first, then the two items that draw with it, and last the
 * per-clip player state. The math cases are tables of input and expected value, so a changed
 * threshold shows up as one failing row. The AudioPlayerState tests share one fake player between
 * clips: a press or seek on a clip goes into the fake, which answers through its signals, and the
 * clip's text, progress and notice are read back. The fake has no clock, so position and length
 * change only when a test calls report().
 */
#include "core/ui/AudioPlayerState.h"
#include "core/ui/WaveformItem.h"
#include "core/ui/WaveformMath.h"

#include <gtest/gtest.h>

#include <vector>

using pellum::ui::AudioPlayerState;
using pellum::ui::LiveWaveformItem;
using pellum::ui::VoiceNotePlayer;
using pellum::ui::WaveformItem;
using pellum::ui::WaveformMath;

namespace {

// A row of n bars of 2 with gaps of 2 needs 4n - 2 units: 5.9 holds one bar and 6 holds two, 154
// holds 39 and 158 holds 40. The count then rests at 40, still so at 200, and for wide areas
// follows about one bar per 7 units: 300 / 7 = 42.9 gives 43, 700 / 7 gives 100.
TEST(WaveformMath, BarCountForWidth)
{
    const std::vector<std::pair<double, int>> cases = {
        {0, 0}, {1.9, 0}, {2, 1}, {5.9, 1}, {6, 2}, {100, 25}, {150, 38}, {154, 39}, {158, 40}, {200, 40}, {300, 43}, {700, 100}};
    for (const auto& [width, bars] : cases)
        EXPECT_EQ(WaveformMath::barCountForWidth(width), bars) << width;
}

TEST(WaveformMath, Geometry)
{
    struct Case
    {
        int bars;
        double width;
        double barWidth;
        double gap;
    };
    // The gap is first worked out for bars of 2: 40 bars in 200 leave 120 for 39 gaps, about 3.08.
    // For 43 bars in 300 it would be 214 / 42 = 5.1, so the gap stops at 5 and the remaining 300 -
    // 42 * 5 = 90 is shared by the bars. In 400 units both caps hold, so 40 bars fill only 40 * 4
    // + 39 * 5 = 355. A single bar has no gap to divide by and still reports 2.
    const std::vector<Case> cases = {
        {1, 4, 2, 2},
        {25, 90, 2, 2},             // (90 - 50) / 24 < 2: gap 2, bar width 90/25 - 2 raised to 2
        {40, 200, 2, (200.0 - 80) / 39}, // a gap between 2 and 5 keeps bars of 2
        {43, 300, (300.0 - 210) / 43, 5}, // a gap just above 5 widens the bars instead
        {40, 400, 4, 5},            // wide gaps are capped at 5, bars grow up to 4
        {10, 38, 2, 2},             // gaps exactly 2
    };
    for (const auto& c : cases) {
        const auto g = WaveformMath::geometryForWidth(c.bars, c.width);
        EXPECT_DOUBLE_EQ(g.barWidth, c.barWidth) << c.bars << " " << c.width;
        EXPECT_DOUBLE_EQ(g.gap, c.gap) << c.bars << " " << c.width;
    }
}

TEST(WaveformMath, Resample)
{
    struct Case
    {
        QList<int> levels;
        int bars;
        QList<int> expected;
    };
    // Fewer bars than levels take the rounded mean of their bucket: 30 and 41 give 35.5, so 36,
    // and 1 and 2 give 1.5, so 2. More bars than levels repeat each level.
    const std::vector<Case> cases = {
        {{10, 20, 30}, 3, {10, 20, 30}},
        {{10, 20, 30}, 6, {10, 10, 20, 20, 30, 30}},
        {{10, 20, 30, 41}, 2, {15, 36}},
        {{1, 2, 3, 4, 5}, 2, {2, 4}}, // r = 2.5: buckets [0,2) and [2,5)
        {{100}, 3, {100, 100, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaveformMath::resample(c.levels, c.bars), c.expected);
}

TEST(WaveformMath, GeneratedLevelsDependOnlyOnTheId)
{
    // An empty level list is what switches to generated levels. They must be repeatable, or a clip
    // without levels would change its shape between two calls.
    const auto a = WaveformMath::levelsFor({}, "$event1", 40);
    EXPECT_EQ(a, WaveformMath::levelsFor({}, "$event1", 40));
    EXPECT_NE(a, WaveformMath::levelsFor({}, "$event2", 40));
    ASSERT_EQ(a.size(), 40);
    for (int level : a) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 100);
    }
}

TEST(WaveformMath, HashSeed)
{
    EXPECT_EQ(WaveformMath::hashSeed(""), 0);
    // Each character multiplies the running value by 31 and adds its code: 97 for 'a', then 97 *
    // 31 + 98 = 3105.
    EXPECT_EQ(WaveformMath::hashSeed("ab"), 97 * 31 + 98);
    // Long texts wrap; the result is never negative.
    EXPECT_GE(WaveformMath::hashSeed(QString(40, QChar(u'z'))), 0);
}

TEST(WaveformMath, RatioAt)
{
    EXPECT_DOUBLE_EQ(WaveformMath::ratioAt(50, 100, false), 0.5);
    // The flag takes 6 off each side, so 112 leaves 100 usable units: x = 6 is the start and x =
    // 56 gives (56 - 6) / 100 = 0.5. Positions outside are clamped to 0 or 1.
    EXPECT_DOUBLE_EQ(WaveformMath::ratioAt(6, 112, true), 0.0);
    EXPECT_DOUBLE_EQ(WaveformMath::ratioAt(56, 112, true), 0.5);
    EXPECT_DOUBLE_EQ(WaveformMath::ratioAt(200, 112, true), 1.0);
    EXPECT_DOUBLE_EQ(WaveformMath::ratioAt(-5, 100, false), 0.0);
    // A width of 12 is all inset. The zero usable width must give 0 and not a division by zero.
    EXPECT_DOUBLE_EQ(WaveformMath::ratioAt(5, 12, true), 0.0);
}

TEST(WaveformMath, TimeTexts)
{
    // Fractions of a second are cut, not rounded. formatTime lets minutes run past 59, so 3900 s
    // is 65:00, while formatDuration changes to hours at 3600 s.
    EXPECT_EQ(WaveformMath::formatTime(7.9, true), "0:07");
    EXPECT_EQ(WaveformMath::formatTime(225, true), "3:45");
    EXPECT_EQ(WaveformMath::formatTime(3900, true), "65:00");
    EXPECT_EQ(WaveformMath::formatTime(0, false), "--");
    EXPECT_EQ(WaveformMath::formatDuration(59), "0:59");
    EXPECT_EQ(WaveformMath::formatDuration(600), "10:00");
    EXPECT_EQ(WaveformMath::formatDuration(754), "12:34");
    EXPECT_EQ(WaveformMath::formatDuration(3600), "1:00:00");
    EXPECT_EQ(WaveformMath::formatDuration(3723), "1:02:03");
}

TEST(WaveformMath, LiveEnvelope)
{
    const auto levels = WaveformMath::liveEnvelope(7, 1.0);
    // The curve is a parabola around the middle bar: 1 - (d / 3)^2 for a distance d, so 8/9 one
    // bar away, 5/9 two away and 0 at the ends.
    const std::vector<double> expected = {0, 5.0 / 9, 8.0 / 9, 1, 8.0 / 9, 5.0 / 9, 0};
    ASSERT_EQ(levels.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(levels[i], expected[i], 1e-9) << i;
    // Even count: the leftmost bar is 0, the rightmost is not.
    const auto even = WaveformMath::liveEnvelope(4, 1.0);
    EXPECT_EQ(even.front(), 0);
    EXPECT_GT(even.back(), 0);
    EXPECT_EQ(WaveformMath::liveEnvelope(1, 0.4), QList<double>{0.4});
}

TEST(WaveformItem, PaintsPlayedBarsUpToTheProgress)
{
    WaveformItem item;
    item.setSize({40, 24}); // 10 bars
    item.setLevels({0, 10, 20, 30, 40, 50, 60, 70, 80, 150});
    item.setProgress(0.5);
    const auto bars = item.bars();
    ASSERT_EQ(bars.size(), 10);
    // Progress 0.5 of ten bars marks the first five, indices 0 to 4.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bars[i].played, i <= 4) << i;
    // Level 0 is a short bar, not a gap; levels above 100 overflow the area.
    EXPECT_DOUBLE_EQ(bars[0].rect.height(), 24 * 0.05);
    // 150 percent of 24 is 36. The bar stays centred, so its top is (24 - 36) / 2 = -6.
    EXPECT_DOUBLE_EQ(bars[9].rect.height(), 36);
    EXPECT_DOUBLE_EQ(bars[9].rect.top(), -6);
}

TEST(WaveformItem, NarrowAreas)
{
    WaveformItem item;
    item.setSize({1.5, 24});
    EXPECT_TRUE(item.bars().isEmpty());
    item.setSize({5, 24});
    ASSERT_EQ(item.bars().size(), 1);
    EXPECT_DOUBLE_EQ(item.bars()[0].rect.width(), 2);
    // The bubble layout insets 6 at each side.
    item.setBubble(true);
    // 13 less the two insets leaves 1, which is under the 2 one bar needs.
    item.setSize({13, 28});
    EXPECT_TRUE(item.bars().isEmpty());
}

TEST(LiveWaveformItem, ClampsTheAmplitude)
{
    LiveWaveformItem item;
    item.setSize({28, 40}); // 7 bars
    // A negative amplitude counts as 0, and each bar then rests at the floor of 0.05, the same
    // floor that holds the end bars up at full amplitude.
    item.setAmplitude(-20);
    for (double h : item.barHeights())
        EXPECT_DOUBLE_EQ(h, 0.05);
    item.setAmplitude(150);
    EXPECT_EQ(item.amplitude(), 100);
    const auto heights = item.barHeights();
    ASSERT_EQ(heights.size(), 7);
    EXPECT_DOUBLE_EQ(heights[0], 0.05);
    EXPECT_DOUBLE_EQ(heights[3], 1.0);
    EXPECT_EQ(item.durationText(59.9), "0:59");
}

// The shared player as the tests drive it.
class FakeVoiceNotePlayer : public VoiceNotePlayer
{
public:
    // Empty while no clip is current.
    QString id;
    State st = State::Idle;
    double pos = 0;
    double dur = 0;
    std::vector<double> seeks;
    int plays = 0;
    // Works once: play() clears it, so the press after a failure succeeds.
    bool failNextPlay = false;

    QString currentId() const override { return id; }
    State state() const override { return st; }
    double position() const override { return pos; }
    double duration() const override { return dur; }
    void play(const QString& clip, const QString&, bool) override
    {
        ++plays;
        if (failNextPlay) {
            failNextPlay = false;
            // The id stays set while the error is signalled, so a listener can tell which clip
            // failed. It is cleared only afterwards, so the clip's notice has to outlive its being
            // current.
            id = clip;
            st = State::Error;
            emit stateChanged(st, id);
            id.clear();
            emit currentIdChanged();
            return;
        }
        // Compares with the previous clip, so id may be overwritten only after this choice. A
        // second press on the playing clip pauses; another clip, or a paused one, plays.
        if (id == clip && st == State::Playing)
            st = State::Paused;
        else
            st = State::Playing;
        id = clip;
        emit currentIdChanged();
        emit stateChanged(st, id);
    }
    // Records the request and leaves pos alone, so shown progress moves only through report() or a
    // drag.
    void seek(double seconds) override { seeks.push_back(seconds); }
    void report(double position, double duration)
    {
        // Both values are stored before the signal, so a listener never reads a new position with
        // an old length.
        pos = position;
        dur = duration;
        emit progressChanged();
    }
};

TEST(AudioPlayerState, InactiveClipShowsItsLength)
{
    FakeVoiceNotePlayer player;
    AudioPlayerState clip(&player);
    clip.setClipId("a");
    struct Case
    {
        double durationMs;
        const char* text;
    };
    // Lengths here are in milliseconds, the player's in seconds: 3'900'000 ms is 3900 s. 999 ms is
    // a known length that cuts to 0:00, while 0 and -1 mean unknown.
    for (const auto& c : {Case{3'900'000, "65:00"}, Case{999, "0:00"}, Case{0, "--"}, Case{-1, "--"}}) {
        clip.setDurationMs(c.durationMs);
        EXPECT_EQ(clip.timeText(), c.text) << c.durationMs;
    }
    EXPECT_DOUBLE_EQ(clip.shownProgress(), 0);
}

TEST(AudioPlayerState, ActiveClipCountsUpAndSeeks)
{
    FakeVoiceNotePlayer player;
    AudioPlayerState clip(&player);
    clip.setClipId("a");
    clip.setDurationMs(20'000);
    int starts = 0;
    QObject::connect(&clip, &AudioPlayerState::playStart, [&] { ++starts; });
    clip.handlePlayPause();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(clip.playing());
    EXPECT_EQ(clip.timeText(), "0:00");
    player.report(5, 0);
    EXPECT_EQ(clip.timeText(), "0:05");
    // Until the player knows the length, durationMs stands in for seeking.
    clip.tapDown(50, 100);
    ASSERT_EQ(player.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(player.seeks[0], 10);
    player.report(5, 40);
    // The player's own length now wins: 0.25 of 40 s is 10 s, where the 20 s of durationMs would
    // give 5.
    clip.handleSeek(0.25);
    EXPECT_DOUBLE_EQ(player.seeks.back(), 10);
    EXPECT_DOUBLE_EQ(clip.shownProgress(), 0.125);
    // Pressing again pauses the same clip without a new start.
    clip.handlePlayPause();
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(clip.playing());
}

TEST(AudioPlayerState, SeekingAnotherClipIsIgnored)
{
    FakeVoiceNotePlayer player;
    AudioPlayerState a(&player);
    AudioPlayerState b(&player);
    a.setClipId("a");
    b.setClipId("b");
    b.setDurationMs(10'000);
    a.handlePlayPause();
    // The player holds clip a, so b's tap must not move it, although b knows its own length.
    b.tapDown(50, 100);
    b.handleSeek(0.5);
    EXPECT_TRUE(player.seeks.empty());
    // No length known at all: nothing to seek to.
    player.report(0, 0);
    a.handleSeek(0.5);
    EXPECT_TRUE(player.seeks.empty());
}

TEST(AudioPlayerState, DragSeeksOnceAtTheEndInTheBubbleOnly)
{
    FakeVoiceNotePlayer player;
    AudioPlayerState clip(&player);
    clip.setClipId("a");
    clip.handlePlayPause();
    player.report(0, 100);
    clip.dragTo(56, 112); // compact layout: no drag seeking
    EXPECT_FALSE(clip.dragging());
    clip.setBubble(true);
    // With the insets, 31 is (31 - 6) / 100 = 0.25 and 56 is 0.5. Shown progress follows the
    // finger while the player hears nothing until dragEnd().
    clip.dragTo(31, 112);
    clip.dragTo(56, 112);
    EXPECT_DOUBLE_EQ(clip.shownProgress(), 0.5);
    EXPECT_TRUE(player.seeks.empty());
    clip.dragEnd();
    ASSERT_EQ(player.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(player.seeks[0], 50);
    clip.dragTo(106, 112);
    // Cancelling drops the dragged ratio, and the progress falls back to the player's position,
    // still 0.
    clip.dragCancel();
    EXPECT_EQ(player.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(clip.shownProgress(), 0);
}

TEST(AudioPlayerState, FailureShowsTheNoticeUntilTapped)
{
    FakeVoiceNotePlayer player;
    AudioPlayerState clip(&player);
    AudioPlayerState other(&player);
    clip.setClipId("a");
    other.setClipId("b");
    player.failNextPlay = true;
    clip.handlePlayPause();
    EXPECT_TRUE(clip.unavailable());
    // Both clips hear the same error signal; the id in it keeps b from showing a's notice.
    EXPECT_FALSE(other.unavailable());
    // One press both clears the notice and plays again, which is why three presses make three
    // plays at the end.
    clip.handlePlayPause();
    EXPECT_FALSE(clip.unavailable());
    EXPECT_TRUE(clip.playing());
    player.failNextPlay = true;
    player.id.clear();
    clip.handlePlayPause();
    EXPECT_TRUE(clip.unavailable());
    EXPECT_EQ(player.plays, 3);
}

} // namespace
