// The fills' and refills' session launches as the program gives them: refused while none is
// given, the given launch handed the request as made, refused again once taken back.
#include "app/startup/FillWiring.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <optional>

namespace pellum::test {
namespace {

using extraction::ExtractionCycleLaunch;
using extraction::ExtractionFillSessionRequest;

class FillSessionBindingTest : public ::testing::Test
{
protected:
    // New for each test, with neither the fill nor the refill launch given.
    app::FillSessionLaunches launches;
};

TEST_F(FillSessionBindingTest, WithoutABoundLauncherAFillsStartIsRefused)
{
    // The await is inside the check, so the refusal is caught whether it is thrown by the call or
    // carried by the future.
    EXPECT_THROW(await(launches.launchFill(ExtractionFillSessionRequest{})), extraction::ExtractionStartException);
}

TEST_F(FillSessionBindingTest, TheBoundLaunchGetsTheFillsConversationAndInstructionsUntilUnbound)
{
    // An optional tells a launch that was not called from one that was handed an empty request.
    std::optional<ExtractionFillSessionRequest> seen;
    int calls = 0;
    launches.fill = [&seen, &calls](ExtractionFillSessionRequest request) {
        seen = std::move(request);
        ++calls;
        return Future<ExtractionCycleLaunch>::ready(ExtractionCycleLaunch{});
    };
    ExtractionFillSessionRequest request;
    request.dorvikRoomId = QStringLiteral("conversation-1");
    // Instructions are keyed by the collection's name, and the launch has to find them under the
    // same key.
    request.collectionInstructions = {{QStringLiteral("Orders"), QStringLiteral("Only paid orders")}};
    request.runInstructions = QStringLiteral("Since March");
    request.launch.organisation = QStringLiteral("org-1");

    // The request is passed as a copy, so it is still whole for the second attempt below.
    const ExtractionCycleLaunch launched = await(launches.launchFill(request));

    EXPECT_EQ(calls, 1);
    // The bound launch returned a default ExtractionCycleLaunch; its null session comes back
    // unchanged, so nothing was put in its place.
    EXPECT_EQ(launched.session, nullptr);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->dorvikRoomId, QStringLiteral("conversation-1"));
    EXPECT_EQ(seen->collectionInstructions.at(QStringLiteral("Orders")), QStringLiteral("Only paid orders"));
    EXPECT_EQ(seen->runInstructions, QStringLiteral("Since March"));
    EXPECT_EQ(seen->launch.organisation, QStringLiteral("org-1"));

    // Assigning an empty function takes the launch back. The same request that was accepted before
    // is now refused, and the count stays at 1 because the old launch is not called again.
    launches.fill = {};
    EXPECT_THROW(await(launches.launchFill(request)), extraction::ExtractionStartException);
    EXPECT_EQ(calls, 1);
}

// Fill and refill are two separate members. With the refill bound, a refill goes through while a
// fill is still refused, so neither stands in for the other.
TEST_F(FillSessionBindingTest, ARefillsLaunchGoesToItsOwnBindingOnly)
{
    using extraction::ExtractionRefillSessionRequest;
    EXPECT_THROW(await(launches.launchRefill(ExtractionRefillSessionRequest{})), extraction::ExtractionStartException);

    std::optional<ExtractionRefillSessionRequest> seen;
    launches.refill = [&seen](ExtractionRefillSessionRequest request) {
        seen = std::move(request);
        return Future<ExtractionCycleLaunch>::ready(ExtractionCycleLaunch{});
    };
    ExtractionRefillSessionRequest request;
    request.dorvikRoomId = QStringLiteral("conversation-1");
    request.runInstructions = QStringLiteral("This run only fills in records of Orders that already exist.");
    // The target names the collection and the fields to fill. The field list is checked on the
    // other side, to show that the target travels with the request.
    request.refill = extraction::ExtractionRefillTarget(QStringLiteral("orders"), {QStringLiteral("f-title")});
    await(launches.launchRefill(request));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->dorvikRoomId, QStringLiteral("conversation-1"));
    ASSERT_TRUE(seen->refill.has_value());
    EXPECT_EQ(seen->refill->fields(), QStringList{QStringLiteral("f-title")});
    // A fill's launch is not given by it.
    EXPECT_THROW(await(launches.launchFill(ExtractionFillSessionRequest{})), extraction::ExtractionStartException);

    // Taking back the refill launch brings back the refusal seen at the start of the test, this
    // time for a request that had gone through.
    launches.refill = {};
    EXPECT_THROW(await(launches.launchRefill(request)), extraction::ExtractionStartException);
}

} // namespace
} // namespace pellum::test
