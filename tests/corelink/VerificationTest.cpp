// Device verification flows, scripted end to end through the stand-in's other device.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreException.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/corelink/ModuleControl.h"

namespace pellum::test {
namespace {

using namespace corelink;
using namespace corelink::crypto;

const std::string kUser = "@ann:hs.example";
// Twelve groups of four characters. The tests compare it as a whole, spaces included.
const std::string kKey48 = "EsTc 1234 abcd EFGH 5678 ijkl MNOP 9abc defg HJKL mnop qrst";

class VerificationTest : public StandInTest
{
protected:
    // The order matters: the core must run before the account and the device are scripted, and the
    // stream is opened last, so that the tests start with no events taken.
    void SetUp() override
    {
        StandInTest::SetUp();
        startCore();
        ModuleControl::setAccount(kUser, true, true, true, kKey48);
        ModuleControl::addDevice(kUser, "PHONE", "Pellum (iOS)", true, true);
        // The stream is kept in the fixture, and is optional because it can be made only once the
        // core is up. The callbacks use the fixture's members through this.
        subscription = stream.emplace(api().createVerificationStream()).listen(
            [this](const VerificationEvent& e) { events.push_back(e); }, {}, [this] { ended = true; });
        // The core handles calls in order: once this answers, the stream is open on its side.
        await(api().hasSecretStorage());
    }
    void TearDown() override
    {
        // Cancelled first, so that no event is delivered into the fixture while the base class
        // shuts down.
        subscription.cancel();
        StandInTest::TearDown();
    }

    //! Waits for the next event and hands it out.
    VerificationEvent next()
    {
        // A copy for the wait and the message; taken itself moves on only when an event is handed
        // out.
        const auto seen = taken;
        // A function that returns a value cannot use ASSERT, so the failure is recorded here and
        // the throw below ends the test instead of reading past the end of events.
        EXPECT_TRUE(spinUntil([&] { return events.size() > seen; })) << "no event after " << seen;
        if (events.size() <= seen)
            throw std::runtime_error("no event");
        // Each event is handed out once and in order of arrival, so a surprise event shows up as a
        // mismatch in the next comparison.
        return events[taken++];
    }

