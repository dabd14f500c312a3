/*
 * Stands in for what the encryption screens reach through their ports: the chat backend,
 * clipboard, save dialog, app lifecycle and analytics. A test sets the public fields first, runs
 * the code under test and then reads what was recorded. Most answers are futures that are already
 * complete, and startPending lets a test hold one back. EncryptionRig ties the fakes together into
 * a ChatEncryptionPorts and keeps the analytics events in the order they came.
 */
#pragma once

#include "corelink/crypto/CryptoRecords.h"
#include "features/chat/encryption/ChatEncryptionPorts.h"
#include "services/chat/service/ChatServiceNotifiers.h"
#include "services/chat/service/ChatVerificationRelay.h"
#include "tests/features/chat/FakeAppLifecycle.h"

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pellum::test {

//! \brief The chat service's encryption side as the screens see it, every answer set by
//! the test. Calls are recorded by name.
class FakeEncryptionBackend : public chat::ChatEncryptionBackend
{
public:
    using Event = corelink::crypto::VerificationEvent;

    Future<void> initialize() override { return Future<void>::ready(); }
    chat::E2eeInitializedNotifier& e2eeInitialized() override { return notifier; }
    std::optional<QString> recoveryKey() const override { return key; }
    bool recoveryKeyNeedsConfirmation() const override { return needsConfirmation; }
    void setRecoveryKeyNeedsConfirmation(bool value) override { needsConfirmation = value; }
    bool localKeysReady() const override { return keysReady; }
    Future<void> loadLocalRecoveryKeyFromStorage(bool waitIfMissing) override
    {
        // The wait flag goes into the recorded name, so a test can tell the two kinds of load
        // apart. The call is recorded before a failure is returned, as in the other methods here,
        // so failed attempts count too.
        calls.push_back(waitIfMissing ? "loadKey(wait)" : "loadKey");
        if (failKeyLoad)
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error("store locked")));
        // Once set, keysReady stays true until a test resets it. A load that finds nothing still
        // succeeds.
        if (keyFoundOnLoad)
            keysReady = true;
        return Future<void>::ready();
    }
    Future<bool> isDeviceVerified() override
    {
        calls.push_back("isDeviceVerified");
        return Future<bool>::ready(coreVerified);
    }
    Future<void> restoreEncryptionWithRecoveryKey(QString typedKey) override
    {
        // The typed key is part of the recorded call, so count() needs the whole string, for
        // example "restore:ABCD".
        calls.push_back("restore:" + typedKey.toStdString());
        // The error stays in place for later calls too. A test that wants a retry to succeed sets
        // it back to null.
        if (restoreError)
            return Future<void>::failed(restoreError);
        keysReady = true;
        return Future<void>::ready();
    }
    Future<void> resetEncryptionAndGenerateNewVault() override
    {
        calls.push_back("reset");
        if (resetError)
            return Future<void>::failed(resetError);
        // A successful reset swaps the key, so a screen still showing the old one can be told
        // apart. A failed reset leaves the key as it was.
        key = QStringLiteral("NEWK EY00 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000");
        return Future<void>::ready();
    }
    std::optional<QString> userId() const override { return user; }
    std::optional<QString> deviceId() const override { return device; }
    Future<Devices> getDevicesForUser(QString) override
    {
        calls.push_back("getDevices");
        if (failDevices)
            return Future<Devices>::failed(std::make_exception_ptr(std::runtime_error("devices unreachable")));
        return Future<Devices>::ready(devices);
    }
    Future<QString> startDeviceVerification(QString userId, QString deviceId) override
    {
        calls.push_back("start:" + userId.toStdString() + "/" + deviceId.toStdString());
        // With startPending set, the future stays open until the test completes it, which lets
        // events arrive before the flow id is known.
        if (startPending)
            return startPending->future();
        return Future<QString>::ready(startedFlowId);
    }
    Future<void> acceptIncomingDeviceVerification(QString, QString flowId) override
    {
        calls.push_back("accept:" + flowId.toStdString());
        if (acceptFails)
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error("accept refused")));
        return Future<void>::ready();
    }
    Future<QStringList> fetchDeviceVerificationEmojis(QString, QString flowId) override
    {
        // With the answers {none, list}, the first call fails, the second gives the list and from
        // the third on the list is empty. An empty list is a successful answer, unlike none.
        calls.push_back("emojis:" + flowId.toStdString());
        if (emojiAnswers.empty())
            return Future<QStringList>::ready({});
        auto answer = emojiAnswers.front();
        emojiAnswers.pop_front();
        if (!answer)
            return Future<QStringList>::failed(std::make_exception_ptr(std::runtime_error("not ready")));
        return Future<QStringList>::ready(*answer);
    }
    Future<void> confirmDeviceVerificationEmojiMatch(QString, QString flowId) override
    {
        calls.push_back("confirm:" + flowId.toStdString());
        if (confirmFails)
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error("confirm refused")));
        return Future<void>::ready();
    }
    Future<void> cancelDeviceVerification(QString, QString flowId) override
    {
        calls.push_back("cancel:" + flowId.toStdString());
        return Future<void>::ready();
    }
    chat::ChatVerificationRelay& verificationEvents() override { return relay; }
    // Kept apart from calls, so that tests can check the value passed as well as the fact that
    // nothing was recorded.
    void setDeviceVerified(bool verified) override { recordedVerified.push_back(verified); }

    //! Broadcasts \a event as the relay would.
    void send(const Event& event)
    {
        // The user and flow id are taken from the event by the relay's own functions, so the
        // signal's three arguments always agree.
        emit relay.received(event, chat::ChatVerificationRelay::userIdOf(event), chat::ChatVerificationRelay::flowIdOf(event));
    }
    int count(const std::string& call) const
    {
        int n = 0;
        // Adds 1 for each exact match, the argument included: "emojis:flow-1" does not count a
        // fetch for flow-2.
        for (const auto& c : calls)
            n += c == call;
        return n;
    }

    chat::E2eeInitializedNotifier notifier;
    chat::ChatVerificationRelay relay;
    std::optional<QString> key;
    bool needsConfirmation = false;
    bool keysReady = false;
    bool keyFoundOnLoad = false;
    bool failKeyLoad = false;
    bool coreVerified = false;
    // Null means success, for this error and the next.
    std::exception_ptr restoreError;
    std::exception_ptr resetError;
    // Reset this to act as if no user were signed in.
    std::optional<QString> user = QStringLiteral("@me:example.org");
    std::optional<QString> device = QStringLiteral("THISDEVICE");
    Devices devices;
    bool failDevices = false;
    QString startedFlowId = QStringLiteral("flow-1");
    std::optional<Completer<QString>> startPending;
    bool acceptFails = false;
    bool confirmFails = false;
    //! Each fetch takes the next answer: a list, or none for a failure; empty lists after.
    std::deque<std::optional<QStringList>> emojiAnswers;
    std::vector<bool> recordedVerified;
    std::vector<std::string> calls;
};

