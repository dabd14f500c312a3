/*
 * Drives ChatEncryptionFlow without any QML, through its three intents: setup, recover and
 * resetKey. A test sets the fake backend's answers, calls the flow as a page would, lets pending
 * work run with settle(), and then checks the page, the error key, the recorded calls and the
 * analytics. Events from the core enter through the backend's send(). Tests that depend on delays
 * create a FakeClock before the flow and move it by hand. The last table checks how the core's
 * cancel texts map to analytics reasons.
 */
#include "features/chat/encryption/ChatEncryptionFlow.h"

#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "tests/features/chat/ChatEncryptionFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

namespace pellum::test {
namespace {

using chat::ChatEncryptionFlow;
using chat::ChatEncryptionIntent;
using FlowPage = ChatEncryptionFlow::Page;
using namespace std::chrono_literals;
namespace crypto = corelink::crypto;

// Display form, twelve groups of four with spaces, 59 characters in all. The length matters in the
// typed-or-pasted table below.
const QString kFlowKey = QStringLiteral("ABCD EFGH JKLM NPQR STUV WXYZ 2345 6789 abcd efgh jkmn pqrs");
const QStringList kFlowEmojis{QStringLiteral("🐶"), QStringLiteral("🔑"), QStringLiteral("🎸")};

// Adds what the flow emits to the recorded ports: results holds the value of each closed signal,
// messages each message with its failure flag.
struct FlowRig : EncryptionRig
{
    std::unique_ptr<ChatEncryptionFlow> open(ChatEncryptionIntent intent, QString entry = QStringLiteral("banner"))
    {
        auto flow = std::make_unique<ChatEncryptionFlow>(ports, intent, entry);
        // The lambda holds a pointer to the rig and is connected without a context object, so the
        // connection lasts as long as the flow. The rig must therefore be declared before the flow
        // and outlive it.
        QObject::connect(flow.get(), &ChatEncryptionFlow::closed, [this](bool r) { results.push_back(r); });
        QObject::connect(flow.get(), &ChatEncryptionFlow::message,
                         [this](const QString& key, bool failure) { messages.emplace_back(key, failure); });
        return flow;
    }
    //! Starts a verification that the core answers with "flow-1", against one other device.
    void startVerification(ChatEncryptionFlow& flow)
    {
        // THISDEVICE is the id the fake backend reports as its own, so LAPTOP is the one device
        // left to verify with.
        backend->devices = {deviceOf("THISDEVICE"), deviceOf("LAPTOP", "Work laptop (macOS)", true)};
        flow.verifyWithDevice();
        settle();
        // A failed ASSERT leaves this helper but not the calling test, which goes on and reports
        // its own failures as well.
        ASSERT_EQ(flow.page(), FlowPage::WaitingForApproval);
    }
    std::vector<bool> results;
    std::vector<std::pair<QString, bool>> messages;
};

// The default user is the fake backend's own. Tests pass another one to show that a matching flow
// id is not enough.
crypto::VerificationEvent readyEvent(const std::string& flow, const std::string& user = "@me:example.org")
{
    return crypto::VerificationEvent_ReadyForEmojis{user, flow};
}
crypto::VerificationEvent doneEvent(const std::string& flow, const std::string& user = "@me:example.org")
{
    return crypto::VerificationEvent_Done{user, flow};
}
crypto::VerificationEvent cancelledEvent(const std::string& flow, const std::string& reason,
                                    const std::string& user = "@me:example.org")
{
    return crypto::VerificationEvent_Cancelled{user, flow, reason};
}

// Walks the whole setup once: back and forth between pages, copying, leaving the app, one
// dismissed dialog, and then a confirmation at the end of the countdown. The analytics checked at
// the end depend on each of these steps, so changing one means changing the expectations below.
TEST(EncryptionFlow, SetupSavesAndConfirmsTheKeyAfterTheCountdown)
{
    // Declared first, so it is in place before the flow starts a timer and is still there when the
    // flow goes away.
    async::FakeClock clock;
    FlowRig rig;
    rig.backend->key = kFlowKey;
    rig.backend->needsConfirmation = true;
    auto flow = rig.open(ChatEncryptionIntent::setup);
    EXPECT_EQ(flow->page(), FlowPage::Intro);
    EXPECT_TRUE(flow->saveKeyHasBack());
    flow->goTo(FlowPage::SaveKey);
    flow->goTo(FlowPage::Intro);
    flow->goTo(FlowPage::SaveKey);
    EXPECT_EQ(flow->recoveryKey(), kFlowKey);

    flow->copyKey();
    settle();
    EXPECT_EQ(rig.clipboard->content, kFlowKey);
    EXPECT_TRUE(flow->copied());
    // Pausing and resuming after the copy is what makes left_app true in the confirmation event.
    rig.lifecycle.set(chat::AppLifecycleState::paused);
    rig.lifecycle.set(chat::AppLifecycleState::resumed);

    // Gone back once.
    flow->confirmSaved();
    // The clock has not moved since the dialog opened, hence the dialog_ms of 0 in the dismissal
    // event.
    flow->answerConfirm(false);
    EXPECT_EQ(flow->dialogDismissals(), 1);

    flow->confirmSaved();
    // The second dialog starts again at 8. Each turn of the loop tries to confirm too early, sees
    // the dialog still open and moves on by one second, so the answers at 8 down to 1 are all
    // ignored and the one at 0 counts.
    std::vector<int> shown{flow->countdown()};
    for (int second = 0; second < 8; ++second) {
        flow->answerConfirm(true); // not yet usable
        EXPECT_TRUE(flow->confirming());
        clock.advance(1000ms);
        shown.push_back(flow->countdown());
    }
    EXPECT_EQ(shown, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    flow->answerConfirm(true);
    settle();

    EXPECT_EQ(rig.results, std::vector<bool>{true});
    EXPECT_FALSE(rig.backend->needsConfirmation);
    // The dialog counts as a step of its own, and going back from it reports save_key again. That
    // explains the last three entries.
    EXPECT_EQ(rig.steps(), (std::vector<std::string>{"intro", "save_key", "intro", "save_key", "confirm_key",
                                                     "save_key", "confirm_key"}));
    const auto confirmed = rig.named("recovery_key_confirmed");
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].second.value("surface"), "setup");
    EXPECT_EQ(confirmed[0].second.value("saved"), true);
    EXPECT_EQ(confirmed[0].second.value("left_app"), true);
    // Measured from the opening of the second dialog: eight advances of 1000 ms. The first dialog
    // is counted in dialog_dismissals, not in the time.
    EXPECT_EQ(confirmed[0].second.value("dialog_ms"), 8000);
    EXPECT_EQ(confirmed[0].second.value("dialog_dismissals"), 1);
    const auto dismissed = rig.named("recovery_key_confirm_dismissed");
    ASSERT_EQ(dismissed.size(), 1u);
    EXPECT_EQ(dismissed[0].second.value("dialog_ms"), 0);
    EXPECT_EQ(rig.named("flow_started")[0].second.value("flow"), "recovery_key_setup");
    // The flow is destroyed before the check, so a cancel sent on destruction would be seen as
    // well.
    flow.reset();
    EXPECT_TRUE(rig.named("flow_cancelled").empty()) << "a completed flow sends no cancel";
}

// The copies happen at 0 s and 2 s. A timer left over from the first would end the state at 3 s,
// so it must still hold at 4 s and end at 5 s.
TEST(EncryptionFlow, CopyingTwiceKeepsCopiedUntilThreeSecondsAfterTheSecond)
{
    async::FakeClock clock;
    FlowRig rig;
    rig.backend->key = kFlowKey;
    auto flow = rig.open(ChatEncryptionIntent::setup);
    flow->goTo(FlowPage::SaveKey);
    flow->copyKey();
    settle();
    clock.advance(2000ms);
    flow->copyKey();
    settle();
    clock.advance(2000ms);
    EXPECT_TRUE(flow->copied()) << "4 s after the first copy, 2 s after the second";
    clock.advance(1000ms);
    EXPECT_FALSE(flow->copied());
    EXPECT_EQ(rig.named("recovery_key_copied").size(), 2u);
}

// The clipboard is cleared after kClipboardClearMs, but only if it still holds the key. Text that
// the user has copied since then must stay.
TEST(EncryptionFlow, TheCopiedKeyLeavesTheClipboardUnlessReplaced)
{
    async::FakeClock clock;
    FlowRig rig;
    rig.backend->key = kFlowKey;
    auto flow = rig.open(ChatEncryptionIntent::setup);
    flow->copyKey();
    settle();
    flow.reset(); // the clipboard is cleared even after the flow closed
    // One millisecond short of the limit the key is still there, and the next one removes it.
    clock.advance(std::chrono::milliseconds(ChatEncryptionFlow::kClipboardClearMs - 1));
    EXPECT_EQ(rig.clipboard->content, kFlowKey);
    clock.advance(1ms);
    EXPECT_TRUE(rig.clipboard->content.isEmpty());

    auto again = rig.open(ChatEncryptionIntent::setup);
    again->copyKey();
    settle();
    // Written straight into the fake, as another program would do it, without the flow noticing.
    rig.clipboard->content = QStringLiteral("something else");
    clock.advance(std::chrono::milliseconds(ChatEncryptionFlow::kClipboardClearMs));
    EXPECT_EQ(rig.clipboard->content, QStringLiteral("something else"));
}

// Takes the three outcomes in turn on one flow: cancelled, saved, failed. The counts of messages
// and events build up from one part to the next.
TEST(EncryptionFlow, SavingTheKeyFile)
{
    FlowRig rig;
    rig.backend->key = kFlowKey;
    auto flow = rig.open(ChatEncryptionIntent::setup);

    // A cancelled dialog is neither a success nor a failure, so there is no message, no event and
    // no downloaded mark.
    rig.saveDialog->answer = std::nullopt; // cancelled
    flow->downloadKey();
    settle();
    EXPECT_TRUE(rig.named("recovery_key_downloaded").empty());
    EXPECT_TRUE(rig.messages.empty());
    EXPECT_FALSE(flow->keyDownloaded());

    rig.saveDialog->answer = QStringLiteral("/tmp/key.txt");
    flow->downloadKey();
    settle();
    ASSERT_EQ(rig.saveDialog->names.size(), 2u);
    EXPECT_EQ(rig.saveDialog->names[1], QStringLiteral("pellum-recovery-key.txt"));
    EXPECT_EQ(rig.saveDialog->saved[1], kFlowKey.toUtf8()) << "the display form, no line end";
    EXPECT_TRUE(flow->keyDownloaded());
    EXPECT_EQ(rig.named("recovery_key_downloaded").size(), 1u);
    ASSERT_EQ(rig.messages.size(), 1u);
    // The second value is the failure flag: false for the saved file, true for the failed one
    // further down.
    EXPECT_EQ(rig.messages[0], std::make_pair(QStringLiteral("chat_config.save_key.downloaded"), false));

    rig.saveDialog->fails = true;
    flow->downloadKey();
    settle();
    ASSERT_EQ(rig.messages.size(), 2u);
    EXPECT_EQ(rig.messages[1], std::make_pair(QStringLiteral("chat_config.save_key.download_failed"), true));
    EXPECT_EQ(flow->page(), FlowPage::Intro);
}

// One flow goes through an empty key, a rejected key, a timeout and a success, without the key
// being typed again after the first failure.
TEST(EncryptionFlow, RestoreCountsOnlyNonEmptyAttemptsAndKeepsTheKeyOnFailure)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    EXPECT_EQ(flow->page(), FlowPage::EnterKey);
    // An empty field gives the same error text as a wrong key, but the backend is not called and
    // the attempt is not counted.
    flow->restore();
    EXPECT_EQ(flow->errorKey(), QStringLiteral("chat_config.error.invalid_key"));
    EXPECT_EQ(flow->attempts(), 0);
    EXPECT_TRUE(rig.backend->calls.empty());

