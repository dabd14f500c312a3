/*
 * Plays both sides of a device approval against a fake encryption backend. The tests call
 * approve(), confirm() and deny() as the user would, send verification events as the backend
 * would, and settle() so that the answers arrive before anything is checked. They then compare the
 * flow's page, the calls the backend received, the results of the closed signal and the reported
 * analytics. The rig holds the results the flow writes to, so it is declared before the flow and
 * outlives it. Tests about time also hold a fake clock, which moves only by advance(). The table
 * at the end checks how a device's name is split into label and platform.
 */
#include "features/chat/encryption/DeviceApprovalFlow.h"

#include "core/async/Clock.h"
#include "tests/features/chat/ChatEncryptionFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using chat::DeviceApprovalFlow;
using ApprovalPage = DeviceApprovalFlow::Page;
using namespace std::chrono_literals;
namespace crypto = corelink::crypto;

const QStringList kApprovalEmojis{QStringLiteral("🦄"), QStringLiteral("🍄"), QStringLiteral("🚀")};

// Adds to the encryption fakes what an approval needs: a flow with fixed ids, the way to the
// Symbols page and a record of how flows closed. The events sent in the tests must carry the same
// flow id and user id as open() uses.
struct ApprovalRig : EncryptionRig
{
    // The connection captures the rig and ends when the flow is destroyed. It is made after the
    // constructor has run, so it records what happens from then on.
    std::unique_ptr<DeviceApprovalFlow> open(QString flowId = QStringLiteral("flow-9"))
    {
        auto flow = std::make_unique<DeviceApprovalFlow>(ports, flowId, QStringLiteral("@me:example.org"));
        QObject::connect(flow.get(), &DeviceApprovalFlow::closed, [this](bool r) { results.push_back(r); });
        return flow;
    }
    void send(crypto::VerificationEvent event) { backend->send(event); }
    //! Approved and shown the emojis.
    void toSymbols(DeviceApprovalFlow& flow)
    {
        // The answer is scripted before the event goes out, because ReadyForEmojis is what makes
        // the flow fetch the emojis. approve() is part of this helper, so callers must not approve
        // first.
        backend->emojiAnswers = {kApprovalEmojis};
        flow.approve();
        send(crypto::VerificationEvent_ReadyForEmojis{"@me:example.org", "flow-9"});
        settle();
        ASSERT_EQ(flow.page(), ApprovalPage::Symbols);
    }
    // One entry for each device_verification_failed event, in order. An event without a reason
    // gives an empty string instead of being left out, so a missing reason shows up in the
    // comparison.
    std::vector<std::string> failureReasons() const
    {
        std::vector<std::string> out;
        for (const auto& e : named("device_verification_failed"))
            out.push_back(e.second.value("reason").text().value_or(QString()).toStdString());
        return out;
    }
    // One entry for each closed signal: true when the verification was done, false otherwise. A
    // list instead of a flag lets the tests see a second closing.
    std::vector<bool> results;
};

