/*
 * Runs a BuddySimulation by hand and checks the pose, the ticker and the wake state it reports.
 * The Rig supplies what the simulation would otherwise take from outside: frame times through
 * onTick, a wall clock in milliseconds and the random draws. Tests give the Rig a mood when the
 * first-shown behaviour matters, or start in Chilling and call setMood to get a change of mood,
 * since the two can begin differently. They then run frames and compare values with formulas, or
 * collect the times at which a value changed and check the gaps.
 */
#include "core/ui/BuddySimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

using pellum::ui::BuddyMood;
using pellum::ui::BuddyPonder;
using pellum::ui::BuddySimulation;

namespace {

// Seconds per frame at 60 Hz. Upper bounds on durations add one of these, because the end of a
// phase shows at the first frame after it is due.
constexpr double kFrame = 1.0 / 60;

// A mascot on a fake wall clock and a seeded random source; `script` answers draws first.
struct Rig
{
    // Size and mood are set before show(), so the given mood is the one first shown, not a change
    // of mood. The repaint counter is hooked up just before show(), so it leaves out the two
    // setters.
    explicit Rig(BuddyMood mood, double size = 30, unsigned seed = 7)
        : engine(seed)
    {
        sim.setSize(size);
        sim.setMood(mood);
        sim.changed = [this] { ++repaints; };
        sim.show();
    }

    // Advances both clocks together and stops early once the ticker stops, so n is an upper limit
    // and a large n means "until it rests".
    void frames(int n, double dt = kFrame)
    {
        for (int i = 0; i < n && sim.tickerRunning(); ++i) {
            elapsed += dt;
            // Whole milliseconds: a 60 Hz frame is 16.67 ms and rounds to 17, so 60 frames move
            // the wall clock 1020 ms while elapsed moves 1 s.
            nowMs += static_cast<qint64>(std::lround(dt * 1000));
            sim.onTick(elapsed);
        }
    }

