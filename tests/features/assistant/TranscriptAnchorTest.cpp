// How the transcript keeps the newest exchange in view: the glide to the rest position on the
// app clock, the hold's corrections, the lengthened extent, and letting go; and how results
// arriving after an action wipe in.
#include "features/assistant/state/VarnelTranscriptAnchor.h"

#include "core/async/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pellum::assistant::test {
namespace transcript_anchor_test {

using State = VarnelTranscriptAnchor::State;
using ms = async::Clock::Duration;

//! A list 600 high scrolled to `offset`, whose rows stand at content positions; its frames
//! are drawn when the test says.
struct FakeList
{
    double offset = 0;
    double height = 600;
    double end = 0;
    int reveals = 0;
    int corrections = 0;
    std::vector<std::function<void()>> pending;

    VarnelAnchorListPorts ports()
    {
        return {[this] { return height; }, [this] { return offset; },
                [this](double d) {
                    offset += d;
                    ++corrections;
                },
                [this] {
                    offset = end;
                    ++reveals;
                },
                [this](std::function<void()> callback) { pending.push_back(std::move(callback)); }};
    }
    //! Draws a frame: what waited for it runs.
    void frame()
    {
        std::vector<std::function<void()>> due;
        due.swap(pending);
        for (auto& callback : due)
            callback();
    }
    //! A mark for a row whose top stands at \a top in the content.
    std::function<std::optional<double>()> rowAt(const double& top)
    {
        return [this, &top]() -> std::optional<double> { return top - offset; };
    }
};

class TranscriptAnchorTest : public ::testing::Test
{
protected:
    async::FakeClock clock;
    FakeList list;
    VarnelTranscriptAnchor anchor{list.ports()};

    //! An action of \a on whose new row stands at \a top, followed through its glide.
    void actAndSettle(VarnelTranscriptAnchor& on, const double& top)
    {
        on.act();
        on.addMark(list.rowAt(top));
        list.frame();
        clock.advance(ms(500));
        list.frame();
    }

