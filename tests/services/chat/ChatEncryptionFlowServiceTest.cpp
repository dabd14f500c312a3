// The encryption flow and the device approval over the chat service and the stand-in
// core's scripted crypto account, with the other device played by the core's test peer.
#include "features/chat/encryption/ChatEncryptionFlow.h"
#include "features/chat/encryption/DeviceApprovalFlow.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatVerificationRelay.h"
#include "tests/corelink/ModuleControl.h"
#include "tests/services/chat/ChatServiceFixture.h"

namespace pellum::test {
namespace {

using namespace chat;
using EncryptionPage = ChatEncryptionFlow::Page;

// Twelve groups of four signs with a space between them. The tests compare the stored recovery key
// with exactly this spaced form, whatever separators were typed.
const QString kAccountKey = QStringLiteral("EsTc 1234 abcd EFGH 5678 ijkl MNOP 9abc defg HJKL mnop qrst");

// Every test starts with an account whose keys exist on the homeserver, a second device called
// PHONE, and a started service on this device. Verification results are collected in two separate
// lists: one filled by the service's own dependency, the other by the backend that the flows use.
class ChatEncryptionFlowServiceTest : public ChatServiceTest
{
protected:
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        // The user id is dereferenced on the next line, so the repository has to be initialized
        // first.
        await(repository->initialize(), std::chrono::seconds(20));
        user = repository->userId()->toStdString();
        // The account's keys are on the homeserver; this device holds none yet.
        ModuleControl::setAccount(user, true, true, true, kAccountKey.toStdString());
        ModuleControl::addDevice(user, "PHONE", "Pellum (iOS)", true, true);
        // Assigned before buildService(), so that the service is built with encryption started and
        // with its verification results going to serviceRecords.
        moreDependencies = [this](ChatService::Dependencies& deps) {
            deps.startsEncryption = true;
            deps.setDeviceVerified = [this](bool verified) { serviceRecords.push_back(verified); };
        };
        buildService();
        // The backend gets a callable that looks up the service on each use, not a reference fixed
        // now. Its second callback writes to flowRecords, which keeps what the flows report apart
        // from what the service reports.
        ports.backend = std::make_shared<ChatServiceEncryptionBackend>(
            [this]() -> ChatService& { return *service; }, [this](bool verified) { flowRecords.push_back(verified); });
        // The properties are dropped and the wire name alone is kept, so the tests can check
        // events by their sent names.
        ports.track = [this](analytics::AnalyticsEvent tracked, const analytics::AnalyticsProperties&) {
            const std::string event = analytics::wireName(tracked).toStdString();
            events.push_back(event);
        };
        // Waiting here means that no test body runs while the start of encryption is still under
        // way.
        await(service->encryption().initializeE2EE(), std::chrono::seconds(10));
    }