    // An error of no special type is taken as a wrong key, while the TimeoutError below is
    // reported as a network failure.
    rig.backend->restoreError = std::make_exception_ptr(std::runtime_error("bad mac"));
    flow->setKeyText(QStringLiteral("WRONG KEY"));
    flow->restore();
    settle();
    EXPECT_EQ(flow->errorKey(), QStringLiteral("chat_config.error.invalid_key"));
    EXPECT_EQ(flow->keyText(), QStringLiteral("WRONG KEY"));
    EXPECT_FALSE(flow->working());

    rig.backend->restoreError = std::make_exception_ptr(TimeoutError("no answer"));
    flow->restore();
    settle();
    const auto failures = rig.named("device_verification_failed");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].second.value("reason"), "invalid_key");
    EXPECT_EQ(failures[0].second.value("attempt"), 1);
    EXPECT_EQ(failures[1].second.value("reason"), "network");
    EXPECT_EQ(failures[1].second.value("attempt"), 2);
    EXPECT_EQ(failures[1].second.value("method"), "recovery_key");
    EXPECT_EQ(failures[1].second.value("role"), "requester");
    EXPECT_TRUE(rig.results.empty());

    // The third call uses the text kept from the failed ones. With the two failures before it, the
    // success reports 3 attempts.
    rig.backend->restoreError = nullptr;
    flow->restore();
    settle();
    EXPECT_EQ(rig.results, std::vector<bool>{true});
    const auto verified = rig.named("device_verified");
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].second.value("method"), "recovery_key");
    EXPECT_EQ(verified[0].second.value("attempts"), 3);
}