    //! 8 + (600 - 8) / 3.
    const double rest = 8 + 592.0 / 3;
};

TEST_F(TranscriptAnchorTest, ANewBubbleGlidesToARestAThirdDownAndIsHeldThereAsTheTranscriptChanges)
{
    list.offset = 500;
    double old = 700;
    anchor.addMark(list.rowAt(old));
    EXPECT_EQ(anchor.state(), State::idle);

    anchor.act();
    EXPECT_EQ(anchor.state(), State::waiting) << "the anchoring waits for the frame with the new bubble";
    double bubble = 900;
    anchor.addMark(list.rowAt(bubble));
    list.frame();
    EXPECT_EQ(anchor.state(), State::gliding);
    EXPECT_DOUBLE_EQ(bubble - list.offset, 400) << "it starts where it was laid out";

    clock.advance(ms(96));
    const double halfway = bubble - list.offset;
    EXPECT_LT(halfway, 400);
    EXPECT_GT(halfway, rest);
    EXPECT_LT(halfway - rest, (400 - rest) / 2) << "easing out: most of the way early";
    clock.advance(ms(400));
    EXPECT_EQ(anchor.state(), State::holding);
    EXPECT_NEAR(bubble - list.offset, rest, 0.5) << "a last step of half a pixel or less is left";
    EXPECT_NEAR(anchor.floorOffset(), bubble - rest, 0.01);

    // A step line above opens: the bubble stays where it rests.
    list.frame();
    bubble += 50;
    anchor.relayout();
    EXPECT_NEAR(bubble - list.offset, rest, 0.01);
    EXPECT_EQ(anchor.state(), State::holding);
}

TEST_F(TranscriptAnchorTest, TheHoldCorrectsMoreThanHalfAPixelAtMostThreeTimesAFrameAndNeverBeforeTheStart)
{
    list.offset = 500;
    double bubble = 700;
    actAndSettle(anchor, bubble);
    ASSERT_EQ(anchor.state(), State::holding);

    const int before = list.corrections;
    bubble += 0.4;
    anchor.relayout();
    EXPECT_EQ(list.corrections, before) << "half a pixel or less is left";
    for (int i = 0; i < 5; ++i) {
        bubble += 10;
        anchor.relayout();
    }
    EXPECT_EQ(list.corrections, before + 3) << "three corrections a frame";
    list.frame();
    anchor.relayout();
    EXPECT_EQ(list.corrections, before + 4) << "the next frame corrects again";
    EXPECT_NEAR(bubble - list.offset, rest, 0.01);

    // The first message of a conversation, above the rest at offset 0, stays put.
    VarnelTranscriptAnchor first{list.ports()};
    list.offset = 0;
    double top = 40;
    actAndSettle(first, top);
    EXPECT_DOUBLE_EQ(list.offset, 0) << "no correction scrolls before the start";
    EXPECT_DOUBLE_EQ(first.floorOffset(), 0);
}

TEST_F(TranscriptAnchorTest, WithNothingNewToHoldItHoldsTheWaitingCardOrRevealsTheEndOnce)
{
    // A quiet answer adds no answer line: the card that waited when the action began is held.
    list.offset = 100;
    double card = 400;
    bool waits = true;
    anchor.addMark(list.rowAt(card), [&waits] { return waits; });
    anchor.act();
    waits = false;
    list.frame();
    EXPECT_EQ(anchor.state(), State::gliding);
    EXPECT_EQ(list.reveals, 0);

    // Nothing at all: the end, one more look after the next frame, then nothing more.
    VarnelTranscriptAnchor bare{list.ports()};
    bare.act();
    list.frame();
    EXPECT_EQ(list.reveals, 1);
    EXPECT_EQ(bare.state(), State::waiting);
    list.frame();
    EXPECT_EQ(bare.state(), State::idle);
    EXPECT_EQ(list.reveals, 1);

    // A bubble below the view: the end is revealed, and the bubble, now in view, glides.
    VarnelTranscriptAnchor below{list.ports()};
    list.offset = 0;
    list.end = 1500;
    double bubble = 1800;
    below.act();
    below.addMark(list.rowAt(bubble));
    list.frame();
    EXPECT_EQ(list.reveals, 2);
    list.frame();
    EXPECT_EQ(below.state(), State::gliding);
}

//! The bubble of an action may land after both looks that followed it: it is still held, from
//! the frame after it came; once the user scrolled, a late row is left alone.
TEST_F(TranscriptAnchorTest, ABubbleThatComesAfterTheLooksIsStillHeld)
{
    list.offset = 400;
    list.end = 400;
    anchor.act();
    list.frame();
    list.frame();
    ASSERT_EQ(anchor.state(), State::idle) << "nothing new to hold yet";
    EXPECT_EQ(list.reveals, 1);
    // Below the view: the end is revealed after the frame, not while the row is being made.
    list.end = 800;
    double bubble = 400 + 700;
    anchor.addMark(list.rowAt(bubble));
    EXPECT_EQ(anchor.state(), State::waiting);
    EXPECT_EQ(list.reveals, 1) << "nothing moves while the row is made";
    list.frame();
    EXPECT_EQ(list.reveals, 2) << "the late row's end is revealed";
    list.frame();
    EXPECT_EQ(anchor.state(), State::gliding);
    clock.advance(ms(500));
    list.frame();
    EXPECT_EQ(anchor.state(), State::holding);
    EXPECT_NEAR(bubble - list.offset, rest, 0.5);

    // A waiting card that comes late holds nothing; after a user scroll, neither does a bubble.
    VarnelTranscriptAnchor other{list.ports()};
    other.act();
    list.frame();
    list.frame();
    const int reveals = list.reveals;
    double card = list.offset + 300;
    other.addMark(list.rowAt(card), [] { return true; });
    EXPECT_EQ(other.state(), State::idle);
    other.release();
    double late = list.offset + 200;
    other.addMark(list.rowAt(late));
    EXPECT_EQ(other.state(), State::idle);
    list.frame();
    EXPECT_EQ(list.reveals, reveals);
}

TEST_F(TranscriptAnchorTest, AUserScrollLetsGoAResetDropsTheExtentAndARemovedRowDropsTheHold)
{
    list.offset = 500;
    double bubble = 1000;
    anchor.act();
    const int mark = anchor.addMark(list.rowAt(bubble));
    list.frame();
    clock.advance(ms(100));
    anchor.release();
    EXPECT_EQ(anchor.state(), State::idle);
    const double released = list.offset;
    clock.advance(ms(500));
    EXPECT_DOUBLE_EQ(list.offset, released) << "the glide stops at once";
    EXPECT_GT(anchor.floorOffset(), 0) << "the lengthened extent outlives the release";
    const double floor = anchor.floorOffset();
    // Scrolled further down, or laid out again where it is, the extent stays.
    list.offset = floor;
    anchor.scrolled();
    anchor.relayout();
    EXPECT_DOUBLE_EQ(anchor.floorOffset(), floor);
    // The user scrolls up: the extent comes along, never before the start.
    list.offset = floor - 250;
    anchor.scrolled();
    EXPECT_DOUBLE_EQ(anchor.floorOffset(), floor - 250);
    list.offset = floor;
    anchor.scrolled();
    EXPECT_DOUBLE_EQ(anchor.floorOffset(), floor - 250) << "scrolling back down lengthens nothing";
    list.offset = -20;
    anchor.relayout();
    EXPECT_DOUBLE_EQ(anchor.floorOffset(), 0);
    list.offset = released;
    anchor.reset();
    EXPECT_DOUBLE_EQ(anchor.floorOffset(), 0);

    anchor.act();
    list.frame();
    ASSERT_EQ(anchor.state(), State::waiting) << "the old bubble is no new mark: the end, then one more look";
    list.frame();
    anchor.act();
    double next = list.offset + 300;
    anchor.addMark(list.rowAt(next));
    list.frame();
    ASSERT_EQ(anchor.state(), State::gliding);
    anchor.removeMark(mark + 1);
    anchor.relayout();
    EXPECT_EQ(anchor.state(), State::idle) << "a held row that went drops the hold";
    clock.advance(ms(500));
}

//! Arrivals over the fixture's anchor, after an action that is being followed.
class ArrivalTest : public TranscriptAnchorTest
{
protected:
    void SetUp() override
    {
        anchor.act();
        list.frame();
        ASSERT_TRUE(anchor.acting());
    }

