/*
 * Drives the dialog in which the user sets up, restores or resets chat encryption or verifies this
 * device with another one. A user action checks that the flow is open and idle, sets its state and
 * starts a detached coroutine, which checks again after its waits before it changes the dialog.
 * Device verification also moves on through relay events, matched to it by the stored user and
 * flow ids. Closing, dismissing and destruction all end in dispose(), after which late answers no
 * longer change the dialog.
 */
#include "features/chat/encryption/ChatEncryptionFlow.h"

#include "corelink/crypto/CryptoRecords.h"
#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/configuration/AppLifecycle.h"
#include "services/analytics/models/AnalyticsFlow.h"
#include "features/chat/configuration/ChatNetworkFlow.h"
#include "services/chat/api/MatrixException.h"
#include "services/chat/service/ChatVerificationRelay.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::chat {

namespace crypto = corelink::crypto;

namespace {

// m_error holds one of these text keys or is empty.
const QString kInvalidKey = QStringLiteral("chat_config.error.invalid_key");
const QString kGeneric = QStringLiteral("chat_config.error.generic");
const QString kResetUnsupported = QStringLiteral("chat_config.error.reset_unsupported");
const QString kNoTrustedDevice = QStringLiteral("chat_config.error.no_trusted_device");
const QString kCancelledText = QStringLiteral("chat_config.verify_device.cancelled");

// Gives the step name under which analytics knows a page. The question whether the key was saved
// is not a page, so its step "confirm_key" is missing here and confirmSaved() reports it directly.
const char* encryptionStepName(ChatEncryptionFlow::Page page)
{
    switch (page) {
    case ChatEncryptionFlow::EnterKey: return "enter_key";
    case ChatEncryptionFlow::ResetKey: return "reset_key";
    case ChatEncryptionFlow::ResetDone: return "reset_done";
    case ChatEncryptionFlow::Intro: return "intro";
    case ChatEncryptionFlow::SaveKey: return "save_key";
    case ChatEncryptionFlow::WaitingForApproval: return "waiting_for_approval";
    case ChatEncryptionFlow::VerifySymbols: return "compare_emojis";
    }
    return "intro";
}

// The recover intent is reported as "device_verification", whether the user then enters a key or
// uses another device.
const char* encryptionFlowName(ChatEncryptionIntent intent)
{
    switch (intent) {
    case ChatEncryptionIntent::setup: return "recovery_key_setup";
    case ChatEncryptionIntent::recover: return "device_verification";
    case ChatEncryptionIntent::resetKey: return "recovery_key_reset";
    }
    return "recovery_key_setup";
}

ChatEncryptionFlow::Page initialPageOf(ChatEncryptionIntent intent)
{
    switch (intent) {
    case ChatEncryptionIntent::setup: return ChatEncryptionFlow::Intro;
    case ChatEncryptionIntent::recover: return ChatEncryptionFlow::EnterKey;
    case ChatEncryptionIntent::resetKey: return ChatEncryptionFlow::ResetKey;
    }
    return ChatEncryptionFlow::Intro;
}

//! A failure where no answer came: the network, or a time-out.
bool isNetworkTypeFailure(const std::exception_ptr& error)
{
    if (ChatNetworkFlow::isNetworkFailure(error))
        return true;
    try {
        // An exception_ptr can be examined only by throwing it again, so the type test is done by
        // the handlers.
        std::rethrow_exception(error);
    } catch (const MatrixNetworkError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Looks for known phrases regardless of case, and the first match in this order wins. "Request
// Timed Out" gives "timed_out", and a text with none of the phrases gives "error".
std::string verificationCancelReason(const QString& text)
{
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("timed out")))
        return "timed_out";
    if (lower.contains(QLatin1String("did not match")))
        return "emoji_mismatch";
    if (lower.contains(QLatin1String("user cancelled")))
        return "cancelled_by_other_device";
    if (lower.contains(QLatin1String("accepted by a different device")))
        return "accepted_elsewhere";
    return "error";
}

// Holds copies, because onEvent() gets references that need not outlive the call.
struct ChatEncryptionFlow::HeldEvent
{
    crypto::VerificationEvent event;
    QString userId;
    QString flowId;
};

// Reports the first step at once, then starts listening to the app's lifecycle and to verification
// events. Both sources are optional, and without them the flow still opens.
ChatEncryptionFlow::ChatEncryptionFlow(ChatEncryptionPorts ports, ChatEncryptionIntent intent, QString entryPoint,
                                       QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_intent(intent), m_page(initialPageOf(intent))
{
    // Reads m_ports, because the parameter was already moved from in the initialiser list.
    m_analytics = std::make_unique<analytics::AnalyticsFlow>(m_ports.track, encryptionFlowName(intent),
                                                      entryPoint.toStdString());
    m_analytics->stepViewed(encryptionStepName(m_page));
    if (AppLifecycle* lifecycle = m_ports.lifecycle ? m_ports.lifecycle() : nullptr) {
        // The watch is kept by the lifecycle object, so the callback tests this pointer in case
        // the flow is gone.
        QPointer<ChatEncryptionFlow> self(this);
        m_lifecycleWatch = lifecycle->watch([self](AppLifecycleState state) {
            if (!self || !self->m_open || !isBackground(state))
                return;
            // The step is asked, not the page: while the confirm question is open the page is
            // unchanged and only the step tells the two apart. The flag is reported once the user
            // confirms.
            const std::string& step = self->m_analytics->step();
            if (step == "save_key" || step == "confirm_key")
                self->m_leftApp = true;
        });
    }
    if (m_ports.backend) {
        // A failing event source is only logged, because entering or resetting a key works without
        // it.
        try {
            m_events = connect(&m_ports.backend->verificationEvents(), &ChatVerificationRelay::received, this,
                               &ChatEncryptionFlow::onEvent);
        } catch (...) {
            qCCritical(lcChatScreens).noquote()
                << logging::text("CHAT CONFIG: verification stream failed", std::current_exception());
        }
    }
}

// Does nothing more when close() or dismiss() has already ended the flow.
ChatEncryptionFlow::~ChatEncryptionFlow()
{
    dispose(std::nullopt);
}

// An empty result stands for both a missing backend and a missing key. copyKey() and downloadKey()
// rely on that to refuse.
QString ChatEncryptionFlow::recoveryKey() const
{
    return m_ports.backend ? m_ports.backend->recoveryKey().value_or(QString()) : QString();
}

// Also judges how the key got in, which runRestore() reports. Going from 0 to 40 characters is a
// paste, while 10 to 18 is a growth of 8 and still counts as typing. Once set, the paste mark
// stays through later typing until the field is emptied.
void ChatEncryptionFlow::setKeyText(const QString& text)
{
    if (text == m_keyText)
        return;
    m_keyText = text;
    // A jump of more than eight characters at once is a paste, not typing.
    if (text.isEmpty())
        m_pasted = false;
    else if (text.size() - m_lastKeyLength > 8)
        m_pasted = true;
    m_lastKeyLength = static_cast<int>(text.size());
    emit keyTextChanged();
}

void ChatEncryptionFlow::track(analytics::AnalyticsEvent event, Properties properties)
{
    if (m_ports.track)
        m_ports.track(event, properties);
}

// The role is fixed because this flow is the side that asks for the verification. Callers add what
// only they know, such as the attempt or the flow id, through extra.
void ChatEncryptionFlow::trackVerificationFailed(const std::string& method, const std::string& reason, Properties extra)
{
    Properties failed{{"method", method}, {"role", "requester"}, {"reason", reason}};
    failed.merge(extra);
    track(analytics::AnalyticsEvent::deviceVerificationFailed, std::move(failed));
}

void ChatEncryptionFlow::trackEmojisCompared(bool match)
{
    Properties properties{{"verification_flow_id", m_verificationFlowId.value_or(QString())},
                          {"role", "requester"},
                          {"is_match", match}};
    // Left out when the symbols page was never shown, since there is no start to measure from.
    if (const auto ms = compareMs())
        properties.set("compare_ms", *ms);
    track(analytics::AnalyticsEvent::deviceVerificationEmojisCompared, std::move(properties));
}

std::string ChatEncryptionFlow::keySurface() const
{
    return m_intent == ChatEncryptionIntent::resetKey ? "reset" : "setup";
}

// Counts from the moment setPage() opened the symbols: shown at 12000 and answered at 15500 gives
// 3500.
std::optional<long long> ChatEncryptionFlow::compareMs() const
{
    if (!m_compareStartedMs)
        return std::nullopt;
    return m_analytics->elapsedMs() - *m_compareStartedMs;
}

// Clears the error line, so a caller that wants an error on the new page must set it afterwards,
// as endVerification() does. The step is reported even when the page stays the same.
void ChatEncryptionFlow::setPage(Page page)
{
    if (!m_open)
        return;
    m_analytics->stepViewed(encryptionStepName(page));
    if (page == VerifySymbols)
        m_compareStartedMs = m_analytics->elapsedMs();
    m_error.clear();
    m_page = page;
    emit changed();
}

// Takes the page as a plain number, so the range is tested before the cast. The test relies on
// EnterKey being the lowest value and VerifySymbols the highest, and a new page has to lie between
// them to be reached from here.
void ChatEncryptionFlow::goTo(int page)
{
    if (!m_open || page < EnterKey || page > VerifySymbols)
        return;
    setPage(static_cast<Page>(page));
}

// Ends the flow with a result, once. Success is reported before dispose(), which calls cancel() on
// the analytics whatever the result. closed() goes out last, when the watch and the event
// connection are already released.
void ChatEncryptionFlow::close(bool result)
{
    if (m_closed)
        return;
    m_closed = true;
    if (result)
        m_analytics->complete();
    dispose(result);
    emit closed(result);
}

// Ends the flow without a result and, unlike close(), without emitting closed(). Setting m_closed
// makes a later close() do nothing.
void ChatEncryptionFlow::dismiss()
{
    m_closed = true;
    dispose(std::nullopt);
}

void ChatEncryptionFlow::dispose(std::optional<bool> result)
{
    if (!m_open)
        return;
    (void)result;
    // Cleared first, because the waiting coroutines look at this flag when they resume.
    m_open = false;
    if (m_lifecycleWatch) {
        // The lifecycle object is asked for again and not kept, as it may no longer be there.
        if (AppLifecycle* lifecycle = m_ports.lifecycle ? m_ports.lifecycle() : nullptr)
            lifecycle->unwatch(*m_lifecycleWatch);
        m_lifecycleWatch.reset();
    }
    m_analytics->cancel({{"saved", m_keyCopied || m_keyDownloaded},
                         {"dialog_dismissals", static_cast<long long>(m_dialogDismissals)},
                         {"attempts", static_cast<long long>(m_attempts)}});
    disconnect(m_events);
    m_held.clear();
    m_confirming = false;
    m_copied = false;
}

void ChatEncryptionFlow::copyKey()
{
    const QString key = recoveryKey();
    if (!m_open || key.isEmpty() || !m_ports.clipboard)
        return;
    async::detach(runCopy(key), "CHAT CONFIG: copy recovery key");
}

Future<void> ChatEncryptionFlow::runCopy(QString key)
{
    // The timer below can fire after the flow is gone, so it shares ownership of the clipboard and
    // holds its own copy of the key.
    std::shared_ptr<ClipboardPort> clipboard = m_ports.clipboard;
    clipboard->setText(key);
    // The key leaves the clipboard after a while unless something else replaced it.
    async::delay(std::chrono::milliseconds(kClipboardClearMs)).onComplete([clipboard, key] {
        if (clipboard->text() == key)
            clipboard->setText(QString());
    });
    track(analytics::AnalyticsEvent::recoveryKeyCopied, {{"surface", keySurface()}});
    m_keyCopied = true;
    m_copied = true;
    // Each copy takes a new ticket. If the user copies again before the first wait ends, the first
    // run finds a newer number and leaves, so the mark stays for the full time of the second copy.
    const std::uint64_t ticket = ++m_copiedTicket;
    emit changed();
    Future<void> shown = async::delay(std::chrono::milliseconds(kCopiedMs));
    co_await guarded(this, shown);
    if (!m_open || ticket != m_copiedTicket)
        co_return;
    m_copied = false;
    emit changed();
}

void ChatEncryptionFlow::downloadKey()
{
    const QString key = recoveryKey();
    if (!m_open || key.isEmpty() || !m_ports.saveDialog)
        return;
    async::detach(runDownload(key), "CHAT CONFIG: save recovery key");
}

// Hands the key to the save dialog as UTF-8. A failure is logged even after the flow has closed,
// but the message is shown only while it is open.
Future<void> ChatEncryptionFlow::runDownload(QString key)
{
    std::optional<QString> path;
    try {
        Future<std::optional<QString>> chosen = m_ports.saveDialog->saveFile(QString::fromLatin1(kKeyFileName), key.toUtf8());
        path = co_await guarded(this, chosen);
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT CONFIG: recovery key download failed", std::current_exception());
        if (m_open)
            emit message(QStringLiteral("chat_config.save_key.download_failed"), true);
        co_return;
    }
    // No path is not treated as an error: it ends without a message, and the key doesn't count as
    // saved.
    if (!path || !m_open)
        co_return;
    track(analytics::AnalyticsEvent::recoveryKeyDownloaded, {{"surface", keySurface()}});
    m_keyDownloaded = true;
    emit message(QStringLiteral("chat_config.save_key.downloaded"), false);
}

// Opens the question whether the key was saved and starts its countdown. The page stays the same,
// so the step is reported by hand, and the time is kept to tell later how long the question was
// open.
void ChatEncryptionFlow::confirmSaved()
{
    if (!m_open || m_confirming)
        return;
    m_analytics->stepViewed("confirm_key");
    m_confirmOpenedMs = m_analytics->elapsedMs();
    m_confirming = true;
    m_countdown = kConfirmSeconds;
    // The ticket ties the countdown to this opening of the question, so one left over from an
    // earlier opening stops.
    const std::uint64_t ticket = ++m_countdownTicket;
    emit changed();
    async::detach(tickCountdown(ticket), "CHAT CONFIG: confirm countdown");
}

// Lowers the number once a second and emits each change. From 3 it shows 2, then 1, then 0 after
// three seconds, and at 0 the confirm answer is accepted.
Future<void> ChatEncryptionFlow::tickCountdown(std::uint64_t ticket)
{
    while (true) {
        Future<void> second = async::delay(std::chrono::seconds(1));
        co_await guarded(this, second);
        if (!m_open || ticket != m_countdownTicket || !m_confirming)
            co_return;
        if (m_countdown > 1) {
            --m_countdown;
            emit changed();
            continue;
        }
        m_countdown = 0;
        emit changed();
        co_return;
    }
}

// Refusing is possible at any time while the question is open, confirming only at zero. A
// confirmation closes the flow with success, and a refusal returns to the key.
void ChatEncryptionFlow::answerConfirm(bool confirmed)
{
    if (!m_open || !m_confirming)
        return;
    // The confirm button works only once the countdown ended.
    if (confirmed && m_countdown > 0)
        return;
    m_confirming = false;
    // Stops a countdown that is still waiting. Without this, it would go on counting if the
    // question were opened again within the same second.
    ++m_countdownTicket;
    const long long dialogMs = m_analytics->elapsedMs() - m_confirmOpenedMs;
    // Copying the key and downloading it both count as saving it.
    const bool saved = m_keyCopied || m_keyDownloaded;
    if (confirmed) {
        track(analytics::AnalyticsEvent::recoveryKeyConfirmed, {{"surface", keySurface()},
                                         {"saved", saved},
                                         {"dialog_ms", static_cast<long long>(dialogMs)},
                                         {"left_app", m_leftApp},
                                         {"duration_ms", static_cast<long long>(m_analytics->elapsedMs())},
                                         {"dialog_dismissals", static_cast<long long>(m_dialogDismissals)}});
        // Cleared before close(), so listeners to closed() run after the backend has been told.
        if (m_ports.backend)
            m_ports.backend->setRecoveryKeyNeedsConfirmation(false);
        close(true);
        return;
    }
    ++m_dialogDismissals;
    track(analytics::AnalyticsEvent::recoveryKeyConfirmDismissed,
          {{"surface", keySurface()}, {"saved", saved}, {"dialog_ms", static_cast<long long>(dialogMs)}});
    // The page never changed, so only the step goes back. The lifecycle watch reads that step too.
    m_analytics->stepViewed("save_key");
    emit changed();
}

void ChatEncryptionFlow::pasteKey()
{
    if (!m_open || !m_ports.clipboard)
        return;
    // An empty clipboard leaves the typed key alone. The text goes through setKeyText(), which
    // judges by length whether it was pasted.
    const QString text = m_ports.clipboard->text();
    if (!text.isEmpty())
        setKeyText(text);
}

void ChatEncryptionFlow::restore()
{
    if (!m_open || busy())
        return;
    // An empty field shows the error without asking the backend and doesn't count as an attempt.
    if (m_keyText.isEmpty()) {
        m_error = kInvalidKey;
        emit changed();
        return;
    }
    ++m_attempts;
    // Set before the coroutine starts, so the view shows the work from its first moment.
    m_working = true;
    m_error.clear();
    emit changed();
    async::detach(runRestore(m_keyText), "CHAT CONFIG: restore");
}

Future<void> ChatEncryptionFlow::runRestore(QString key)
{
    std::exception_ptr failure;
    try {
        Future<void> restored = m_ports.backend->restoreEncryptionWithRecoveryKey(std::move(key));
        co_await guarded(this, restored);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The device is verified whether or not the dialog is still open, so success is reported
        // before that test. A failure after closing is only logged.
        track(analytics::AnalyticsEvent::deviceVerified, {{"method", "recovery_key"},
                                  {"input_method", m_pasted ? "pasted" : "typed"},
                                  {"attempts", static_cast<long long>(m_attempts)},
                                  {"duration_ms", static_cast<long long>(m_analytics->elapsedMs())}});
        if (m_open)
            close(true);
        co_return;
    }
    qCCritical(lcChatScreens).noquote() << logging::text("CHAT CONFIG: recovery key restore failed", failure);
    if (!m_open)
        co_return;
    // The attempt number was raised in restore(), so the first failure reports 1.
    trackVerificationFailed("recovery_key", isNetworkTypeFailure(failure) ? "network" : "invalid_key",
                            {{"attempt", static_cast<long long>(m_attempts)}});
    m_working = false;
    m_error = kInvalidKey;
    emit changed();
}

void ChatEncryptionFlow::resetKey()
{
    if (!m_open || busy())
        return;
    m_working = true;
    m_error.clear();
    emit changed();
    async::detach(runReset(), "CHAT CONFIG: reset");
}

// An answer that comes after the flow has closed is dropped without a log entry.
Future<void> ChatEncryptionFlow::runReset()
{
    std::exception_ptr failure;
    try {
        Future<void> reset = m_ports.backend->resetEncryptionAndGenerateNewVault();
        co_await guarded(this, reset);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!m_open)
        co_return;
    m_working = false;
    if (!failure) {
        // The copied mark belongs to the old key. Raising the ticket makes a waiting runCopy()
        // leave without touching the new page.
        ++m_copiedTicket;
        m_copied = false;
        setPage(ResetDone);
        co_return;
    }
    qCCritical(lcChatScreens).noquote() << logging::text("CHAT CONFIG: recovery key reset failed", failure);
    // The backend's refusal is recognised only by this code inside the error text, and any other
    // failure gets the general message.
    m_error = QString::fromStdString(errorText(failure)).contains(QLatin1String("CROSS_SIGNING_RESET_UNSUPPORTED"))
                  ? kResetUnsupported
                  : kGeneric;
    emit changed();
}

void ChatEncryptionFlow::verifyWithDevice()
{
    if (!m_open || busy())
        return;
    m_verifying = true;
    m_error.clear();
    emit changed();
    async::detach(runVerify(), "CHAT CONFIG: verify with device");
}

// Picks another device of the user, starts a verification with it and then leaves the rest to the
// events. m_verifying stays set until the waiting page opens or an error is shown.
Future<void> ChatEncryptionFlow::runVerify()
{
    const auto userId = m_ports.backend->userId();
    const auto deviceId = m_ports.backend->deviceId();
    if (!userId || !deviceId) {
        trackVerificationFailed("other_device", "error");
        m_verifying = false;
        m_error = kGeneric;
        emit changed();
        co_return;
    }
    try {
        Future<ChatEncryptionBackend::Devices> listed = m_ports.backend->getDevicesForUser(*userId);
        ChatEncryptionBackend::Devices devices = co_await guarded(this, listed);
        if (!m_open)
            co_return;
        // This device can't vouch for itself, so it is taken out, and the reported device count
        // leaves it out too.
        std::erase_if(devices, [&](const crypto::DeviceInfo& d) { return QString::fromStdString(d.deviceId) == *deviceId; });
        // Puts verified devices first and otherwise keeps the backend's order. From a unverified,
        // b verified and c verified comes b, c, a, and b is asked.
        std::stable_sort(devices.begin(), devices.end(), [](const crypto::DeviceInfo& a, const crypto::DeviceInfo& b) {
            return a.isVerified && !b.isVerified;
        });
        if (devices.empty()) {
            trackVerificationFailed("other_device", "no_other_device");
            m_verifying = false;
            m_error = kNoTrustedDevice;
            emit changed();
            co_return;
        }
        const crypto::DeviceInfo target = devices.front();
        m_verificationUserId = *userId;
        // Set before the call, because events of this verification can arrive before its id is
        // returned. onEvent() holds them back meanwhile.
        m_starting = true;
        Future<QString> started =
            m_ports.backend->startDeviceVerification(*userId, QString::fromStdString(target.deviceId));
        const QString flowId = co_await guarded(this, started);
        if (!m_open)
            co_return;
        // Must be cleared before the held events are replayed, or onEvent() would put them back on
        // hold.
        m_starting = false;
        m_verificationFlowId = flowId;
        track(analytics::AnalyticsEvent::deviceVerificationRequested, {{"verification_flow_id", flowId},
                                                {"other_device_count", static_cast<long long>(devices.size())},
                                                {"target_is_verified", target.countsAsVerified()}});
        m_verifying = false;
        // The waiting page opens before the replay, so that a held cancellation or emoji event can
        // move on from it and isn't overwritten.
        setPage(WaitingForApproval);
        // Events that came before the id was known, in their order.
        std::vector<HeldEvent> held;
        // The list is taken out of the member first, because handling an event can end the flow,
        // and dispose() clears m_held.
        held.swap(m_held);
        for (const HeldEvent& e : held) {
            if (!m_open)
                break;
            onEvent(e.event, e.userId, e.flowId);
        }
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT CONFIG: verify with device failed", std::current_exception());
        if (!m_open)
            co_return;
        m_starting = false;
        m_held.clear();
        m_verificationUserId.reset();
        trackVerificationFailed("other_device", "error");
        m_verifying = false;
        m_error = kGeneric;
        emit changed();
    }
}

// Both ids must match. Before the start, and after endVerification() has reset the flow id,
// nothing matches and events are ignored.
bool ChatEncryptionFlow::isOwnFlow(const QString& userId, const QString& flowId) const
{
    return m_verificationFlowId && m_verificationUserId && *m_verificationFlowId == flowId
           && *m_verificationUserId == userId;
}

// Moves the verification on. While it is starting, events are held without a test, since the id to
// compare with isn't known yet. Afterwards those of other verifications are dropped.
void ChatEncryptionFlow::onEvent(const crypto::VerificationEvent& event, const QString& userId, const QString& flowId)
{
    if (!m_open || m_closed)
        return;
    if (m_starting) {
        m_held.push_back({event, userId, flowId});
        return;
    }
    if (!isOwnFlow(userId, flowId))
        return;
    if (std::holds_alternative<crypto::VerificationEvent_ReadyForEmojis>(event)) {
        async::detach(fetchEmojis(userId, flowId), "CHAT CONFIG: verification emojis");
    } else if (std::holds_alternative<crypto::VerificationEvent_Confirmed>(event)) {
        // Only shows that work is going on. The result comes with the done or cancelled event.
        m_verifying = true;
        emit changed();
    } else if (std::holds_alternative<crypto::VerificationEvent_Done>(event)) {
        async::detach(finishDone(flowId), "CHAT CONFIG: verification done");
    } else if (const auto* cancelled = std::get_if<crypto::VerificationEvent_Cancelled>(&event)) {
        const QString reason = QString::fromStdString(cancelled->reason);
        qCDebug(lcChatScreens).noquote() << logging::text("CHAT: CHAT CONFIG: verification cancelled ("
                                                          + cancelled->reason + ")");
        trackVerificationFailed("other_device", verificationCancelReason(reason),
                                {{"verification_flow_id", flowId}});
        endVerification(kCancelledText);
    }
}

// An empty list leaves the current page as it is, and the symbols page opens only with something
// to compare.
Future<void> ChatEncryptionFlow::fetchEmojis(QString userId, QString flowId)
{
    Future<QStringList> fetched = fetchVerificationEmojis(m_ports.backend, userId, flowId);
    const QStringList emojis = co_await guarded(this, fetched);
    // The verification may have ended while the emojis were asked for.
    if (emojis.isEmpty() || !m_open || m_closed || !isOwnFlow(userId, flowId))
        co_return;
    m_emojis = emojis;
    // confirmEmojisMatch() refuses while this is set, so it has to be cleared for the user to
    // answer.
    m_verifying = false;
    setPage(VerifySymbols);
}

Future<void> ChatEncryptionFlow::finishDone(QString flowId)
{
    ChatEncryptionBackend* backend = m_ports.backend.get();
    // Done from the other device is not yet trust: the core must count this device verified.
    Future<bool> asked = backend->isDeviceVerified();
    const bool verified = co_await guarded(this, asked);
    // The user may have cancelled or begun another verification during the wait, and then this
    // answer belongs to an older one.
    if (!m_open || m_closed || m_verificationFlowId != flowId)
        co_return;
    if (!verified) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT CONFIG: verification done but this device is not verified");
        trackVerificationFailed("other_device", "error", {{"verification_flow_id", flowId}});
        endVerification(kGeneric);
        co_return;
    }
    track(analytics::AnalyticsEvent::deviceVerified, {{"method", "other_device"},
                              {"verification_flow_id", flowId},
                              {"duration_ms", static_cast<long long>(m_analytics->elapsedMs())}});
    // The backend is told before close(), so that listeners to closed() already find the device
    // verified.
    backend->setDeviceVerified(true);
    // The other device sends the backup key once it trusts this one.
    async::detach(backend->loadLocalRecoveryKeyFromStorage(true), "CHAT CONFIG: recovery key look-up");
    close(true);
}

void ChatEncryptionFlow::confirmEmojisMatch()
{
    // The m_verifying test also stops a second press, so a comparison is reported and confirmed
    // once.
    if (!m_open || !m_verificationUserId || !m_verificationFlowId || m_verifying)
        return;
    trackEmojisCompared(true);
    m_verifying = true;
    emit changed();
    async::detach(runConfirmEmojis(*m_verificationUserId, *m_verificationFlowId), "CHAT CONFIG: confirm emojis");
}

// Success changes nothing here, because the done event finishes the flow. A failure cancels the
// verification, so the other device isn't left waiting.
Future<void> ChatEncryptionFlow::runConfirmEmojis(QString userId, QString flowId)
{
    try {
        Future<void> confirmed = m_ports.backend->confirmDeviceVerificationEmojiMatch(std::move(userId), std::move(flowId));
        co_await guarded(this, confirmed);
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT CONFIG: could not confirm verification", std::current_exception());
        if (m_open)
            cancelVerification(QStringLiteral("error"));
    }
}

// Reports the reason, tells the other side and returns to the key page. With "emoji_mismatch" two
// reports go out, first the comparison with is_match false and then the failure. Before a flow id
// is known there is nothing to report or cancel, and only the page changes.
void ChatEncryptionFlow::cancelVerification(const QString& reason)
{
    if (!m_open)
        return;
    const std::string why = reason.toStdString();
    if (m_verificationFlowId) {
        const std::string flowId = m_verificationFlowId->toStdString();
        if (why == "emoji_mismatch")
            trackEmojisCompared(false);
        trackVerificationFailed("other_device", why, {{"verification_flow_id", flowId}});
    }
    if (m_verificationUserId && m_verificationFlowId) {
        Future<void> cancelled = m_ports.backend->cancelDeviceVerification(*m_verificationUserId, *m_verificationFlowId);
        // Captures only the future, so a late answer can be logged after the flow is gone.
        cancelled.onComplete([cancelled] {
            if (cancelled.hasError())
                qCCritical(lcChatScreens).noquote()
                    << logging::text("CHAT CONFIG: could not cancel verification " + errorText(cancelled.error()));
        });
    }
    // Comes last because it resets the flow id used above. It gets no text, so the key page opens
    // with an empty error line.
    endVerification();
}

void ChatEncryptionFlow::endVerification(const QString& error)
{
    // Once the id is gone, isOwnFlow() turns away what still arrives for this verification, such
    // as the event that follows our own cancellation.
    m_verificationFlowId.reset();
    m_emojis.clear();
    m_verifying = false;
    setPage(EnterKey);
    // The page change clears the line; the reason shows on the new page.
    if (!error.isEmpty()) {
        m_error = error;
        emit changed();
    }
}

} // namespace pellum::chat
