/*
 * Checks a slot that builds its object on first use and, when told to retire it, stops treating it
 * as current without destroying it. Maker numbers the objects it builds and shares a destruction
 * counter with them, so a test can tell a rebuilt instance from a retired one.
 */
#include "core/lifecycle/RetiringSlot.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pellum;

namespace {

//! Counts the objects it makes and sees them destroyed.
struct Made
{
    explicit Made(int serial, std::shared_ptr<int> destroyed) : serial(serial), destroyed(std::move(destroyed)) {}
    ~Made() { ++*destroyed; }
    int serial;
    std::shared_ptr<int> destroyed;
};

struct Maker
{
    int made = 0;
    // Shared with the Made objects, so a destructor that runs late still has a valid int to
    // increment.
    std::shared_ptr<int> destroyed = std::make_shared<int>(0);
    // The lambda captures this, so a Maker must stay at its address while the slot may build. The
    // first object gets serial 1.
    lifecycle::RetiringSlot<Made> slot{[this] { return std::make_unique<Made>(++made, destroyed); }};
};

} // namespace

TEST(RetiringSlot, BuildsOnFirstUseAndHandsOutTheSameInstance)
{
    Maker m;
    EXPECT_FALSE(m.slot.exists());
    Made& first = m.slot.get();
    EXPECT_TRUE(m.slot.exists());
    EXPECT_EQ(&m.slot.get(), &first);
    EXPECT_EQ(&m.slot.accessor()(), &first);
    EXPECT_EQ(m.made, 1);
}

TEST(RetiringSlot, ARetiredInstanceStaysAliveAndTheNextUseBuildsAFreshOne)
{
    Maker m;
    Made& first = m.slot.get();
    m.slot.retirement()(&first);
    EXPECT_FALSE(m.slot.exists());
    EXPECT_EQ(*m.destroyed, 0);
    EXPECT_EQ(first.serial, 1);
    Made& second = m.slot.get();
    EXPECT_NE(&second, &first);
    EXPECT_EQ(second.serial, 2);
}

TEST(RetiringSlot, RetiringAnInstanceThatIsNotCurrentChangesNothing)
{
    Maker m;
    Made& first = m.slot.get();
    m.slot.retire(&first);
    Made& second = m.slot.get();
    // The retired one asks again, for example from a wipe followed by its reset.
    m.slot.retire(&first);
    EXPECT_TRUE(m.slot.exists());
    EXPECT_EQ(&m.slot.get(), &second);
    EXPECT_EQ(m.made, 2);
}