    //! An arrival of \a subject \a height tall, set up now.
    std::unique_ptr<VarnelArrival> arrival(const VarnelArrivalSubject& subject, double height = 100, bool animate = true)
    {
        auto made = std::make_unique<VarnelArrival>();
        made->setAnchor(&anchor);
        made->setSubject(QVariant::fromValue(subject));
        made->setAnimate(animate);
        made->setBoxHeight(height);
        made->setUp();
        return made;
    }

    VarnelArrivalSubject fresh(const char* key = "search:0")
    {
        owners.push_back(std::make_shared<int>(0));
        return {owners.back(), QString::fromLatin1(key)};
    }

    std::vector<std::shared_ptr<int>> owners;
};

TEST(ArrivalTimes, AResultIsRevealedAt1800PixelsASecondWithinItsBounds)
{
    const struct
    {
        double height;
        std::int64_t ms;
    } cases[] = {{100, 260}, {900, 500}, {2000, 620}, {0, 260}, {-5, 260}, {468, 260}, {1116, 620}};
    for (const auto& c : cases)
        EXPECT_EQ(VarnelArrival::revealTime(c.height), ms(c.ms)) << c.height;
}

TEST(ArrivalTimes, TheMaskEdgeIs96PixelsTallFromAboveTheBoxToBelowIt)
{
    const struct
    {
        double progress, height, from, to;
    } cases[] = {
        {0, 100, 0, 0.0001},         // the edge lies just above the box: nothing shows
        {0.5, 104, 4.0 / 104, 100.0 / 104},
        {0.1, 400, 0, 49.6 / 400},   // the edge's top is still above the box
        {1, 104, 1, 1.0001},         // just below it: all shows
    };
    for (const auto& c : cases) {
        const auto [from, to] = VarnelArrival::maskStops(c.progress, c.height);
        EXPECT_NEAR(from, c.from, 1e-9) << c.progress << " of " << c.height;
        EXPECT_NEAR(to, c.to, 1e-9) << c.progress << " of " << c.height;
    }
}

TEST_F(ArrivalTest, ResultsSetUpInOneFrameWaitTheirTurnAndTheNextFrameCountsAfresh)
{
    auto first = arrival(fresh());
    auto second = arrival(fresh());
    auto third = arrival(fresh());
    EXPECT_EQ(first->delay(), ms(90));
    EXPECT_EQ(second->delay(), ms(200));
    EXPECT_EQ(third->delay(), ms(310));
    list.frame();
    auto later = arrival(fresh());
    EXPECT_EQ(later->delay(), ms(90)) << "a later frame counts from the first turn again";
    for (const auto* a : {first.get(), second.get(), third.get(), later.get()})
        EXPECT_TRUE(a->playing());
}

TEST_F(ArrivalTest, NothingShowsDuringTheWaitThenTheWipeEasesOutToTheWholeRow)
{
    auto shown = arrival(fresh(), 900);
    EXPECT_DOUBLE_EQ(shown->progress(), 0);
    EXPECT_FALSE(shown->masking()) << "at 0 nothing of the row is drawn";
    list.frame();
    EXPECT_EQ(shown->duration(), ms(590)) << "the 500 ms reveal of 900 px after the 90 ms wait";
    clock.advance(ms(80));
    EXPECT_DOUBLE_EQ(shown->progress(), 0) << "still waiting";
    clock.advance(ms(100));
    const double early = shown->progress();
    EXPECT_GT(early, 0);
    EXPECT_TRUE(shown->masking());
    clock.advance(ms(150));
    EXPECT_GT(shown->progress(), early);
    EXPECT_LT(shown->progress(), 1);
    EXPECT_LT(shown->maskFrom(), shown->maskTo());
    clock.advance(ms(300));
    EXPECT_DOUBLE_EQ(shown->progress(), 1);
    EXPECT_FALSE(shown->masking()) << "once whole, the row is drawn without its mask";
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(ArrivalTest, ASubjectPlaysOnceInItsLifeAndOnlyInTheFirstRowSetUp)
{
    const VarnelArrivalSubject subject = fresh();
    auto first = arrival(subject);
    auto again = arrival(VarnelArrivalSubject{subject.owner, subject.key});
    EXPECT_TRUE(first->playing());
    EXPECT_FALSE(again->playing()) << "the same result in a second row shows at once";
    EXPECT_DOUBLE_EQ(again->progress(), 1);
    first.reset();
    auto rebuilt = arrival(subject);
    EXPECT_FALSE(rebuilt->playing()) << "rebuilt or scrolled back, it shows at once";
    auto otherPlace = arrival(VarnelArrivalSubject{subject.owner, QStringLiteral("run:1")});
    EXPECT_TRUE(otherPlace->playing()) << "another result of the same message arrives on its own";
}

TEST_F(ArrivalTest, ResultsOutsideAFollowedActionShowAtOnceAndNeverPlayLater)
{
    const VarnelArrivalSubject old = fresh();
    anchor.release();
    auto opened = arrival(old);
    EXPECT_FALSE(opened->playing()) << "the anchor does not act: the transcript was opened or scrolled";
    EXPECT_DOUBLE_EQ(opened->progress(), 1);
    anchor.act();
    list.frame();
    EXPECT_FALSE(arrival(old)->playing()) << "it counts as arrived";

    auto notLatest = arrival(fresh(), 100, false);
    EXPECT_FALSE(notLatest->playing()) << "a result of an older reply does not animate";
    VarnelArrival bare;
    bare.setSubject(QVariant::fromValue(fresh()));
    bare.setAnimate(true);
    bare.setUp();
    EXPECT_FALSE(bare.playing()) << "without an anchor nothing plays";
    VarnelArrivalSubject gone = fresh();
    owners.pop_back();
    EXPECT_FALSE(arrival(gone)->playing()) << "a freed subject never plays";
    EXPECT_FALSE(arrival(VarnelArrivalSubject{})->playing());
}

TEST_F(ArrivalTest, AnArrivalGoneBeforeItsFirstFrameNeverStarts)
{
    auto shortLived = arrival(fresh());
    ASSERT_TRUE(shortLived->playing());
    shortLived.reset();
    list.frame();
    EXPECT_EQ(clock.pendingTimers(), 0u) << "nothing was left running";
    clock.advance(ms(1000));
}

} // namespace transcript_anchor_test
} // namespace pellum::assistant::test
