/*
 * Checks how the answer to a host alert becomes the value a caller of the dialog gets, with a
 * FakeHost in place of the platform. A test first scripts the alert channel, then calls ask(),
 * which sends one request through AlertApi and returns a future. Awaiting that future gives true,
 * false or no value, or throws the channel's error.
 */
#include "corelink/host/AppDialog.h"
#include "corelink/host/HostChannelError.h"
#include "corelink/host/testing/FakeHost.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::corelink::host {
namespace {

const QString kAlert = QStringLiteral("pellum.host.varnel.AlertApi.showAlert");

Future<std::optional<bool>> ask(HostMessenger& host)
{
    AlertApi alerts(host);
    return AppDialog::showDialog(alerts, QStringLiteral("Use the assistant?"), QStringLiteral("Read the terms first."),
                                 QStringLiteral("Agree"), QStringLiteral("Not now"));
}

TEST(AppDialogTest, HostAnswersMapToTheCallersAnswer)
{
    const struct
    {
        AlertResult host;
        // Closing the alert without a choice gives no value, which a caller can tell from a clear
        // "no".
        std::optional<bool> answer;
    } cases[] = {
        {AlertResult::confirmed, true},
        {AlertResult::cancelled, false},
        {AlertResult::dismissed, std::nullopt},
    };
    for (const auto& c : cases) {
        testing::FakeHost host;
        host.succeed(kAlert, c.host);
        EXPECT_EQ(test::await(ask(host)), c.answer) << qPrintable(toString(c.host));
        ASSERT_EQ(host.requests().size(), 1);
        // ask() passes four texts, yet five values are sent: the last is a fixed false.
        EXPECT_EQ(host.requests()[0].decoded(),
                  HostValue(HostList{QStringLiteral("Use the assistant?"), QStringLiteral("Read the terms first."),
                                     QStringLiteral("Agree"), QStringLiteral("Not now"), false}));
    }
}

TEST(AppDialogTest, WaitsForTheHost)
{
    testing::FakeHost host;
    // The host takes the request but does not answer until completeNext(), so the future must stay
    // open after settle().
    host.hold(kAlert);
    auto answer = ask(host);
    test::settle();
    EXPECT_FALSE(answer.isReady());
    host.completeNext(kAlert, HostList{AlertResult::cancelled});
    EXPECT_EQ(test::await(answer), std::optional<bool>(false));
}

TEST(AppDialogTest, ChannelFailureReachesTheCaller)
{
    testing::FakeHost host;
    host.fail(kAlert, QStringLiteral("busy"), QStringLiteral("Another alert is shown"), std::nullopt);
    try {
        (void)test::await(ask(host));
        // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const HostChannelError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("busy"));
        EXPECT_EQ(e.message(), QStringLiteral("Another alert is shown"));
    }

    testing::FakeHost silent; // no handler at all
    // With no handler the call fails instead of waiting for ever.
    EXPECT_THROW((void)test::await(ask(silent)), HostChannelError);
}

} // namespace
} // namespace pellum::corelink::host
