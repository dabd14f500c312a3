/*
 * Checks that the usage record behaves as a plain value: zero by default, printable, comparable
 * and usable in a hash set. The tests build their values with usageOf, which sets the six counts
 * in field order.
 */
#include "services/dorvik/models/DorvikLlmUsageDetails.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

using pellum::dorvik::DorvikLlmUsageDetails;

namespace {

// All six parameters have the same type, so a swapped pair would compile unnoticed; the order here
// is also that of the text form.
DorvikLlmUsageDetails usageOf(std::int64_t in, std::int64_t out, std::int64_t total, std::int64_t reasoning,
                              std::int64_t create, std::int64_t read)
{
    DorvikLlmUsageDetails usage;
    usage.inputTokens = in;
    usage.outputTokens = out;
    usage.totalTokens = total;
    usage.reasoningTokens = reasoning;
    usage.cacheCreationTokens = create;
    usage.cacheReadTokens = read;
    return usage;
}

} // namespace

TEST(UsageDetails, DefaultsAreZero)
{
    EXPECT_EQ(DorvikLlmUsageDetails{}, usageOf(0, 0, 0, 0, 0, 0));
}

TEST(UsageDetails, TextFormNamesEveryCountInFieldOrder)
{
    auto usage = usageOf(1200, 34, 1234, 5, 6, 700);
    EXPECT_EQ(usage.toString(), "Usage(in: 1200, out: 34, total: 1234, reasoning: 5, cacheCreate: 6, cacheRead: 700)");
    std::ostringstream out;
    // The stream operator has to give the same text as toString(), which failure messages rely on.
    out << usage;
    EXPECT_EQ(out.str(), usage.toString());
}

TEST(UsageDetails, EqualityAndHashCoverAllSixCounts)
{
    const auto base = usageOf(1, 2, 3, 4, 5, 6);
    // Each variant changes one count to 9, so a count left out of equality or hash fails in its
    // own row.
    const DorvikLlmUsageDetails variants[] = {
        usageOf(9, 2, 3, 4, 5, 6), usageOf(1, 9, 3, 4, 5, 6), usageOf(1, 2, 9, 4, 5, 6),
        usageOf(1, 2, 3, 9, 5, 6), usageOf(1, 2, 3, 4, 9, 6), usageOf(1, 2, 3, 4, 5, 9),
    };
    std::unordered_set<DorvikLlmUsageDetails> seen{base};
    for (const auto& other : variants) {
        EXPECT_NE(base, other) << other;
        // Unequal values may share a hash in general. These must not, so a new hash formula has to
        // keep these seven apart.
        EXPECT_NE(base.hash(), other.hash()) << other;
        seen.insert(other);
    }
    // The base and six variants; one fewer means two were taken as equal.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(base, usageOf(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(base.hash(), usageOf(1, 2, 3, 4, 5, 6).hash());
}