    std::mt19937 engine;
    std::deque<double> script;
    qint64 nowMs = 5'000'000;
    double elapsed = 0;
    int repaints = 0;
    // Declared last, so the members its callbacks read are constructed first. The callbacks hold
    // `this`, so a Rig must not be copied or moved.
    BuddySimulation sim{[this] {
                            if (!script.empty()) {
                                const double v = script.front();
                                script.pop_front();
                                return v;
                            }
                            return std::uniform_real_distribution<double>(0, 1)(engine);
                        },
                        [this] { return nowMs; }};
};

TEST(BuddySimulation, StillMoodsRestAtOnceWithoutTicking)
{
    for (BuddyMood mood : {BuddyMood::Static, BuddyMood::AutopilotStatic}) {
        Rig rig(mood);
        EXPECT_FALSE(rig.sim.tickerRunning());
        EXPECT_TRUE(rig.sim.settled());
        EXPECT_EQ(rig.sim.pose().visor, mood == BuddyMood::AutopilotStatic ? 1 : 0);
        EXPECT_EQ(rig.sim.pose().glint, 1000);
        EXPECT_GT(rig.repaints, 0);
    }
}

TEST(BuddySimulation, ThinkingToStaticEasesAQuarterPerFrameThenStops)
{
    Rig rig(BuddyMood::Chilling);
    rig.sim.setMood(BuddyMood::Thinking);
    rig.frames(120);
    const double think = rig.sim.pose().thinkAmount;
    const double tilt = rig.sim.pose().tilt;
    ASSERT_GT(think, 0.9);
    ASSERT_GT(std::abs(tilt), 0.5);
    rig.sim.setMood(BuddyMood::Static);
    // The still mood may not stop the ticker until what is left of Thinking has eased away.
    ASSERT_TRUE(rig.sim.tickerRunning());
    rig.frames(1);
    EXPECT_NEAR(rig.sim.pose().thinkAmount, think * 0.75, 1e-9);
    EXPECT_NEAR(rig.sim.pose().tilt, tilt * 0.75, 1e-9);
    // Easing alone would leave about 1e-25 of the start value after 200 frames (0.75 to the
    // 200th), so the exact zero below needs the snap.
    rig.frames(200);
    EXPECT_FALSE(rig.sim.tickerRunning());
    EXPECT_TRUE(rig.sim.settled());
    EXPECT_EQ(rig.sim.pose().tilt, 0); // snapped exactly
}

TEST(BuddySimulation, ReduceMotionShowsEachMoodsRestPose)
{
    struct Case
    {
        BuddyMood mood;
        double visor;
        double glint;
        double openness;
        double sleepiness;
        double glassAmount;
        double lookRange;
    };
    const std::vector<Case> cases = {
        {BuddyMood::Static, 0, 1000, 1, 0, 0, 15},      {BuddyMood::Chilling, 0, 1000, 1, 0, 0, 15},
        {BuddyMood::Thinking, 0, 1000, 1, 0, 0, 16},    {BuddyMood::Snoozing, 0, 1000, 0, 1, 0, 15},
        {BuddyMood::Looking, 0, 1000, 1, 0, 1, 11},     {BuddyMood::Autopilot, 1, -24, 1, 0, 0, 15},
        {BuddyMood::AutopilotStatic, 1, 1000, 1, 0, 0, 15},
    };
    for (const Case& c : cases) {
        Rig rig(c.mood);
        rig.frames(30);
        rig.sim.setReduceMotion(true);
        const auto& p = rig.sim.pose();
        EXPECT_FALSE(rig.sim.tickerRunning()) << int(c.mood);
        EXPECT_EQ(p.visor, c.visor) << int(c.mood);
        EXPECT_EQ(p.glint, c.glint) << int(c.mood);
        EXPECT_EQ(p.openness, c.openness) << int(c.mood);
        EXPECT_EQ(p.sleepiness, c.sleepiness) << int(c.mood);
        EXPECT_EQ(p.glassAmount, c.glassAmount) << int(c.mood);
        EXPECT_EQ(p.lookRange, c.lookRange) << int(c.mood);
        EXPECT_EQ(p.lookX, 0);
        EXPECT_EQ(p.blink, 0);
        // Pointer events do not wake a frozen mascot.
        rig.sim.onPointer({1, 1});
        EXPECT_FALSE(rig.sim.tickerRunning());
    }
}

TEST(BuddySimulation, SnoozingFallsAsleepAndATapWakesItFor2500Ms)
{
    Rig rig(BuddyMood::Chilling);
    rig.sim.setMood(BuddyMood::Snoozing);
    rig.frames(600);
    EXPECT_FALSE(rig.sim.tickerRunning());
    EXPECT_EQ(rig.sim.pose().openness, 0);
    EXPECT_EQ(rig.sim.pose().sleepiness, 1);
    EXPECT_NEAR(rig.sim.pose().lookY, 0.35, 0.01); // looking down

    rig.sim.onTapDown({15, 15});
    EXPECT_TRUE(rig.sim.tickerRunning());
    rig.frames(60);
    EXPECT_GT(rig.sim.pose().openness, 0.9);
    rig.frames(600);
    EXPECT_FALSE(rig.sim.tickerRunning()); // asleep again once the tap went stale
    EXPECT_GE(rig.elapsed, 2.5);
    EXPECT_EQ(rig.sim.pose().openness, 0);
}

TEST(BuddySimulation, HoverWithinTwelveOfTheBoxKeepsASnoozingMascotAwake)
{
    // A 30-wide mascot is 30 x 200 / 184 = 32.6 high.
    const std::vector<std::pair<QPointF, bool>> cases = {
        {{15, 15}, true}, {{-11.9, 15}, true}, {{-12, 15}, false}, {{41.9, 15}, true}, {{42, 15}, false},
        {{15, -12}, false}, {{15, 44.5}, true}, {{15, 44.7}, false},
    };
    for (const auto& [position, awake] : cases) {
        Rig rig(BuddyMood::Snoozing);
        rig.sim.onPointer(position);
        EXPECT_EQ(rig.sim.wakeActive(), awake) << position.x() << "," << position.y();
        // Moves the wall clock without a frame, so wakeActive() has to judge the age when asked:
        // 3199 ms still counts, 3200 does not.
        rig.nowMs += 3199;
        EXPECT_EQ(rig.sim.wakeActive(), awake);
        rig.nowMs += 1;
        EXPECT_FALSE(rig.sim.wakeActive()); // each event counts for 3.2 s
    }
}

TEST(BuddySimulation, ChillingGazeTowardANearPointer)
{
    struct Case
    {
        bool follow;
        double distance;
        bool near;
        double gaze;
    };
    // The eye centre of a 30 px mascot is (15, 32.6 x 0.46); the radius is 500.
    const std::vector<Case> cases = {
        {true, 100, true, std::pow(100.0 / 500, 0.8)}, // 0.276
        {true, 499, true, std::pow(499.0 / 500, 0.8)},
        {true, 500, false, 0},
        {false, 100, false, 0},
    };
    for (const Case& c : cases) {
        Rig rig(BuddyMood::Chilling);
        rig.sim.setFollowPointer(c.follow);
        rig.sim.setPointerRadius(500);
        const QPointF centre(15, 30 * 200.0 / 184 * 0.46);
        // The pointer is sent again before each frame so that it stays fresh during the two
        // seconds the gaze gets to reach its target.
        for (int i = 0; i < 120; ++i) {
            rig.sim.onPointer(centre + QPointF(c.distance, 0));
            rig.frames(1);
        }
        EXPECT_EQ(rig.sim.pointerNear(), c.near) << c.distance;
        if (c.near) {
            EXPECT_NEAR(rig.sim.pose().lookX, c.gaze, 1e-3) << c.distance;
            EXPECT_NEAR(rig.sim.pose().lookY, 0, 1e-3);
        }
    }
}

TEST(BuddySimulation, ChillingPointerLeavingStartsAQuickSearchOneTimeInThree)
{
    for (double draw : {0.2, 0.5}) {
        Rig rig(BuddyMood::Chilling);
        rig.sim.setFollowPointer(true);
        rig.sim.onPointer({20, 20});
        rig.frames(2);
        rig.nowMs += 3200; // the pointer goes stale: it left
        // Filled only now, so that the earlier frames cannot use up the draws. The first value
        // decides: 0.2 is below one third and starts a search, 0.5 is not and leaves seekUntil at
        // -1.
        rig.script = {draw, 0.5, 0.5};
        rig.frames(1);
        const double clock = rig.sim.pose().clock;
        if (draw < 1.0 / 3)
            EXPECT_NEAR(rig.sim.pose().seekUntil, clock + 2.5, 1e-9);
        else
            EXPECT_EQ(rig.sim.pose().seekUntil, -1);
    }
}

// Clock values at which `value` changed.
template<typename Get>
std::vector<double> changes(Rig& rig, double seconds, Get value)
{
    // The pose is read once after each frame, so the times are exact to one frame. The starting
    // value is not a change, and a new value equal to the old one goes unseen.
    std::vector<double> at;
    double last = value(rig.sim.pose());
    for (int i = 0; i < seconds * 60; ++i) {
        rig.frames(1);
        const double now = value(rig.sim.pose());
        if (now != last)
            at.push_back(rig.sim.pose().clock);
        last = now;
    }
    return at;
}

TEST(BuddySimulation, ChillingGlancesEvery1Point3To3Point4Seconds)
{
    Rig rig(BuddyMood::Chilling);
    const auto at = changes(rig, 120, [](const auto& p) { return p.glanceX; });
    ASSERT_GT(at.size(), 30u);
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], 1.3 - 1e-9);
        EXPECT_LE(at[i] - at[i - 1], 3.4 + kFrame);
    }
}

