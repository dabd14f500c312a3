/*
 * Runs the approver's side of one device verification. approve() moves to the connecting page and
 * sends the acceptance. From there, backend events drive the flow through onEvent(): one starts
 * fetchEmojis(), which opens the symbols page, and others end the flow. confirm() or deny() sends
 * the user's answer. Coroutines can resume after the flow has ended, so they check m_open and
 * m_closed before touching the state. The endings reached by an answer or an event go through
 * close(), which stops analytics and events before it emits closed().
 */
#include "features/chat/encryption/DeviceApprovalFlow.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/analytics/models/AnalyticsFlow.h"
#include "features/chat/encryption/ChatEncryptionFlow.h"
#include "services/chat/service/ChatVerificationRelay.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

namespace pellum::chat {

namespace crypto = corelink::crypto;

namespace {

// A text key rather than the text itself, shown when accepting fails and when no emojis come back.
const QString kApprovalGeneric = QStringLiteral("chat_config.error.generic");

// deny() compares the current analytics step with these strings, so a name changed here must
// change there too.
const char* approvalStepName(DeviceApprovalFlow::Page page)
{
    switch (page) {
    case DeviceApprovalFlow::Approve: return "approve";
    case DeviceApprovalFlow::Connecting: return "connecting";
    case DeviceApprovalFlow::Symbols: return "compare_emojis";
    }
    return "approve";
}

// Matches one trailing word in parentheses with the spaces before it. "Work laptop (Linux)"
// captures "Linux", while "Laptop (my own)" does not match because \w+ allows no space. The
// Unicode option lets \w match letters beyond ASCII.
const QRegularExpression& platformSuffix()
{
    static const QRegularExpression suffix(QStringLiteral("\\s*\\((\\w+)\\)$"), QRegularExpression::UseUnicodePropertiesOption);
    return suffix;
}

} // namespace

DeviceLabel DeviceLabel::of(const crypto::DeviceInfo& device)
{
    DeviceLabel label;
    const QString shown = QString::fromStdString(device.displayName.value_or(device.deviceId));
    label.name = QString(shown).remove(platformSuffix());
    // Only a display name yields a platform. A device id shown in its place loses such a suffix
    // too, but leaves the platform empty.
    if (device.displayName) {
        const auto match = platformSuffix().match(QString::fromStdString(*device.displayName));
        if (match.hasMatch())
            label.platform = match.captured(1);
    }
    return label;
}

DeviceApprovalFlow::DeviceApprovalFlow(ChatEncryptionPorts ports, QString verificationFlowId, QString userId,
                                       std::optional<crypto::DeviceInfo> requestingDevice, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_flowId(std::move(verificationFlowId)), m_userId(std::move(userId)),
      m_requestedAt(QDateTime::currentDateTime()), m_device(std::move(requestingDevice))
{
    // The parameters have been moved from by now, so the members are read instead.
    m_analytics = std::make_unique<analytics::AnalyticsFlow>(m_ports.track, "device_approval", "request",
                                                             Properties{{"verification_flow_id", m_flowId}});
    m_analytics->stepViewed(approvalStepName(Approve));
    track(analytics::AnalyticsEvent::deviceApprovalReceived);
    if (m_ports.backend) {
        // A failure to subscribe is only logged: the flow still opens on the approve page, but
        // receives no events.
        try {
            m_events = connect(&m_ports.backend->verificationEvents(), &ChatVerificationRelay::received, this,
                               &DeviceApprovalFlow::onEvent);
        } catch (...) {
            qCCritical(lcChatScreens).noquote()
                << logging::text("CHAT CONFIG: verification stream failed", std::current_exception());
        }
    }
}

// Destroying a flow that is still open cancels its analytics and drops the subscription without
// emitting closed().
DeviceApprovalFlow::~DeviceApprovalFlow()
{
    dispose();
}

QString DeviceApprovalFlow::deviceName() const
{
    return m_device ? DeviceLabel::of(*m_device).name : QString();
}

QString DeviceApprovalFlow::devicePlatform() const
{
    return m_device ? DeviceLabel::of(*m_device).platform : QString();
}

// m_requestedAt is taken when this object is constructed, and the default locale decides the form,
// such as 14:05 or 2:05 PM.
QString DeviceApprovalFlow::requestedTime() const
{
    return QLocale().toString(m_requestedAt.time(), QLocale::ShortFormat);
}

void DeviceApprovalFlow::track(analytics::AnalyticsEvent event, const Properties& properties)
{
    if (!m_ports.track)
        return;
    Properties all{{"verification_flow_id", m_flowId}};
    all.merge(properties);
    m_ports.track(event, all);
}

void DeviceApprovalFlow::trackFailed(const std::string& reason)
{
    track(analytics::AnalyticsEvent::deviceVerificationFailed, {{"method", "other_device"}, {"role", "approver"}, {"reason", reason}});
}

// Time spent on the symbols page, as the difference of two readings of the analytics clock: shown
// at 4000 and answered at 9500 gives 5500. Empty until that page has been shown.
std::optional<long long> DeviceApprovalFlow::compareMs() const
{
    if (!m_symbolsShownAtMs)
        return std::nullopt;
    return m_analytics->elapsedMs() - *m_symbolsShownAtMs;
}

// Callers set m_busy, m_error and m_emojis first, because the one changed() emitted here announces
// them together with the page.
void DeviceApprovalFlow::goTo(Page page)
{
    if (!m_open)
        return;
    m_analytics->stepViewed(approvalStepName(page));
    if (page == Symbols)
        m_symbolsShownAtMs = m_analytics->elapsedMs();
    m_page = page;
    emit changed();
}

void DeviceApprovalFlow::approve()
{
    // m_busy and the page check keep a second press from sending a second acceptance.
    if (!m_open || m_closed || m_busy || m_page != Approve)
        return;
    track(analytics::AnalyticsEvent::deviceApprovalAnswered,
          {{"result", "approved"}, {"response_ms", static_cast<long long>(m_analytics->elapsedMs())}});
    m_busy = true;
    m_error.clear();
    goTo(Connecting);
    async::detach(runApprove(), "CHAT CONFIG: approve device");
}

// Success changes nothing here: the flow stays busy on the connecting page until an event arrives.
Future<void> DeviceApprovalFlow::runApprove()
{
    try {
        Future<void> accepted = m_ports.backend->acceptIncomingDeviceVerification(m_userId, m_flowId);
        co_await guarded(this, accepted);
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT CONFIG: could not accept verification", std::current_exception());
        // The user may have cancelled while the call was pending; a flow that has ended keeps its
        // state.
        if (!m_open || m_closed)
            co_return;
        // Unlocks the approve page again, so that the user can retry.
        m_busy = false;
        m_error = kApprovalGeneric;
        goTo(Approve);
    }
}

void DeviceApprovalFlow::confirm()
{
    if (!m_open || m_closed || m_busy || m_page != Symbols)
        return;
    Properties compared{{"role", "approver"}, {"is_match", true}};
    if (const auto ms = compareMs())
        compared.set("compare_ms", *ms);
    track(analytics::AnalyticsEvent::deviceVerificationEmojisCompared, compared);
    // Stays set after a successful send, which also makes deny() return early on this page. The
    // flow then ends by a done or cancelled event.
    m_busy = true;
    emit changed();
    async::detach(runConfirm(), "CHAT CONFIG: confirm device");
}

Future<void> DeviceApprovalFlow::runConfirm()
{
    try {
        Future<void> confirmed = m_ports.backend->confirmDeviceVerificationEmojiMatch(m_userId, m_flowId);
        co_await guarded(this, confirmed);
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT CONFIG: could not confirm verification", std::current_exception());
        if (!m_open || m_closed)
            co_return;
        // The reason is tracked before cancel(), which closes the flow and tracks none itself.
        trackFailed("error");
        cancel();
    }
}

void DeviceApprovalFlow::deny()
{
    if (!m_open || m_closed)
        return;
    // The buttons of the symbols page lock while the answer is on its way.
    if (m_page == Symbols && m_busy)
        return;
    // The step last viewed selects what is reported: a denial, an emoji mismatch or, while
    // connecting, a plain cancellation. Denying during the connecting page is allowed although
    // m_busy is set there.
    const std::string& step = m_analytics->step();
    if (step == "approve") {
        track(analytics::AnalyticsEvent::deviceApprovalAnswered,
              {{"result", "denied"}, {"response_ms", static_cast<long long>(m_analytics->elapsedMs())}});
        trackFailed("denied");
    } else if (step == "compare_emojis") {
        Properties compared{{"role", "approver"}, {"is_match", false}};
        if (const auto ms = compareMs())
            compared.set("compare_ms", *ms);
        track(analytics::AnalyticsEvent::deviceVerificationEmojisCompared, compared);
        trackFailed("emoji_mismatch");
    } else {
        trackFailed("cancelled");
    }
    cancel();
}

// Closes at once without waiting for the backend. The callback captures the future and not this,
// so a late failure can be logged after the flow is gone.
void DeviceApprovalFlow::cancel()
{
    Future<void> cancelled = m_ports.backend->cancelDeviceVerification(m_userId, m_flowId);
    cancelled.onComplete([cancelled] {
        if (cancelled.hasError())
            qCCritical(lcChatScreens).noquote()
                << logging::text("CHAT CONFIG: could not cancel verification " + errorText(cancelled.error()));
    });
    close(false);
}

void DeviceApprovalFlow::close(bool result)
{
    if (m_closed)
        return;
    // Set before anything else, so that a nested call returns above and closed() is emitted once.
    m_closed = true;
    // Must come before dispose(), which calls cancel() on the same analytics flow.
    if (result)
        m_analytics->complete();
    dispose();
    emit closed(result);
}

// Shared by close() and the destructor; m_open makes the second call do nothing. Disconnecting
// also means that a cancelled event following our own cancel() is not tracked as another failure.
void DeviceApprovalFlow::dispose()
{
    if (!m_open)
        return;
    m_open = false;
    m_analytics->cancel();
    disconnect(m_events);
}

void DeviceApprovalFlow::onEvent(const crypto::VerificationEvent& event, const QString& userId, const QString& flowId)
{
    if (!m_open || m_closed || userId != m_userId || flowId != m_flowId)
        return;
    if (std::holds_alternative<crypto::VerificationEvent_ReadyForEmojis>(event)) {
        async::detach(fetchEmojis(userId, flowId), "CHAT CONFIG: verification emojis");
    } else if (std::holds_alternative<crypto::VerificationEvent_Confirmed>(event)) {
        // Locks both answers on the symbols page until the verification is done or cancelled.
        m_busy = true;
        emit changed();
    } else if (std::holds_alternative<crypto::VerificationEvent_Done>(event)) {
        track(analytics::AnalyticsEvent::deviceApprovalCompleted, {{"duration_ms", static_cast<long long>(m_analytics->elapsedMs())}});
        close(true);
    } else if (const auto* cancelled = std::get_if<crypto::VerificationEvent_Cancelled>(&event)) {
        qCDebug(lcChatScreens).noquote() << logging::text("CHAT: CHAT CONFIG: verification cancelled ("
                                                          + cancelled->reason + ")");
        trackFailed(verificationCancelReason(QString::fromStdString(cancelled->reason)));
        close(false);
    }
}

// Takes the ids by value because the references handed to onEvent() may be gone when the coroutine
// resumes.
Future<void> DeviceApprovalFlow::fetchEmojis(QString userId, QString flowId)
{
    Future<QStringList> fetched = fetchVerificationEmojis(m_ports.backend, userId, flowId);
    const QStringList emojis = co_await guarded(this, fetched);
    if (!m_open)
        co_return;
    if (m_closed)
        co_return;
    // Ends the lock that approve() set, whichever page comes next.
    m_busy = false;
    // Without emojis there is nothing to compare, so the user is sent back to the approve page
    // with an error.
    if (emojis.isEmpty()) {
        m_error = kApprovalGeneric;
        goTo(Approve);
        co_return;
    }
    m_emojis = emojis;
    m_error.clear();
    goTo(Symbols);
}

} // namespace pellum::chat
