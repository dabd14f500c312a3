#include "core/utils/IsoTime.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace std::chrono_literals;

TEST(WallClockAhead, NowRunsAheadWhileItLivesAndNotAfter)
{
    const auto system = [] { return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()); };
    {
        const utils::WallClockAhead ahead(660s);
        const auto before = system();
        const utils::Instant now = utils::nowInstant();
        EXPECT_GE(now - before, 660s);
        EXPECT_LE(now - system(), 660s);
    }
    const auto before = system();
    const utils::Instant now = utils::nowInstant();
    EXPECT_GE(now, before);
    EXPECT_LE(now, system());
}