TEST(BuddySimulation, ThinkingCyclesThroughItsPhases)
{
    Rig rig(BuddyMood::Chilling);
    rig.sim.setMood(BuddyMood::Thinking);
    struct Phase
    {
        BuddyPonder ponder;
        double start;
        double tiltSide;
    };
    // The change from Chilling starts a Search at clock 0, as no frame has run yet. Each later
    // entry is added at the first frame in which ponder differs, with the tilt side of that frame.
    std::vector<Phase> phases = {{BuddyPonder::Search, 0, rig.sim.pose().tiltSide}};
    for (int i = 0; i < 120 * 60; ++i) {
        rig.frames(1);
        const auto& p = rig.sim.pose();
        if (p.ponder != phases.back().ponder)
            phases.push_back({p.ponder, p.clock, p.tiltSide});
    }
    ASSERT_GT(phases.size(), 40u);
    int ahas = 0, nos = 0;
    for (size_t i = 0; i + 1 < phases.size(); ++i) {
        const double length = phases[i + 1].start - phases[i].start;
        switch (phases[i].ponder) {
        case BuddyPonder::Search:
            EXPECT_GE(length, i == 0 ? 0.9 : 0.8);
            EXPECT_LE(length, (i == 0 ? 1.4 : 1.5) + kFrame);
            EXPECT_EQ(phases[i + 1].ponder, BuddyPonder::Consider);
            break;
        case BuddyPonder::Consider: EXPECT_NEAR(length, 0.45, kFrame + 1e-9); break;
        case BuddyPonder::Aha:
            ++ahas;
            EXPECT_NEAR(length, 0.7, kFrame + 1e-9);
            EXPECT_EQ(phases[i + 1].tiltSide, phases[i].tiltSide);
            break;
        case BuddyPonder::No:
            ++nos;
            EXPECT_NEAR(length, 0.45, kFrame + 1e-9);
            EXPECT_EQ(phases[i + 1].tiltSide, -phases[i].tiltSide); // the tilt flips after a no
            break;
        }
    }
    EXPECT_GT(ahas, 0);
    EXPECT_GT(nos, ahas); // 60 % against 40 %
}