TEST(DeviceApproval, ApproveCompareMatchAndDone)
{
    // Created before the flow so that the times it takes come from this clock; the exact 700 and
    // 2000 ms below depend on that.
    async::FakeClock clock;
    ApprovalRig rig;
    auto flow = rig.open();
    EXPECT_EQ(flow->page(), ApprovalPage::Approve);
    EXPECT_TRUE(flow->deviceName().isEmpty()) << "the request names no device; none is guessed";
    // Opening the flow reports the request but sends nothing to the backend; that begins with the
    // user's answer.
    EXPECT_TRUE(rig.backend->calls.empty());
    ASSERT_EQ(rig.named("device_approval_received").size(), 1u);
    EXPECT_EQ(rig.named("device_approval_received")[0].second.value("verification_flow_id"), "flow-9");
    EXPECT_EQ(rig.named("flow_started")[0].second,
              (analytics::AnalyticsProperties{
                  {"flow", "device_approval"}, {"entry_point", "request"}, {"verification_flow_id", "flow-9"}}))
        << "the flow starts with the request's id and then reports its steps alone";
    EXPECT_EQ(rig.named("flow_step_viewed")[0].second,
              (analytics::AnalyticsProperties{{"flow", "device_approval"}, {"step", "approve"}}));

    // The response time runs from the opening of the flow to approve(), so these 700 ms must
    // appear as response_ms.
    clock.advance(700ms);
    flow->approve();
    settle();
    EXPECT_EQ(flow->page(), ApprovalPage::Connecting);
    EXPECT_TRUE(flow->busy());
    EXPECT_EQ(rig.backend->count("accept:flow-9"), 1);
    const auto answered = rig.named("device_approval_answered");
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].second.value("result"), "approved");
    EXPECT_EQ(answered[0].second.value("response_ms"), 700);

    rig.backend->emojiAnswers = {kApprovalEmojis};
    rig.send(crypto::VerificationEvent_ReadyForEmojis{"@me:example.org", "flow-9"});
    settle();
    ASSERT_EQ(flow->page(), ApprovalPage::Symbols);
    EXPECT_EQ(flow->emojis(), kApprovalEmojis);
    EXPECT_FALSE(flow->busy());

    // The comparison is timed from the moment the symbols appear. compare_ms is therefore 2000 and
    // not 2700, which would include the wait before approving.
    clock.advance(2000ms);
    flow->confirm();
    settle();
    EXPECT_TRUE(flow->busy());
    EXPECT_EQ(rig.backend->count("confirm:flow-9"), 1);
    flow->deny(); // locked while the answer is on its way
    EXPECT_TRUE(rig.results.empty());
    const auto compared = rig.named("device_verification_emojis_compared");
    ASSERT_EQ(compared.size(), 1u);
    EXPECT_EQ(compared[0].second.value("compare_ms"), 2000);
    EXPECT_EQ(compared[0].second.value("role"), "approver");

    // Confirming does not close the flow, as results was still empty above. The Done event does,
    // with true.
    rig.send(crypto::VerificationEvent_Done{"@me:example.org", "flow-9"});
    settle();
    EXPECT_EQ(rig.results, std::vector<bool>{true});
    EXPECT_EQ(rig.named("device_approval_completed").size(), 1u);
    EXPECT_EQ(rig.steps(), (std::vector<std::string>{"approve", "connecting", "compare_emojis"}));
    // Destroying a flow that has completed must not report it as cancelled as well.
    flow.reset();
    EXPECT_TRUE(rig.named("flow_cancelled").empty());
}

// One row for each page on which the user can say no. The same deny() call means something
// different on each, and the row holds what must be reported.
struct DenyCase
{
    // Becomes part of the test's name, so googletest allows only letters, digits and underscores
    // here.
    const char* name;
    ApprovalPage page;
    std::vector<std::string> failures;
    const char* answer;  // the result of the one device_approval_answered
    const char* isMatch; // emojis compared, empty when none
};

class DeviceApprovalDeny : public ::testing::TestWithParam<DenyCase>
{
};

TEST_P(DeviceApprovalDeny, ReportsByPageAndCancels)
{
    const DenyCase& c = GetParam();
    ApprovalRig rig;
    auto flow = rig.open();
    // On the Approve page neither branch runs, as a new flow starts there. The Symbols case leaves
    // approving to toSymbols().
    if (c.page == ApprovalPage::Connecting)
        flow->approve();
    if (c.page == ApprovalPage::Symbols)
        rig.toSymbols(*flow);
    settle();
    ASSERT_EQ(flow->page(), c.page);
    flow->deny();
    settle();
    EXPECT_EQ(rig.results, std::vector<bool>{false});
    // The verification is cancelled at the backend once, whichever page the user left from.
    EXPECT_EQ(rig.backend->count("cancel:flow-9"), 1);
    EXPECT_EQ(rig.failureReasons(), c.failures);
    const auto answered = rig.named("device_approval_answered");
    // On the two later pages the request was already answered by approve(). deny() must then add a
    // failure but no second answer, and the recorded answer stays "approved".
    ASSERT_EQ(answered.size(), 1u) << "one answer to the request";
    EXPECT_EQ(answered[0].second.value("result"), c.answer);
    const auto compared = rig.named("device_verification_emojis_compared");
    // Only a no on the Symbols page is a comparison. On the earlier pages no emojis were shown, so
    // no compared event may be reported.
    if (std::string(c.isMatch).empty()) {
        EXPECT_TRUE(compared.empty());
    } else {
        ASSERT_EQ(compared.size(), 1u);
        EXPECT_EQ(compared[0].second.value("is_match"), std::string(c.isMatch) == "true");
    }
    // A cancelled event after the user's answer changes nothing.
    rig.send(crypto::VerificationEvent_Cancelled{"@me:example.org", "flow-9", "user cancelled"});
    settle();
    EXPECT_EQ(rig.failureReasons(), c.failures);
    EXPECT_EQ(rig.results.size(), 1u);
}