// The edits are the full contents of the field after each change, not the characters added.
struct InputCase
{
    const char* name;
    std::vector<QString> edits;
    const char* inputMethod;
};

// Holds no state of its own. Each case opens a fresh flow and reads the input method from the
// device_verified event, which the fake backend brings about by accepting whatever key is given.
class EncryptionFlowKeyInput : public ::testing::TestWithParam<InputCase>
{
};

TEST_P(EncryptionFlowKeyInput, TypedOrPasted)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    for (const QString& text : GetParam().edits)
        flow->setKeyText(text);
    flow->restore();
    settle();
    const auto verified = rig.named("device_verified");
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].second.value("input_method"), GetParam().inputMethod);
}

// Gives what the field contains after each key press: "ABC" becomes "A", "AB", "ABC". An empty
// text gives no edits.
std::vector<QString> typedOneByOne(const QString& text)
{
    std::vector<QString> out;
    for (qsizetype n = 1; n <= text.size(); ++n)
        out.push_back(text.left(n));
    return out;
}

// What decides is how much one edit adds: nine characters at once count as pasted, eight still as
// typed. The whole key typed singly stays typed although it is 59 long.
INSTANTIATE_TEST_SUITE_P(
    Table, EncryptionFlowKeyInput,
    ::testing::Values(InputCase{"typed", typedOneByOne(kFlowKey), "typed"},
                      InputCase{"pasted", {kFlowKey}, "pasted"},
                      InputCase{"nine_at_once", {QStringLiteral("ABCDEFGHJ")}, "pasted"},
                      InputCase{"eight_at_once", {QStringLiteral("ABCDEFGH")}, "typed"},
                      // Clearing the field forgets the paste.
                      InputCase{"pasted_then_cleared_and_typed", [] {
                                    // The empty string stands for the cleared field. Without it
                                    // the earlier paste would still decide the result, however the
                                    // rest was entered.
                                    std::vector<QString> edits{kFlowKey, QString()};
                                    for (const auto& t : typedOneByOne(QStringLiteral("ABCD EFGH")))
                                        edits.push_back(t);
                                    return edits;
                                }(),
                                "typed"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pasting from an empty clipboard leaves the field empty. After a real paste the text is taken
// over unchanged, spaces included.
TEST(EncryptionFlow, PastingTakesTheClipboardText)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    flow->pasteKey();
    EXPECT_TRUE(flow->keyText().isEmpty());
    rig.clipboard->content = kFlowKey;
    flow->pasteKey();
    EXPECT_EQ(flow->keyText(), kFlowKey);
    EXPECT_TRUE(flow->pasted());
}

// The error is the message text the backend fails with, and errorKey is the text key that the page
// must then show.
struct ResetCase
{
    const char* name;
    std::string error;
    const char* errorKey;
};

class EncryptionFlowReset : public ::testing::TestWithParam<ResetCase>
{
};

TEST_P(EncryptionFlowReset, FailuresStayOnTheResetPage)
{
    FlowRig rig;
    // Both cases use the same exception type, so it is the message alone that tells an unsupported
    // reset from a general failure.
    rig.backend->resetError = std::make_exception_ptr(RecoverableError(GetParam().error));
    auto flow = rig.open(ChatEncryptionIntent::resetKey);
    EXPECT_EQ(flow->page(), FlowPage::ResetKey);
    // The flow opened on this page, so there is no earlier page to go back to.
    EXPECT_FALSE(flow->resetHasBack());
    flow->resetKey();
    settle();
    EXPECT_EQ(flow->page(), FlowPage::ResetKey);
    EXPECT_EQ(flow->errorKey(), QString::fromLatin1(GetParam().errorKey));
    EXPECT_FALSE(flow->busy());
}

INSTANTIATE_TEST_SUITE_P(Table, EncryptionFlowReset,
                         ::testing::Values(ResetCase{"unsupported", "CROSS_SIGNING_RESET_UNSUPPORTED",
                                                     "chat_config.error.reset_unsupported"},
                                           ResetCase{"other", "homeserver unreachable", "chat_config.error.generic"}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a reset the old key is worth nothing, so the flow must show the new one and offer no way
// back from saving it. The fake backend replaces its key during the reset, which makes a stale
// copy in the flow visible.
TEST(EncryptionFlow, AResetLeadsToTheNewKeyWithoutBackButton)
{
    FlowRig rig;
    rig.backend->key = kFlowKey;
    auto flow = rig.open(ChatEncryptionIntent::resetKey);
    flow->resetKey();
    settle();
    EXPECT_EQ(flow->page(), FlowPage::ResetDone);
    flow->goTo(FlowPage::SaveKey);
    EXPECT_FALSE(flow->saveKeyHasBack());
    EXPECT_NE(flow->recoveryKey(), kFlowKey) << "the new key shows";
    flow->copyKey();
    settle();
    // The surface tells this copy from one made during setup, although both happen on the same
    // page.
    EXPECT_EQ(rig.named("recovery_key_copied")[0].second.value("surface"), "reset");
    EXPECT_EQ(rig.named("flow_started")[0].second.value("flow"), "recovery_key_reset");
}

// Two reasons for not starting: the account has no device besides this one, or there is no user.
// Each leaves the key page open with an error of its own.
TEST(EncryptionFlow, VerifyingNeedsAnotherDevice)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    // The list is not empty, but this device itself does not count as one to verify with.
    rig.backend->devices = {deviceOf("THISDEVICE")};
    flow->verifyWithDevice();
    settle();
    EXPECT_EQ(flow->page(), FlowPage::EnterKey);
    EXPECT_EQ(flow->errorKey(), QStringLiteral("chat_config.error.no_trusted_device"));
    // back() is the newest failure, since the list grows with each try.
    EXPECT_EQ(rig.named("device_verification_failed").back().second.value("reason"), "no_other_device");
    EXPECT_FALSE(flow->verifying());

    rig.backend->user.reset();
    flow->verifyWithDevice();
    settle();
    EXPECT_EQ(flow->errorKey(), QStringLiteral("chat_config.error.generic"));
    EXPECT_EQ(rig.named("device_verification_failed").back().second.value("reason"), "error");
    // Still 1 from the first try: without a user the flow gives up before it asks for devices.
    EXPECT_EQ(rig.backend->count("getDevices"), 1);
}

// The full path with another device: request, ready event, emojis after two retries, the user's
// match, and the done event checked against the core. A page change or an event out of this order
// breaks the checks that follow.
TEST(EncryptionFlow, VerifiesWithAnotherDeviceUntilTheCoreConfirms)
{
    async::FakeClock clock;
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    // The verified laptop comes last on purpose, so picking the first other device would choose
    // PHONE and fail. Of the three devices, two are others.
    rig.backend->devices = {deviceOf("PHONE"), deviceOf("THISDEVICE"), deviceOf("LAPTOP", "Laptop", true)};
    flow->verifyWithDevice();
    settle();
    ASSERT_EQ(flow->page(), FlowPage::WaitingForApproval);
    EXPECT_EQ(rig.backend->calls.back(), "start:@me:example.org/LAPTOP") << "verified devices first";
    const auto requested = rig.named("device_verification_requested");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].second.value("other_device_count"), 2);
    EXPECT_EQ(requested[0].second.value("target_is_verified"), true);

    // Two failed fetches, 300 ms apart, then the emojis.
    rig.backend->emojiAnswers = {std::nullopt, std::nullopt, kFlowEmojis};
    // The first fetch follows at once and fails. The second comes at 300 ms and the third at 600
    // ms, which brings the emojis and the next page.
    rig.backend->send(readyEvent("flow-1"));
    settle();
    EXPECT_EQ(flow->page(), FlowPage::WaitingForApproval);
    clock.advance(299ms);
    EXPECT_EQ(rig.backend->count("emojis:flow-1"), 1);
    clock.advance(1ms);
    EXPECT_EQ(rig.backend->count("emojis:flow-1"), 2);
    clock.advance(300ms);
    ASSERT_EQ(flow->page(), FlowPage::VerifySymbols);
    EXPECT_EQ(flow->emojis(), kFlowEmojis);

    // The comparison time runs from the moment the emojis appear, so the 600 ms spent on retries
    // is not part of it.
    clock.advance(1500ms);
    flow->confirmEmojisMatch();
    settle();
    // The user's match is not yet the end: the flow stays busy until the core reports that it is
    // done.
    EXPECT_TRUE(flow->verifying());
    EXPECT_EQ(rig.backend->count("confirm:flow-1"), 1);
    const auto compared = rig.named("device_verification_emojis_compared");
    ASSERT_EQ(compared.size(), 1u);
    EXPECT_EQ(compared[0].second.value("compare_ms"), 1500);
    EXPECT_EQ(compared[0].second.value("is_match"), true);

    // Set before the event, because the flow answers a done event by asking the core whether the
    // device is verified.
    rig.backend->coreVerified = true;
    rig.backend->send(doneEvent("flow-1"));
    settle();
    EXPECT_EQ(rig.results, std::vector<bool>{true});
    EXPECT_EQ(rig.backend->recordedVerified, std::vector<bool>{true});
    // The key is loaded with waiting, as it may reach this device some time after the
    // verification.
    EXPECT_EQ(rig.backend->count("loadKey(wait)"), 1);
    EXPECT_EQ(rig.named("device_verified")[0].second.value("method"), "other_device");
}

// A done event alone is not proof. When the core says the device is not verified, the flow goes
// back to the key page with an error and records nothing.
TEST(EncryptionFlow, ADoneTheCoreDoesNotConfirmRecordsNothing)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    rig.startVerification(*flow);
    rig.backend->coreVerified = false;
    rig.backend->send(doneEvent("flow-1"));
    settle();
    EXPECT_TRUE(rig.results.empty());
    EXPECT_TRUE(rig.backend->recordedVerified.empty());
    EXPECT_EQ(flow->page(), FlowPage::EnterKey);
    EXPECT_EQ(flow->errorKey(), QStringLiteral("chat_config.error.generic"));
    EXPECT_TRUE(rig.named("device_verified").empty());
}