// Holds the text in memory, away from the system clipboard. A test that writes content directly
// plays another program copying something, and the secret mark is then left unchanged.
class FakeClipboard : public chat::ClipboardPort
{
public:
    QString text() const override { return content; }
    void setText(const QString& text) override
    {
        content = text;
        secret = false;
    }
    void setSecretText(const QString& text) override
    {
        content = text;
        secret = true;
    }
    QString content;
    //! The content was put there marked as a secret.
    bool secret = false;
};

class FakeSaveDialog : public chat::SaveFileDialogPort
{
public:
    Future<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes) override
    {
        // Both lists grow on every call, also on a cancelled or failed one, so the same index in
        // names and saved belongs to the same call.
        names.push_back(suggestedName);
        saved.push_back(bytes);
        if (fails)
            return Future<std::optional<QString>>::failed(std::make_exception_ptr(std::runtime_error("disk full")));
        return Future<std::optional<QString>>::ready(answer);
    }
    // None stands for a dialog the user cancelled, which is a success without a path. An error is
    // asked for with fails.
    std::optional<QString> answer = QStringLiteral("/home/me/pellum-recovery-key.txt");
    bool fails = false;
    std::vector<QString> names;
    std::vector<QByteArray> saved;
};

//! \brief The encryption screens' ports over the fakes, with every analytics event kept.
struct EncryptionRig
{
    using Properties = analytics::AnalyticsProperties;
    using Tracked = std::pair<std::string, Properties>;

    // The lambdas keep a pointer to this rig, so it must not be copied or moved, and it must
    // outlive whatever uses the ports. Tests declare the rig before the flow for that reason.
    EncryptionRig()
    {
        ports.backend = backend;
        ports.clipboard = clipboard;
        ports.saveDialog = saveDialog;
        ports.lifecycle = [this]() -> chat::AppLifecycle* { return &lifecycle; };
        ports.track = [this](analytics::AnalyticsEvent e, const analytics::AnalyticsProperties& p) {
            // Stored under the wire name, so tests compare the names that are sent and not the
            // enum values.
            events.emplace_back(analytics::wireName(e).toStdString(), p);
        };
        ports.registerProperty = [this](const std::string& n, const std::string& v) { properties.emplace_back(n, v); };
    }
    // Returns copies in the order of sending. The result is empty if the event was never sent, so
    // check the size before indexing.
    std::vector<Tracked> named(const std::string& name) const
    {
        std::vector<Tracked> out;
        for (const auto& e : events)
            if (e.first == name)
                out.push_back(e);
        return out;
    }
    //! The steps the analytics flow reported, in order.
    std::vector<std::string> steps() const
    {
        std::vector<std::string> out;
        // An event without a step gives an empty string and is not skipped, so it shows up in a
        // comparison.
        for (const auto& e : named("flow_step_viewed"))
            out.push_back(e.second.value("step").text().value_or(QString()).toStdString());
        return out;
    }

    // Shared with the ports, so the fakes live on for as long as either side holds them.
    std::shared_ptr<FakeEncryptionBackend> backend = std::make_shared<FakeEncryptionBackend>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeSaveDialog> saveDialog = std::make_shared<FakeSaveDialog>();
    FakeAppLifecycle lifecycle;
    chat::ChatEncryptionPorts ports;
    std::vector<Tracked> events;
    std::vector<std::pair<std::string, std::string>> properties;
};

// The defaults describe a device without a name that is neither verified nor cross-signed.
inline corelink::crypto::DeviceInfo deviceOf(const std::string& id, std::optional<std::string> name = std::nullopt,
                                           bool verified = false, bool crossSigned = false)
{
    corelink::crypto::DeviceInfo device;
    device.deviceId = id;
    device.displayName = std::move(name);
    device.isVerified = verified;
    device.isCrossSigned = crossSigned;
    return device;
}

} // namespace pellum::test