// The failure reason follows the page: "denied" before approving, "cancelled" while connecting and
// "emoji_mismatch" once the symbols are shown.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceApprovalDeny,
    ::testing::Values(DenyCase{"deny", ApprovalPage::Approve, {"denied"}, "denied", ""},
                      DenyCase{"cancel_while_connecting", ApprovalPage::Connecting, {"cancelled"}, "approved", ""},
                      DenyCase{"no_match", ApprovalPage::Symbols, {"emoji_mismatch"}, "approved", "false"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceApproval, AFailedAcceptReturnsToApprove)
{
    ApprovalRig rig;
    // The fake now refuses the accept call. The flow must go back to Approve with an error and
    // stay open, so results remains empty and the user can try again.
    rig.backend->acceptFails = true;
    auto flow = rig.open();
    flow->approve();
    settle();
    EXPECT_EQ(flow->page(), ApprovalPage::Approve);
    EXPECT_FALSE(flow->busy());
    EXPECT_EQ(flow->errorKey(), QStringLiteral("chat_config.error.generic"));
    EXPECT_TRUE(rig.results.empty());
    rig.backend->acceptFails = false;
    // The second try has to clear the error as well as move on; otherwise the old message would
    // stand on the Connecting page.
    flow->approve();
    settle();
    EXPECT_EQ(flow->page(), ApprovalPage::Connecting) << "the request can be approved again";
    EXPECT_TRUE(flow->errorKey().isEmpty());
}

TEST(DeviceApproval, ThreeEmptyAnswersReturnToApproveWithoutPause)
{
    async::FakeClock clock;
    ApprovalRig rig;
    auto flow = rig.open();
    flow->approve();
    rig.send(crypto::VerificationEvent_ReadyForEmojis{"@me:example.org", "flow-9"});
    settle();
    // No emojis were scripted, so the fake answers with an empty list. The clock is never
    // advanced, so a pause between tries would leave the count below 3.
    EXPECT_EQ(rig.backend->count("emojis:flow-9"), 3);
    EXPECT_EQ(flow->page(), ApprovalPage::Approve);
    EXPECT_EQ(flow->errorKey(), QStringLiteral("chat_config.error.generic"));
    EXPECT_FALSE(flow->busy());
}

TEST(DeviceApproval, TwoFailedFetchesPauseThenShowTheSymbols)
{
    async::FakeClock clock;
    ApprovalRig rig;
    auto flow = rig.open();
    flow->approve();
    // nullopt stands for a fetch that fails, unlike the empty answers of the test above. These
    // tries are spaced by pauses on the clock: the first fails at once, the page is still
    // Connecting after 300 ms, and by 600 ms the third answer has been shown.
    rig.backend->emojiAnswers = {std::nullopt, std::nullopt, kApprovalEmojis};
    rig.send(crypto::VerificationEvent_ReadyForEmojis{"@me:example.org", "flow-9"});
    settle();
    EXPECT_EQ(flow->page(), ApprovalPage::Connecting);
    clock.advance(300ms);
    EXPECT_EQ(flow->page(), ApprovalPage::Connecting);
    clock.advance(300ms);
    EXPECT_EQ(flow->page(), ApprovalPage::Symbols);
}

TEST(DeviceApproval, EventsOfAnotherFlowOrUserChangeNothing)
{
    ApprovalRig rig;
    auto flow = rig.open();
    flow->approve();
    // Scripted although it must not be used: if a foreign ready event were accepted, the flow
    // would move to Symbols and the test would notice.
    rig.backend->emojiAnswers = {kApprovalEmojis};
    rig.send(crypto::VerificationEvent_ReadyForEmojis{"@me:example.org", "flow-other"});
    // Here the flow id is right and the user is wrong; above it is the reverse. Both have to match
    // before an event counts.
    rig.send(crypto::VerificationEvent_ReadyForEmojis{"@eve:example.org", "flow-9"});
    rig.send(crypto::VerificationEvent_Done{"@me:example.org", "flow-other"});
    rig.send(crypto::VerificationEvent_Cancelled{"@me:example.org", "flow-other", "timed out"});
    rig.send(crypto::VerificationEvent_Done{"@eve:example.org", "flow-9"});
    settle();
    EXPECT_EQ(flow->page(), ApprovalPage::Connecting);
    EXPECT_TRUE(rig.results.empty());
    EXPECT_EQ(rig.backend->count("emojis:flow-9"), 0);
    EXPECT_TRUE(rig.failureReasons().empty());
}

TEST(DeviceApproval, TheOtherSideConfirmingLocksTheButtons)
{
    ApprovalRig rig;
    auto flow = rig.open();
    rig.toSymbols(*flow);
    // The event alone makes the flow busy, before the user has pressed anything. confirm() and
    // deny() must then do nothing, which shows in the missing confirm call and the empty results.
    rig.send(crypto::VerificationEvent_Confirmed{"@me:example.org", "flow-9"});
    settle();
    EXPECT_TRUE(flow->busy());
    flow->confirm();
    flow->deny();
    EXPECT_EQ(rig.backend->count("confirm:flow-9"), 0);
    EXPECT_TRUE(rig.results.empty());
}

TEST(DeviceApproval, ACancelledEventClosesWithItsReason)
{
    ApprovalRig rig;
    auto flow = rig.open();
    flow->approve();
    rig.send(crypto::VerificationEvent_Cancelled{"@me:example.org", "flow-9", "accepted by a different device"});
    settle();
    EXPECT_EQ(rig.results, std::vector<bool>{false});
    // The reported reason is a fixed key chosen from the event's text: "accepted by a different
    // device" becomes "accepted_elsewhere".
    EXPECT_EQ(rig.failureReasons(), std::vector<std::string>{"accepted_elsewhere"});
    // A Done that arrives after the closing must not turn the result into true or add a second
    // one.
    rig.send(crypto::VerificationEvent_Done{"@me:example.org", "flow-9"});
    settle();
    EXPECT_EQ(rig.results, std::vector<bool>{false}) << "the first close wins";
    EXPECT_EQ(rig.named("flow_cancelled").size(), 1u);
}

TEST(DeviceApproval, AFailedConfirmCancelsTheVerification)
{
    ApprovalRig rig;
    // Makes the backend refuse the confirm call. Unlike a failed accept, this ends the flow: it
    // closes with false, reports "error" and cancels the verification at the backend.
    rig.backend->confirmFails = true;
    auto flow = rig.open();
    rig.toSymbols(*flow);
    flow->confirm();
    settle();
    EXPECT_EQ(rig.results, std::vector<bool>{false});
    EXPECT_EQ(rig.failureReasons(), std::vector<std::string>{"error"});
    EXPECT_EQ(rig.backend->count("cancel:flow-9"), 1);
}

TEST(DeviceApproval, ShowsTheRequestingDeviceWhenTheOpenerKnowsIt)
{
    ApprovalRig rig;
    // Built directly because open() passes no device. Without one the name stays empty, as the
    // first test checks.
    DeviceApprovalFlow flow(rig.ports, QStringLiteral("flow-9"), QStringLiteral("@me:example.org"),
                            deviceOf("LAPTOP", "Work laptop (macOS)"));
    EXPECT_EQ(flow.deviceName(), QStringLiteral("Work laptop"));
    EXPECT_EQ(flow.devicePlatform(), QStringLiteral("macOS"));
    // Checked only for being present, because its wording depends on the time in the device data
    // and on how it is formatted.
    EXPECT_FALSE(flow.requestedTime().isEmpty());
}

// A device as the backend lists it and the two texts it should be split into. platform is empty
// when the name has no usable suffix.
struct LabelCase
{
    const char* name;
    corelink::crypto::DeviceInfo device;
    const char* shownName;
    const char* platform;
};

class DeviceLabels : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P(DeviceLabels, ParseThePlatformSuffix)
{
    const auto label = chat::DeviceLabel::of(GetParam().device);
    EXPECT_EQ(label.name, QString::fromUtf8(GetParam().shownName));
    EXPECT_EQ(label.platform, QString::fromUtf8(GetParam().platform));
}

// The platform is taken off only when the name ends in parentheses holding a single word: "Work
// laptop (macOS)" gives "Work laptop" and "macOS". "Pad (iOS) old" and "Box (Arch Linux)" stay
// whole, with an empty platform. A device without a name is shown by its id, here ABCDEF.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceLabels,
    ::testing::Values(LabelCase{"suffix", deviceOf("D1", "Work laptop (macOS)"), "Work laptop", "macOS"},
                      LabelCase{"no_name", deviceOf("ABCDEF"), "ABCDEF", ""},
                      LabelCase{"no_suffix", deviceOf("D2", "Kitchen tablet"), "Kitchen tablet", ""},
                      LabelCase{"suffix_not_at_end", deviceOf("D3", "Pad (iOS) old"), "Pad (iOS) old", ""},
                      LabelCase{"two_words_in_parentheses", deviceOf("D4", "Box (Arch Linux)"), "Box (Arch Linux)", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pellum::test