// Checked twice, before a verification has been started and while one is running. Both the user
// and the flow id must match for an event to count.
TEST(EncryptionFlow, EventsOfAnotherFlowOrUserChangeNothing)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    // Nothing started: a ready event is not adopted.
    rig.backend->emojiAnswers = {kFlowEmojis, kFlowEmojis};
    // Emojis are ready to be fetched, so adopting this event would show up as a call and a change
    // of page.
    rig.backend->send(readyEvent("stray"));
    settle();
    EXPECT_EQ(flow->page(), FlowPage::EnterKey);
    EXPECT_EQ(rig.backend->count("emojis:stray"), 0);

    rig.startVerification(*flow);
    // With the core already saying yes, a done event wrongly accepted would close the flow as a
    // success and not go unnoticed.
    rig.backend->coreVerified = true;
    // Covers another flow id with the right user for each kind of event, and the right flow id
    // with another user for ready and done.
    for (const auto& event : {readyEvent("flow-2"), readyEvent("flow-1", "@eve:example.org"), doneEvent("flow-2"),
                              doneEvent("flow-1", "@eve:example.org"), cancelledEvent("flow-2", "user cancelled"),
                              crypto::VerificationEvent(crypto::VerificationEvent_Confirmed{"@me:example.org", "flow-2"})})
        rig.backend->send(event);
    settle();
    EXPECT_EQ(flow->page(), FlowPage::WaitingForApproval);
    EXPECT_FALSE(flow->verifying());
    EXPECT_TRUE(rig.results.empty());
    EXPECT_TRUE(rig.backend->recordedVerified.empty());
    EXPECT_EQ(rig.backend->count("isDeviceVerified"), 0);
    EXPECT_TRUE(flow->errorKey().isEmpty());
}