    // Tells whether the event was sent at least once; it says nothing about how often or in what
    // order.
    bool tracked(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::string user;
    ChatEncryptionPorts ports;
    std::vector<bool> serviceRecords;
    std::vector<bool> flowRecords;
    std::vector<std::string> events;
};

TEST_F(ChatEncryptionFlowServiceTest, AWrongKeyStaysAndTheRightOneRestores)
{
    ASSERT_FALSE(service->encryption().localKeysReady()) << "the start ends in recovery";
    ChatEncryptionFlow flow(ports, ChatEncryptionIntent::recover, QStringLiteral("banner"));
    // Keeps every closed signal. Comparing the whole list with {true} therefore also proves that
    // the flow had closed once and not twice.
    std::vector<bool> results;
    QObject::connect(&flow, &ChatEncryptionFlow::closed, [&](bool r) { results.push_back(r); });

    // Has the same shape as the account's key, twelve groups of four, so the refusal concerns the
    // key itself and not its length or grouping.
    const QString wrong = QStringLiteral("AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH JJJJ KKKK LLLL MMMM");
    flow.setKeyText(wrong);
    flow.restore();
    // The wait ends as soon as working() is false, so it relies on restore() having raised that
    // flag before it returns.
    ASSERT_TRUE(spinUntil([&] { return !flow.working(); }, std::chrono::seconds(10)));
    EXPECT_EQ(flow.errorKey(), QStringLiteral("chat_config.error.invalid_key"));
    // The refused text stays in the field, so the user can correct it instead of typing it again.
    EXPECT_EQ(flow.keyText(), wrong);
    EXPECT_FALSE(service->encryption().recoveryKey().has_value()) << "a refused key is not kept";

    // Dashes in place of spaces, "EsTc-1234-...", must be accepted too, and the key kept
    // afterwards is the spaced form. The constant is copied first because replace() changes the
    // string it is called on.
    flow.setKeyText(QString(kAccountKey).replace(QLatin1Char(' '), QLatin1Char('-')));
    flow.restore();
    ASSERT_TRUE(spinUntil([&] { return !results.empty(); }, std::chrono::seconds(10)));
    // A single entry also shows that the refused attempt before it did not close the flow.
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(service->encryption().localKeysReady());
    EXPECT_EQ(service->encryption().recoveryKey(), kAccountKey);
}

TEST_F(ChatEncryptionFlowServiceTest, VerifiesWithTheOtherDeviceAndRecordsTheCoresAnswer)
{
    ChatEncryptionFlow flow(ports, ChatEncryptionIntent::recover, QStringLiteral("chat_setup"));
    std::vector<bool> results;
    QObject::connect(&flow, &ChatEncryptionFlow::closed, [&](bool r) { results.push_back(r); });
    flow.verifyWithDevice();
    ASSERT_TRUE(spinUntil([&] { return flow.page() == EncryptionPage::WaitingForApproval; }, std::chrono::seconds(10)));
    // The id is read once the waiting page shows, and it is what addresses the peer's answers to
    // this very verification.
    const auto flowId = flow.verificationFlowId();
    ASSERT_TRUE(flowId.has_value());

    ASSERT_TRUE(ModuleControl::peer(flowId->toStdString(), ModuleControl::Peer::Accept));
    ASSERT_TRUE(spinUntil([&] { return flow.page() == EncryptionPage::VerifySymbols; }, std::chrono::seconds(10)));
    // Matrix's emoji comparison shows seven symbols on both devices.
    EXPECT_EQ(flow.emojis().size(), 7);
    flow.confirmEmojisMatch();
    // This side's confirmation has to be registered before the peer confirms; the flow then waits
    // in verifying() for the other half.
    ASSERT_TRUE(spinUntil([&] { return flow.verifying(); }));
    ASSERT_TRUE(ModuleControl::peer(flowId->toStdString(), ModuleControl::Peer::Confirm));
    ASSERT_TRUE(spinUntil([&] { return !results.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(results, std::vector<bool>{true});
    // One entry means the result was reported once, although both sides confirmed.
    EXPECT_EQ(flowRecords, std::vector<bool>{true});
    EXPECT_TRUE(tracked("device_verified"));
    // The other device shares the key once it trusts this one.
    ASSERT_TRUE(spinUntil([&] { return service->encryption().localKeysReady(); }, std::chrono::seconds(10)));
    EXPECT_EQ(service->encryption().recoveryKey(), kAccountKey);
}

// Here the other device starts the verification, so the peer never has to accept; this side
// approves and then both confirm.
TEST_F(ChatEncryptionFlowServiceTest, ApprovesAnIncomingRequest)
{
    // The stream must be open before the peer sends its request, or nobody would be listening when
    // it arrives.
    service->encryption().ensureVerificationStream();
    // The core handles calls in order: once this answers, its side of the stream is open.
    await(service->encryption().checkHomeserverHasSecretStorage());
    std::vector<QString> requests;
    // The relay passes on different kinds of verification event, so the handler keeps the flow ids
    // of incoming requests and ignores the rest.
    QObject::connect(&service->encryption().verificationEvents(), &ChatVerificationRelay::received,
                     [&](const corelink::crypto::VerificationEvent& e, const QString&, const QString& flowId) {
                         if (std::holds_alternative<corelink::crypto::VerificationEvent_RequestReceived>(e))
                             requests.push_back(flowId);
                     });
    const QString flowId = QString::fromStdString(ModuleControl::verificationRequest(user, "PHONE"));
    ASSERT_TRUE(spinUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests.front(), flowId);

    // The requesting user is the account's own user, since PHONE is another device of the same
    // account.
    DeviceApprovalFlow approval(ports, flowId, QString::fromStdString(user));
    std::vector<bool> results;
    QObject::connect(&approval, &DeviceApprovalFlow::closed, [&](bool r) { results.push_back(r); });
    approval.approve();
    ASSERT_TRUE(spinUntil([&] { return approval.page() == DeviceApprovalFlow::Symbols; }, std::chrono::seconds(10)));
    EXPECT_EQ(approval.emojis().size(), 7);
    approval.confirm();
    // As in the outgoing case, the peer confirms after this side's confirmation is in progress.
    ASSERT_TRUE(spinUntil([&] { return approval.busy(); }));
    ASSERT_TRUE(ModuleControl::peer(flowId.toStdString(), ModuleControl::Peer::Confirm));
    ASSERT_TRUE(spinUntil([&] { return !results.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(tracked("device_approval_completed"));
}

TEST_F(ChatEncryptionFlowServiceTest, TheOtherDeviceCancellingShowsTheCancelledLine)
{
    ChatEncryptionFlow flow(ports, ChatEncryptionIntent::recover, QStringLiteral("banner"));
    flow.verifyWithDevice();
    ASSERT_TRUE(spinUntil([&] { return flow.page() == EncryptionPage::WaitingForApproval; }, std::chrono::seconds(10)));
    // The reason text comes from the peer. The flow is expected to go back to key entry with its
    // own message key, not with this text.
    ASSERT_TRUE(ModuleControl::peer(flow.verificationFlowId()->toStdString(), ModuleControl::Peer::Cancel,
                                    "The user cancelled the verification."));
    ASSERT_TRUE(spinUntil([&] { return flow.page() == EncryptionPage::EnterKey; }, std::chrono::seconds(10)));
    EXPECT_EQ(flow.errorKey(), QStringLiteral("chat_config.verify_device.cancelled"));
    // A cancelled verification records nothing at all, not even false.
    EXPECT_TRUE(flowRecords.empty());
}

} // namespace
} // namespace pellum::test