TEST(BuddySimulation, ThinkingWhenFirstShownStartsByConsidering)
{
    Rig rig(BuddyMood::Thinking);
    rig.frames(1);
    EXPECT_EQ(rig.sim.pose().ponder, BuddyPonder::Consider);
    rig.frames(26);
    EXPECT_EQ(rig.sim.pose().ponder, BuddyPonder::Consider);
    rig.frames(2);
    EXPECT_NE(rig.sim.pose().ponder, BuddyPonder::Consider);
}

TEST(BuddySimulation, AutopilotSweepsThreeLinesWithTheGlintCrossingTheVisor)
{
    struct Case
    {
        double t; // seconds since the sweep began
        double glint;
    };
    // The glint runs from -72 to 72 in the first 55 % of 1.28 s, about 0.704 s: 0.352 is halfway
    // and gives 0, 0.71 is past the end and gives 1000. A line takes 1.6 s, so at 1.6 the next one
    // starts at -72.
    const std::vector<Case> cases = {
        {0, -72}, {0.352, 0}, {0.703, 72 * (0.703 / 1.28 * 2 / 0.55 - 1)}, {0.71, 1000}, {1.4, 1000}, {1.6, -72},
    };
    for (const Case& c : cases) {
        Rig rig(BuddyMood::Chilling);
        rig.sim.setMood(BuddyMood::Autopilot);
        // step() takes the time directly, so one call can cover 1.6 s, which onTick would cut to
        // 0.05 s.
        rig.sim.step(c.t);
        EXPECT_NEAR(rig.sim.pose().glint, c.glint, 1e-6) << c.t;
    }
    // Mid-line the eyes sit on rows -0.4, 0 and 0.4, then back at the top.
    Rig rig(BuddyMood::Chilling);
    rig.sim.setMood(BuddyMood::Autopilot);
    double lineStart = rig.sim.pose().clock;
    for (double row : {-0.4, 0.0, 0.4, -0.4}) {
        // Relies on Autopilot keeping the ticker running, since frames() does nothing otherwise
        // and the clock would not reach 0.9.
        while (rig.sim.pose().clock - lineStart < 0.9)
            rig.frames(1);
        EXPECT_NEAR(rig.sim.pose().lookY, row, 0.01);
        EXPECT_GT(rig.sim.pose().lookX, 0.1); // right of centre, late in the line
        // Added up rather than read back from the clock, so that the overshoot of a frame does not
        // build up from line to line.
        lineStart += 1.6;
    }
}

