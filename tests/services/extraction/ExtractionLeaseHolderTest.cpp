// The room lease holder on virtual time, over backend calls that the test answers when
// it chooses (so a renewal can be under way while a claim completes).
#include "services/extraction/runner/ExtractionLeaseHolder.h"

#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

namespace pellum::test {
namespace {

using extraction::ExtractionLeaseHolder;
using namespace std::chrono_literals;
using Rooms = QSet<QString>;

//! One backend call as the holder made it, answered by the test.
struct Call
{
    // One of "claim", "renew" or "release". It also tells which completer the holder waits on:
    // answer for the first two, done for a release.
    std::string kind;
    // Empty optional and empty set differ here: a release of the whole run sends no set at all,
    // while a set names exactly the rooms meant.
    std::optional<Rooms> rooms;
    QString run;
    std::optional<QString> device;
    int seconds = 0;
    // The first five fields are given when a call is recorded and the two completers fall to these
    // defaults, so each call gets a fresh pair. Moving the Call into the deque keeps the same
    // completer, whose future the holder already waits on.
    std::shared_ptr<Completer<Rooms>> answer = std::make_shared<Completer<Rooms>>();
    std::shared_ptr<Completer<void>> done = std::make_shared<Completer<void>>();
};

// Builds a holder whose three backend functions record a Call and hand back a future that stays
// open until the test completes it. Time passes through m_clock, so a test sets the order of
// ticks, claims and answers exactly.
class ExtractionLeaseHolderTest : public ::testing::Test
{
protected:
    ExtractionLeaseHolderTest()
    {
        ExtractionLeaseHolder::Leases leases;
        leases.claim = [this](std::optional<QString> device, Rooms rooms, QString run, int seconds) {
            return add({"claim", rooms, run, device, seconds}).answer->future();
        };
        leases.renew = [this](Rooms rooms, QString run, int seconds) {
            return add({"renew", rooms, run, {}, seconds}).answer->future();
        };
        // The optional is passed on as it came, so a test can tell a release without rooms from
        // one that names them. A release has no lease length, hence the 0.
        leases.release = [this](std::optional<Rooms> rooms, QString run) {
            return add({"release", rooms, run, {}, 0}).done->future();
        };
        m_holder = std::make_unique<ExtractionLeaseHolder>("run-1", QStringLiteral("DEVICE"), std::move(leases));
    }

    // The reference stays good while later calls are added, because push_back on a deque does not
    // move its elements. Tests rely on this when they keep a renewal open, let a claim record its
    // own call, and then answer the renewal.
    Call& add(Call call)
    {
        m_calls.push_back(std::move(call));
        return m_calls.back();
    }
    Call& last()
    {
        EXPECT_FALSE(m_calls.empty());
        return m_calls.back();
    }
    // settle() follows the completion because the tests check the holder's state straight after
    // this returns.
    void answer(Call& call, Rooms rooms)
    {
        call.answer->complete(std::move(rooms));
        settle();
    }
    void fail(Call& call)
    {
        call.answer->completeError(std::make_exception_ptr(TimeoutError("offline")));
        settle();
    }
    void released(Call& call)
    {
        call.done->complete();
        settle();
    }
    //! A claim of \a rooms answered with \a granted; the rooms it returned.
    Rooms claimed(Rooms rooms, Rooms granted)
    {
        // The claim must need the backend for at least one room; otherwise no call is made and
        // last() is an older one. The granted set is the backend's answer, the result is the
        // holder's: with "!a" held, claiming "!a" and "!c" and answering "!c" returns both.
        Future<Rooms> claim = m_holder->claim(std::move(rooms));
        answer(last(), std::move(granted));
        EXPECT_TRUE(claim.isReady());
        return claim.isReady() ? claim.result() : Rooms();
    }
    //! Moves to the next renewal; the renewal call it made.
    Call& nextRenewal()
    {
        // Counted before the tick, so a missing renewal and a doubled one both fail. A test that
        // expects no renewal advances the clock itself instead.
        const std::size_t before = m_calls.size();
        m_clock.advance(ExtractionLeaseHolder::kRenewEvery);
        EXPECT_EQ(m_calls.size(), before + 1) << "one renewal a minute";
        return last();
    }