    std::optional<NativeStream<VerificationEvent>> stream;
    NativeStream<VerificationEvent>::Subscription subscription;
    std::vector<VerificationEvent> events;
    std::size_t taken = 0;
    // Set when the stream ends, which happens when another stream takes its place.
    bool ended = false;
};

TEST_F(VerificationTest, AStartedFlowEndsDoneAndTheBackupKeyIsLearnt)
{
    EXPECT_FALSE(await(api().isOwnDeviceVerified()));
    const auto flow = await(api().startVerification(kUser, "PHONE"));
    EXPECT_FALSE(flow.empty());
    // Emojis only once the other device has accepted.
    EXPECT_THROW(await(api().getVerificationEmojis(kUser, flow)), NativeCoreException);

    // peer() acts as the other device and returns false when the flow cannot take the step.
    ASSERT_TRUE(ModuleControl::peer(flow, ModuleControl::Peer::Accept));
    EXPECT_EQ(next(), VerificationEvent(VerificationEvent_ReadyForEmojis{kUser, flow}));
    const auto emojis = await(api().getVerificationEmojis(kUser, flow));
    EXPECT_EQ(emojis.size(), 7u);
    // Asking again gives the same emojis and does not move the flow on, so a caller may repeat the
    // request.
    EXPECT_EQ(await(api().getVerificationEmojis(kUser, flow)), emojis);

    // One side's confirmation is not enough. It gives Confirmed, but the backup key is still
    // unknown; Done and the key follow when the other device confirms too.
    await(api().confirmVerification(kUser, flow));
    EXPECT_EQ(next(), VerificationEvent(VerificationEvent_Confirmed{kUser, flow}));
    EXPECT_EQ(await(api().getBackupDecryptionKey()), std::nullopt);
    ASSERT_TRUE(ModuleControl::peer(flow, ModuleControl::Peer::Confirm));
    EXPECT_EQ(next(), VerificationEvent(VerificationEvent_Done{kUser, flow}));

    EXPECT_TRUE(await(api().isOwnDeviceVerified()));
    EXPECT_EQ(await(api().getBackupDecryptionKey()), kKey48);
    // A finished flow can no longer be cancelled, even with the right user and flow id.
    EXPECT_THROW(await(api().cancelVerification(kUser, flow)), NativeCoreException); // over
}

TEST_F(VerificationTest, AnIncomingRequestIsAcceptedAndTheOtherSideCancels)
{
    const auto flow = ModuleControl::verificationRequest(kUser, "PHONE");
    EXPECT_EQ(next(), VerificationEvent(VerificationEvent_RequestReceived{kUser, flow}));
    // The flow id is right but the user is not, and both must match. The refusal leaves the
    // request as it was: the right user can accept it on the next line.
    EXPECT_THROW(await(api().acceptVerification("@mallory:hs.example", flow)), NativeCoreException);
    await(api().acceptVerification(kUser, flow));
    EXPECT_EQ(next(), VerificationEvent(VerificationEvent_ReadyForEmojis{kUser, flow}));
    ASSERT_TRUE(ModuleControl::peer(flow, ModuleControl::Peer::Cancel, "The verification Timed Out."));
    // The reason given by the other device arrives unchanged, capitals and full stop included.
    EXPECT_EQ(next(), VerificationEvent(VerificationEvent_Cancelled{kUser, flow, "The verification Timed Out."}));
    EXPECT_FALSE(await(api().isOwnDeviceVerified()));
    // After the cancel the flow cannot be confirmed, so a late click ends in an error and not in a
    // verified device.
    EXPECT_THROW(await(api().confirmVerification(kUser, flow)), NativeCoreException);
}

TEST_F(VerificationTest, CancellingHereEndsTheFlowWithACancelledEvent)
{
    const auto flow = await(api().startVerification(kUser, "PHONE"));
    // The cancelling side gets the Cancelled event as well, so a screen can close on the event
    // whichever side ended the flow.
    await(api().cancelVerification(kUser, flow));
    const auto event = next();
    // The kind and the flow id are checked one by one, which leaves the reason text open.
    ASSERT_TRUE(std::holds_alternative<VerificationEvent_Cancelled>(event));
    EXPECT_EQ(std::get<VerificationEvent_Cancelled>(event).flowId, flow);
    // The other device finds nothing left to accept.
    EXPECT_FALSE(ModuleControl::peer(flow, ModuleControl::Peer::Accept));
    // An unknown device is refused at the start and gives no flow id.
    EXPECT_THROW(await(api().startVerification(kUser, "NOPE")), NativeCoreException);
}

TEST_F(VerificationTest, TheBootstrappedKeyNeverShowsInTheTextForm)
{
    // Replaces the account from SetUp() with one that has no key yet, so that setupSecretStorage()
    // has to make one.
    ModuleControl::setAccount(kUser, false, false, true, std::nullopt);
    const auto key = await(api().setupSecretStorage(false));
    const auto event = next();
    ASSERT_TRUE(std::holds_alternative<VerificationEvent_CrossSigningBootstrapped>(event));
    // The event carries the real key, equal to the one returned to the caller; it is hidden in the
    // text form alone.
    EXPECT_EQ(std::get<VerificationEvent_CrossSigningBootstrapped>(event).recoveryKey, key);
    const auto text = toString(event);
    EXPECT_EQ(text, "VerificationEvent.crossSigningBootstrapped(userId: " + kUser + ", recoveryKey: <redacted>)");
    // Not even the first four characters may appear, which would catch a text that shortens the
    // key instead of replacing it.
    EXPECT_EQ(text.find(key.substr(0, 4)), std::string::npos);
}

TEST_F(VerificationTest, ANewStreamEndsTheOldOne)
{
    auto second = api().createVerificationStream();
    // The fixture's stream ends because the second one was created; nobody cancelled it.
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    std::vector<VerificationEvent> later;
    auto sub = second.listen([&](const VerificationEvent& e) { later.push_back(e); });
    const auto flow = ModuleControl::verificationRequest(kUser, "PHONE");
    ASSERT_TRUE(spinUntil([&] { return !later.empty(); }));
    EXPECT_EQ(later[0], VerificationEvent(VerificationEvent_RequestReceived{kUser, flow}));
    // The request reached the new stream alone and was not sent to both.
    EXPECT_TRUE(events.empty());
    // The callback writes to a local vector, so it is cancelled while that vector still exists.
    sub.cancel();
}

} // namespace
} // namespace pellum::test
