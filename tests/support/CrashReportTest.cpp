// The test binaries' crash report: what a crash in CI leaves on standard error.
#include <gtest/gtest.h>

#include <csignal>

namespace pellum::test {

TEST(CrashReportTest, ACrashNamesTheRunningTestAndItsStackThenDiesOfTheSameSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::raise(SIGSEGV), ::testing::KilledBySignal(SIGSEGV),
                // The test's name, then its frame: named by gdb, or an address by glibc.
                "\\*\\*\\* Segmentation fault in "
                "CrashReportTest\\.ACrashNamesTheRunningTestAndItsStackThenDiesOfTheSameSignal\n"
                ".*(CrashReportTest_ACrash.*_Test::TestBody|\\[0x[0-9a-f]+\\])");
}

} // namespace pellum::test
