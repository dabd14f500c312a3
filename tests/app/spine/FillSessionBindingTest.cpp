// The fills' and refills' session launches as the program binds them: refused while nothing
// is bound, the bound launch given the request as made, refused again once unbound.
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
    void TearDown() override
    {
        app::bindFillSessions({});
        app::bindRefillSessions({});
    }
};

TEST_F(FillSessionBindingTest, WithoutABoundLauncherAFillsStartIsRefused)
{
    app::bindFillSessions({});
    EXPECT_THROW(await(app::launchFillSession(ExtractionFillSessionRequest{})), extraction::ExtractionStartException);
}

TEST_F(FillSessionBindingTest, TheBoundLaunchGetsTheFillsConversationAndInstructionsUntilUnbound)
{
    std::optional<ExtractionFillSessionRequest> seen;
    int calls = 0;
    app::bindFillSessions([&seen, &calls](ExtractionFillSessionRequest request) {
        seen = std::move(request);
        ++calls;
        return Future<ExtractionCycleLaunch>::ready(ExtractionCycleLaunch{});
    });
    ExtractionFillSessionRequest request;
    request.dorvikRoomId = QStringLiteral("conversation-1");
    request.collectionInstructions = {{QStringLiteral("Orders"), QStringLiteral("Only paid orders")}};
    request.runInstructions = QStringLiteral("Since March");
    request.launch.organisation = QStringLiteral("org-1");

    const ExtractionCycleLaunch launched = await(app::launchFillSession(request));

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(launched.session, nullptr);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->dorvikRoomId, QStringLiteral("conversation-1"));
    EXPECT_EQ(seen->collectionInstructions.at(QStringLiteral("Orders")), QStringLiteral("Only paid orders"));
    EXPECT_EQ(seen->runInstructions, QStringLiteral("Since March"));
    EXPECT_EQ(seen->launch.organisation, QStringLiteral("org-1"));

    app::bindFillSessions({});
    EXPECT_THROW(await(app::launchFillSession(request)), extraction::ExtractionStartException);
    EXPECT_EQ(calls, 1);
}

TEST_F(FillSessionBindingTest, ARefillsLaunchGoesToItsOwnBindingOnly)
{
    using extraction::ExtractionRefillSessionRequest;
    EXPECT_THROW(await(app::launchRefillSession(ExtractionRefillSessionRequest{})), extraction::ExtractionStartException);

    std::optional<ExtractionRefillSessionRequest> seen;
    app::bindRefillSessions([&seen](ExtractionRefillSessionRequest request) {
        seen = std::move(request);
        return Future<ExtractionCycleLaunch>::ready(ExtractionCycleLaunch{});
    });
    ExtractionRefillSessionRequest request;
    request.dorvikRoomId = QStringLiteral("conversation-1");
    request.runInstructions = QStringLiteral("This run only fills in records of Orders that already exist.");
    request.refill = extraction::ExtractionRefillTarget(QStringLiteral("orders"), {QStringLiteral("f-title")});
    await(app::launchRefillSession(request));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->dorvikRoomId, QStringLiteral("conversation-1"));
    ASSERT_TRUE(seen->refill.has_value());
    EXPECT_EQ(seen->refill->fields(), QStringList{QStringLiteral("f-title")});
    // A fill's launch is not bound by it.
    EXPECT_THROW(await(app::launchFillSession(ExtractionFillSessionRequest{})), extraction::ExtractionStartException);

    app::bindRefillSessions({});
    EXPECT_THROW(await(app::launchRefillSession(request)), extraction::ExtractionStartException);
}

} // namespace
} // namespace pellum::test