// The other device can answer before the start call has returned its flow id. A ready event from
// that time must not be lost, yet cannot be judged until the id is known.
TEST(EncryptionFlow, AReadyBeforeTheStartReturnedIsHeldUntilTheIdIsKnown)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    rig.backend->devices = {deviceOf("LAPTOP")};
    rig.backend->startPending.emplace();
    rig.backend->emojiAnswers = {kFlowEmojis};
    flow->verifyWithDevice();
    settle();
    // Two events are held here. When the id arrives, the one for flow-1 is used and the other is
    // dropped without a fetch.
    rig.backend->send(readyEvent("flow-other"));
    rig.backend->send(readyEvent("flow-1"));
    settle();
    EXPECT_EQ(rig.backend->count("emojis:flow-1"), 0);
    rig.backend->startPending->complete(QStringLiteral("flow-1"));
    settle();
    EXPECT_EQ(flow->page(), FlowPage::VerifySymbols);
    EXPECT_EQ(rig.backend->count("emojis:flow-1"), 1);
    EXPECT_EQ(rig.backend->count("emojis:flow-other"), 0);
}

// No answers are set, so each fetch gives an empty list. The flow treats that as not ready, stops
// after three fetches and stays on the waiting page without an error.
TEST(EncryptionFlow, EmptyEmojisLeaveTheFlowWaiting)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    rig.startVerification(*flow);
    rig.backend->send(readyEvent("flow-1"));
    settle();
    EXPECT_EQ(rig.backend->count("emojis:flow-1"), 3);
    EXPECT_EQ(flow->page(), FlowPage::WaitingForApproval);
}