    async::FakeClock m_clock;
    std::deque<Call> m_calls;
    // Declared last and so destroyed first, while the clock and the recorded calls that its
    // functions write to still exist.
    std::unique_ptr<ExtractionLeaseHolder> m_holder;
};

TEST_F(ExtractionLeaseHolderTest, AClaimAsksForTheRoomsOfItsRunWithThisDeviceForFourMinutes)
{
    EXPECT_EQ(claimed({"!a", "!b", "!c"}, {"!a", "!c"}), (Rooms{"!a", "!c"}));
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].kind, "claim");
    EXPECT_EQ(m_calls[0].rooms, (Rooms{"!a", "!b", "!c"}));
    EXPECT_EQ(m_calls[0].run, "run-1");
    EXPECT_EQ(m_calls[0].device, QStringLiteral("DEVICE"));
    EXPECT_EQ(m_calls[0].seconds, 240);
    EXPECT_EQ(m_holder->held(), (Rooms{"!a", "!c"}));
    EXPECT_TRUE(m_holder->lost().isEmpty()) << "a room leased elsewhere is neither held nor lost";
    EXPECT_TRUE(m_holder->renewing());
}

TEST_F(ExtractionLeaseHolderTest, RoomsHeldWithARecentRenewalAreGrantedWithoutAskingTheBackend)
{
    claimed({"!a", "!b"}, {"!a", "!b"});
    const std::optional<std::uint64_t> grantA = m_holder->grantOf("!a");
    ASSERT_TRUE(grantA);
    // A kept renewal makes the lease recent again and must leave the grant number as it was. The
    // count of calls is taken after it, so what follows measures the claims alone.
    answer(nextRenewal(), {"!a", "!b"});
    const std::size_t calls = m_calls.size();

    Future<Rooms> again = m_holder->claim({"!a", "!b"});
    ASSERT_TRUE(again.isReady()) << "no call for rooms held";
    EXPECT_EQ(again.result(), (Rooms{"!a", "!b"}));
    EXPECT_EQ(m_calls.size(), calls);
    EXPECT_EQ(m_holder->grantOf("!a"), grantA) << "held without a break";

    // Only the room not held goes to the backend.
    EXPECT_EQ(claimed({"!a", "!c"}, {"!c"}), (Rooms{"!a", "!c"}));
    EXPECT_EQ(m_calls.size(), calls + 1);
    EXPECT_EQ(m_calls.back().rooms, Rooms{"!c"});
    EXPECT_EQ(m_holder->grantOf("!a"), grantA);
    EXPECT_NE(m_holder->grantOf("!c"), grantA);
}

TEST_F(ExtractionLeaseHolderTest, AHeldRoomIsClaimedAgainOnceItsRenewalsHaveFailedForTwoMinutes)
{
    claimed({"!a"}, {"!a"});
    const std::optional<std::uint64_t> first = m_holder->grantOf("!a");
    // The claim is at 0 s and the renewals fail at 60 s and 120 s. At 60 s the holder still
    // answers from what it holds; at 120 s that is too old, and it asks again although "!a" never
    // left the held set.
    fail(nextRenewal());
    Future<Rooms> fresh = m_holder->claim({"!a"});
    EXPECT_TRUE(fresh.isReady()) << "a minute after the claim";
    fail(nextRenewal());
    // Two minutes since the lease was last kept: the backend is asked again.
    const std::size_t calls = m_calls.size();
    EXPECT_EQ(claimed({"!a"}, {"!a"}), Rooms{"!a"});
    ASSERT_EQ(m_calls.size(), calls + 1);
    EXPECT_EQ(m_calls.back().kind, "claim");
    EXPECT_NE(m_holder->grantOf("!a"), first) << "granted anew";
}

TEST_F(ExtractionLeaseHolderTest, AGrantEndsWithTheRoomReleasedLostOrDisposed)
{
    // One room for each way a grant can end, and "!d" as the one that stays. When the renewal
    // comes, "!a" and "!b" are already gone, so its answer of "!d" alone takes away "!c".
    claimed({"!a", "!b", "!c", "!d"}, {"!a", "!b", "!c", "!d"});
    Future<void> release = m_holder->release(Rooms{"!a"});
    released(last());
    m_holder->markLost({"!b"});
    answer(nextRenewal(), {"!d"});
    EXPECT_FALSE(m_holder->grantOf("!a")) << "released";
    EXPECT_FALSE(m_holder->grantOf("!b")) << "marked lost";
    EXPECT_FALSE(m_holder->grantOf("!c")) << "lost by the renewal";
    ASSERT_TRUE(m_holder->grantOf("!d"));
    const std::optional<std::uint64_t> before = m_holder->grantOf("!d");

    // A lost room claimed again holds under a new grant.
    claimed({"!b"}, {"!b"});
    ASSERT_TRUE(m_holder->grantOf("!b"));
    EXPECT_NE(m_holder->grantOf("!b"), before);
    m_holder->dispose();
    EXPECT_FALSE(m_holder->grantOf("!b"));
    EXPECT_FALSE(m_holder->grantOf("!d"));
}