TEST(BuddySimulation, LookingMovesTheMagnifierAndGrowsTheEyeUnderIt)
{
    Rig rig(BuddyMood::Chilling);
    rig.sim.setMood(BuddyMood::Looking);
    EXPECT_EQ(rig.sim.pose().glassX, 38); // enters from the lower right
    EXPECT_EQ(rig.sim.pose().glassY, 40);
    const auto at = changes(rig, 60, [](const auto& p) { return p.nextGlassMove; });
    ASSERT_GT(at.size(), 40u);
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], 0.65 - 1e-9);
        EXPECT_LE(at[i] - at[i - 1], 1.2 + kFrame);
    }
    // The test writes to the live pose. Glass and target are put on the same spot and the next
    // move is pushed 1000 s ahead, so the magnifier stays over the left eye while the scales ease
    // for 2 s.
    auto& p = rig.sim.pose();
    p.glassX = p.glassTargetX = -20 + 16;
    p.glassY = p.glassTargetY = -3;
    p.nextGlassMove = p.clock + 1000;
    rig.frames(120);
    EXPECT_NEAR(p.leftEyeScale, 1.7, 1e-3);
    EXPECT_NEAR(p.rightEyeScale, 1, 1e-3);
    EXPECT_NEAR(p.glassAmount, 1, 1e-3);
}

TEST(BuddySimulation, LookingWhenFirstShownFadesTheMagnifierInFromAbove)
{
    Rig rig(BuddyMood::Looking);
    EXPECT_EQ(rig.sim.pose().glassY, -26);
    EXPECT_EQ(rig.sim.pose().glassAmount, 0);
    rig.frames(1);
    EXPECT_GT(rig.sim.pose().glassAmount, 0);
    EXPECT_LT(rig.sim.pose().glassAmount, 0.2);
}

TEST(BuddySimulation, MoodChangesKeepTheClock)
{
    Rig rig(BuddyMood::Chilling);
    rig.frames(90);
    const double clock = rig.sim.pose().clock;
    const double bob = rig.sim.pose().bob;
    rig.sim.setMood(BuddyMood::Thinking);
    rig.sim.setMood(BuddyMood::Chilling);
    // Going to Thinking and back without a frame between must leave the clock and the bob as they
    // were, or the mascot would jump.
    EXPECT_EQ(rig.sim.pose().clock, clock);
    rig.frames(1);
    EXPECT_NEAR(rig.sim.pose().bob, bob, 0.01);
}

TEST(BuddySimulation, StalledFramesAreClampedToFiftyMilliseconds)
{
    Rig rig(BuddyMood::Chilling);
    rig.frames(1);
    const double clock = rig.sim.pose().clock;
    rig.frames(1, 2.0);
    EXPECT_NEAR(rig.sim.pose().clock - clock, 0.05, 1e-12);
}

TEST(BuddySimulation, BlinksOnlyWhileChillingOrThinking)
{
    for (BuddyMood mood : {BuddyMood::Chilling, BuddyMood::Thinking, BuddyMood::Looking, BuddyMood::Autopilot}) {
        Rig rig(mood);
        double most = 0;
        for (int i = 0; i < 600; ++i) {
            rig.frames(1);
            // The highest value over 10 s counts, since a blink can begin and end anywhere within
            // the run.
            most = std::max(most, rig.sim.pose().blink);
        }
        const bool blinks = mood == BuddyMood::Chilling || mood == BuddyMood::Thinking;
        EXPECT_EQ(most > 0.9, blinks) << int(mood);
    }
}

} // namespace