TEST(EncryptionFlow, TheOtherSideCancellingReturnsToTheKeyPage)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    rig.startVerification(*flow);
    // The capitals in the text show that the reason is found regardless of case.
    rig.backend->send(cancelledEvent("flow-1", "The verification Timed Out"));
    settle();
    EXPECT_EQ(flow->page(), FlowPage::EnterKey);
    EXPECT_EQ(flow->errorKey(), QStringLiteral("chat_config.verify_device.cancelled"));
    const auto failed = rig.named("device_verification_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].second.value("reason"), "timed_out");
    // The event still carries the id of the flow that failed, while the flow itself has forgotten
    // it by now.
    EXPECT_EQ(failed[0].second.value("verification_flow_id"), "flow-1");
    EXPECT_FALSE(flow->verificationFlowId());
}

TEST(EncryptionFlow, NoMatchCancelsInTheCore)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    rig.startVerification(*flow);
    rig.backend->emojiAnswers = {kFlowEmojis};
    rig.backend->send(readyEvent("flow-1"));
    settle();
    ASSERT_EQ(flow->page(), FlowPage::VerifySymbols);
    // The reason given here is the one sent to analytics. It also marks the comparison as made,
    // with is_match false.
    flow->cancelVerification(QStringLiteral("emoji_mismatch"));
    settle();
    EXPECT_EQ(flow->page(), FlowPage::EnterKey);
    EXPECT_EQ(rig.backend->count("cancel:flow-1"), 1);
    ASSERT_EQ(rig.named("device_verification_emojis_compared").size(), 1u);
    EXPECT_EQ(rig.named("device_verification_emojis_compared")[0].second.value("is_match"), false);
    EXPECT_EQ(rig.named("device_verification_failed")[0].second.value("reason"), "emoji_mismatch");
    // The emojis are dropped too, so that a later verification cannot show the old ones.
    EXPECT_TRUE(flow->emojis().isEmpty());
}