TEST_F(ExtractionLeaseHolderTest, NoRoomsOrADisposedHolderMakeNoCall)
{
    // Claimed before dispose(), so the missing call is due to the empty set and not to the
    // disposed holder.
    Future<Rooms> none = m_holder->claim({});
    ASSERT_TRUE(none.isReady());
    EXPECT_TRUE(none.result().isEmpty());
    m_holder->dispose();
    Future<Rooms> afterDispose = m_holder->claim({"!a"});
    ASSERT_TRUE(afterDispose.isReady());
    EXPECT_TRUE(afterDispose.result().isEmpty());
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(ExtractionLeaseHolderTest, AClaimThatCannotReachTheBackendGrantsNothingAndSaysSo)
{
    Future<Rooms> claim = m_holder->claim({"!a"});
    fail(last());
    ASSERT_TRUE(claim.isReady());
    EXPECT_FALSE(claim.hasError()) << "the holder logs and carries on";
    EXPECT_TRUE(claim.result().isEmpty());
    // An unreachable backend and a refusal both give an empty result; this flag tells them apart.
    // The later claim, answered with no rooms, is a refusal and leaves it false.
    EXPECT_TRUE(m_holder->claimFailed());
    EXPECT_FALSE(m_holder->renewing());
    claimed({"!a"}, {});
    EXPECT_FALSE(m_holder->claimFailed()) << "each claim clears the flag first";
}

TEST_F(ExtractionLeaseHolderTest, RenewalsComeEveryMinuteAndALostRoomGrantedAgainLeavesTheLostSet)
{
    claimed({"!a", "!b"}, {"!a", "!b"});
    Call& first = nextRenewal();
    EXPECT_EQ(first.kind, "renew");
    EXPECT_EQ(first.rooms, (Rooms{"!a", "!b"}));
    EXPECT_EQ(first.seconds, 240);
    // A renewal's answer lists the rooms kept. "!b" was asked for and is missing, so it moves from
    // held to lost.
    answer(first, {"!a"});
    EXPECT_EQ(m_holder->held(), Rooms{"!a"});
    EXPECT_EQ(m_holder->lost(), Rooms{"!b"});
    EXPECT_TRUE(m_holder->lostAny({"!a", "!b"})) << "one lost room is enough";
    EXPECT_FALSE(m_holder->lostAny({"!a"}));

    EXPECT_EQ(claimed({"!b"}, {"!b"}), Rooms{"!b"});
    EXPECT_TRUE(m_holder->lost().isEmpty());
    EXPECT_EQ(m_holder->held(), (Rooms{"!a", "!b"}));
}

TEST_F(ExtractionLeaseHolderTest, AClaimThatCompletesWhileARenewalIsUnderWayKeepsItsNewRooms)
{
    claimed({"!a"}, {"!a"});
    Call& renewal = nextRenewal();
    ASSERT_EQ(renewal.rooms, Rooms{"!a"});
    EXPECT_EQ(claimed({"!new"}, {"!new"}), Rooms{"!new"});
    // The answer has to be weighed against the rooms this renewal asked for, not those held now.
    // Compared with the present set of "!a" and "!new", it would count "!new" as lost.
    answer(renewal, {"!a"}); // the renewal never asked about "!new"
    EXPECT_EQ(m_holder->held(), (Rooms{"!a", "!new"}));
    EXPECT_FALSE(m_holder->lostAny({"!new"}));
    Call& next = nextRenewal();
    EXPECT_EQ(next.rooms, (Rooms{"!a", "!new"}));
}

TEST_F(ExtractionLeaseHolderTest, ARoomReleasedWhileARenewalIsUnderWayIsNotCountedLost)
{
    claimed({"!a", "!b"}, {"!a", "!b"});
    Call& renewal = nextRenewal();
    // The open renewal asked for both rooms. Its answer lacks "!b", but by then the room was given
    // up on purpose, so it must not show as lost.
    Future<void> release = m_holder->release(Rooms{"!b"});
    released(last());
    answer(renewal, {"!a"});
    EXPECT_TRUE(release.isReady());
    EXPECT_EQ(m_holder->held(), Rooms{"!a"});
    EXPECT_TRUE(m_holder->lost().isEmpty());
}

TEST_F(ExtractionLeaseHolderTest, ARenewalThatCannotReachTheBackendKeepsTheStateUntilTheLeaseLapses)
{
    claimed({"!a"}, {"!a"});
    // Failures at 60, 120 and 180 s stay within the 240 s lease; the fourth, at 240 s, reaches its
    // end.
    for (int minute = 1; minute <= 3; ++minute) {
        fail(nextRenewal());
        EXPECT_EQ(m_holder->held(), Rooms{"!a"});
        EXPECT_FALSE(m_holder->lapsed()) << minute << " minutes";
    }
    fail(nextRenewal());
    EXPECT_TRUE(m_holder->lapsed()) << "four minutes after the claim";
}

TEST_F(ExtractionLeaseHolderTest, LapsedTurnsTrueAtExactlyFourMinutesAfterTheLastKeptRenewal)
{
    EXPECT_FALSE(m_holder->lapsed()) << "nothing held";
    // A refused claim starts no lease time, so even five minutes later there is nothing to lapse.
    claimed({"!a"}, {});
    m_clock.advance(5min);
    EXPECT_FALSE(m_holder->lapsed()) << "no room was ever granted";

    claimed({"!a"}, {"!a"});
    answer(nextRenewal(), {"!a"}); // kept: the four minutes count from here
    const auto keptAt = m_clock.now();
    // The renewals after it stay unanswered, as on a backend that no longer answers.
    m_clock.advance(ExtractionLeaseHolder::kLeaseLength - 1ms);
    EXPECT_FALSE(m_holder->lapsed()) << "239.999 s";
    // This last millisecond shows that the limit itself counts as lapsed. Lapsing is only
    // reported: the room stays in the held set.
    m_clock.advance(1ms);
    EXPECT_EQ(m_clock.now() - keptAt, 240s);
    EXPECT_TRUE(m_holder->lapsed()) << "240 s exactly";
    EXPECT_EQ(m_holder->held(), Rooms{"!a"});
}

TEST_F(ExtractionLeaseHolderTest, ReleaseWithoutRoomsGivesBackEveryLeaseOfTheRun)
{
    claimed({"!a", "!b"}, {"!a", "!b"});
    Future<void> release = m_holder->release();
    ASSERT_EQ(last().kind, "release");
    EXPECT_EQ(last().rooms, std::nullopt) << "none sent: the backend releases all of the run's rooms";
    EXPECT_EQ(last().run, "run-1");
    released(last());
    EXPECT_TRUE(release.isReady());
    EXPECT_TRUE(m_holder->held().isEmpty());
    EXPECT_FALSE(m_holder->renewing());
    const std::size_t calls = m_calls.size();
    m_clock.advance(5min);
    EXPECT_EQ(m_calls.size(), calls) << "no renewals once nothing is held";
}

TEST_F(ExtractionLeaseHolderTest, ReleaseWithNothingToGiveBackMakesNoCallAndKeepsRenewingWhatIsHeld)
{
    Future<void> nothing = m_holder->release();
    EXPECT_TRUE(nothing.isReady());
    EXPECT_TRUE(m_calls.empty()) << "nothing held, nothing sent";

    claimed({"!a"}, {"!a"});
    // An empty set names no room and must not be read as a release without rooms, which would give
    // up "!a" as well.
    Future<void> empty = m_holder->release(Rooms{});
    EXPECT_TRUE(empty.isReady());
    EXPECT_EQ(m_calls.size(), 1u);
    EXPECT_TRUE(m_holder->renewing()) << "an empty set leaves the held rooms renewed";
    EXPECT_EQ(nextRenewal().rooms, Rooms{"!a"});
}

TEST_F(ExtractionLeaseHolderTest, AFailedReleaseStillDropsTheRoomsHere)
{
    claimed({"!a", "!b"}, {"!a", "!b"});
    Future<void> release = m_holder->release(Rooms{"!a"});
    EXPECT_EQ(last().rooms, Rooms{"!a"});
    // The rooms leave the held set whatever the backend says, and the caller sees no error. "!a"
    // is then no longer renewed from here.
    last().done->completeError(std::make_exception_ptr(TimeoutError("offline")));
    settle();
    ASSERT_TRUE(release.isReady());
    EXPECT_FALSE(release.hasError());
    EXPECT_EQ(m_holder->held(), Rooms{"!b"});
    EXPECT_TRUE(m_holder->renewing());
}

TEST_F(ExtractionLeaseHolderTest, MarkLostMovesHeldRoomsAndStopsRenewingWhenNoneAreLeft)
{
    claimed({"!a", "!b"}, {"!a", "!b"});
    // "!z" was never held, so it is ignored. The timer stops only when the second call takes the
    // last held room.
    m_holder->markLost({"!a", "!z"});
    EXPECT_EQ(m_holder->lost(), Rooms{"!a"}) << "a room not held is not lost";
    EXPECT_TRUE(m_holder->renewing());
    m_holder->markLost({"!b"});
    EXPECT_FALSE(m_holder->renewing());
    EXPECT_FALSE(m_holder->lapsed());
}

TEST_F(ExtractionLeaseHolderTest, ARenewalThatLosesTheLastRoomsLeavesTheTimerRunningIdle)
{
    claimed({"!a"}, {"!a"});
    // Unlike markLost(), a renewal that empties the held set does not stop the timer. The claim
    // further down goes on with it, and nextRenewal() checks that one renewal comes per minute,
    // not two.
    answer(nextRenewal(), {});
    EXPECT_TRUE(m_holder->held().isEmpty());
    EXPECT_TRUE(m_holder->renewing());
    const std::size_t calls = m_calls.size();
    m_clock.advance(ExtractionLeaseHolder::kRenewEvery);
    EXPECT_EQ(m_calls.size(), calls) << "a tick with nothing held asks nothing";
    claimed({"!b"}, {"!b"});
    EXPECT_EQ(nextRenewal().rooms, Rooms{"!b"});
}

TEST_F(ExtractionLeaseHolderTest, RoomsThatAClaimObtainsAfterDisposeAreGivenBackAtOnce)
{
    Future<Rooms> claim = m_holder->claim({"!a", "!b"});
    Call& call = last();
    m_holder->dispose();
    // The backend grants one of the two rooms to a holder that is already disposed. Unless given
    // back, "!a" would stay leased for its full length with nobody using it.
    answer(call, {"!a"});
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[1].kind, "release");
    EXPECT_EQ(m_calls[1].rooms, Rooms{"!a"}) << "exactly what it obtained";
    m_calls[1].done->completeError(std::make_exception_ptr(TimeoutError("offline")));
    settle();
    ASSERT_TRUE(claim.isReady());
    EXPECT_FALSE(claim.hasError()) << "a failed give-back is only logged";
    EXPECT_TRUE(claim.result().isEmpty());
    EXPECT_TRUE(m_holder->held().isEmpty());
    EXPECT_FALSE(m_holder->renewing());
    m_clock.advance(5min);
    EXPECT_EQ(m_calls.size(), 2u);
}

TEST_F(ExtractionLeaseHolderTest, DisposeStopsRenewingAndReleasesNothing)
{
    claimed({"!a"}, {"!a"});
    m_holder->dispose();
    m_clock.advance(5min);
    // The one call is the claim itself. Disposing leaves the backend's lease alone, so a caller
    // that wants the rooms freed has to release them first.
    EXPECT_EQ(m_calls.size(), 1u);
    EXPECT_TRUE(m_holder->held().isEmpty());
}

TEST_F(ExtractionLeaseHolderTest, AHolderDestroyedWhileAClaimIsUnderWayIsNotTouchedByItsAnswer)
{
    Future<Rooms> claim = m_holder->claim({"!a"});
    Call& call = last();
    // The recorded Call belongs to the test and outlives the holder, so the claim can still be
    // answered. In contrast to a disposed holder, a destroyed one sends no give-back for "!a".
    m_holder.reset();
    answer(call, {"!a"});
    m_clock.advance(5min);
    EXPECT_EQ(m_calls.size(), 1u);
}

} // namespace
} // namespace pellum::test