// When the confirmation call fails, the flow cancels in the core as well, so the other device is
// not left waiting, and the user may start again from the key page.
TEST(EncryptionFlow, AFailedConfirmationCancelsWithError)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    rig.startVerification(*flow);
    rig.backend->emojiAnswers = {kFlowEmojis};
    rig.backend->confirmFails = true;
    rig.backend->send(readyEvent("flow-1"));
    settle();
    flow->confirmEmojisMatch();
    settle();
    EXPECT_EQ(flow->page(), FlowPage::EnterKey);
    EXPECT_EQ(rig.backend->count("cancel:flow-1"), 1);
    EXPECT_EQ(rig.named("device_verification_failed")[0].second.value("reason"), "error");
    EXPECT_FALSE(flow->verifying());
}

// One failed restore comes first, so the cancel event has an attempt to report along with the step
// the user had reached.
TEST(EncryptionFlow, ClosingWithoutSuccessCancelsTheAnalyticsFlow)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover, QStringLiteral("chat_setup"));
    flow->setKeyText(QStringLiteral("X"));
    rig.backend->restoreError = std::make_exception_ptr(std::runtime_error("bad"));
    flow->restore();
    settle();
    flow->close(false);
    // The first close decides. A second one, even with success, emits no signal and sends no
    // event.
    flow->close(true);
    EXPECT_EQ(rig.results, std::vector<bool>{false});
    const auto cancelledFlow = rig.named("flow_cancelled");
    ASSERT_EQ(cancelledFlow.size(), 1u);
    EXPECT_EQ(cancelledFlow[0].second.value("flow"), "device_verification");
    EXPECT_EQ(cancelledFlow[0].second.value("step"), "enter_key");
    EXPECT_EQ(cancelledFlow[0].second.value("attempts"), 1);
    EXPECT_EQ(cancelledFlow[0].second.value("saved"), false);
    EXPECT_EQ(cancelledFlow[0].second.value("dialog_dismissals"), 0);
    EXPECT_EQ(rig.named("flow_started")[0].second.value("entry_point"), "chat_setup");
}

// Unlike close(), dismiss() emits no result. The done event that follows would otherwise succeed,
// as the core confirms it, so the empty lists show that the flow no longer listens.
TEST(EncryptionFlow, ResultsAfterADismissalChangeNothing)
{
    FlowRig rig;
    auto flow = rig.open(ChatEncryptionIntent::recover);
    rig.startVerification(*flow);
    flow->dismiss();
    rig.backend->coreVerified = true;
    rig.backend->send(doneEvent("flow-1"));
    settle();
    EXPECT_TRUE(rig.results.empty());
    EXPECT_TRUE(rig.backend->recordedVerified.empty());
}

// A cancel text from the core and the analytics reason it must become.
struct ReasonCase
{
    const char* text;
    const char* reason;
};

// Tests a free function, so these cases need neither a rig nor a flow.
class CancelReasonTable : public ::testing::TestWithParam<ReasonCase>
{
};

TEST_P(CancelReasonTable, MapsTheCoreText)
{
    EXPECT_EQ(chat::verificationCancelReason(QString::fromUtf8(GetParam().text)), GetParam().reason);
}

// Matching goes by phrases within the text and ignores case. A text that fits no phrase, the empty
// one included, becomes error. So does "m.key_mismatch", which shows that the word mismatch alone
// does not make an emoji mismatch.
INSTANTIATE_TEST_SUITE_P(Table, CancelReasonTable,
                         ::testing::Values(ReasonCase{"The verification timed out", "timed_out"},
                                           ReasonCase{"TIMED OUT", "timed_out"},
                                           ReasonCase{"The short auth strings did not match", "emoji_mismatch"},
                                           ReasonCase{"The user cancelled the verification", "cancelled_by_other_device"},
                                           ReasonCase{"Request was accepted by a different device", "accepted_elsewhere"},
                                           ReasonCase{"m.key_mismatch", "error"}, ReasonCase{"", "error"}));

} // namespace
} // namespace pellum::test
