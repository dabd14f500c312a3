/*
 * Reads the encryption status from the backend and drives the banner and the gate from it. Once
 * started, a scope reloads after the start-up announcement, after a watched flow closes and once
 * from the scheduler; every path ends in the same reload, which stores the status, signals it and
 * then calls the `onStatus` hook, but only on a change. The banner uses that hook to open the flow
 * by itself, while the gate maps the status to what it shows. Opening a flow from either goes
 * through the shared `openFlow`, which reloads before it reports success.
 */
#include "features/chat/encryption/ChatEncryptionScope.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/async/Scheduler.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "features/chat/encryption/ChatEncryptionPorts.h"
#include "services/chat/service/ChatServiceNotifiers.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>

namespace pellum::chat {

namespace {

Future<ChatEncryptionStatus> readStatusOnce(ChatEncryptionBackend& backend)
{
    // Loading is tested before the error, so an error recorded while the value is still false
    // reads as loading, not failed.
    if (!backend.e2eeInitialized().value())
        co_return ChatEncryptionStatus::loading;
    if (backend.e2eeInitialized().error())
        co_return ChatEncryptionStatus::failed;
    try {
        // Both conditions are needed: with the confirmation flag set but no key there is nothing
        // to confirm, and the read goes on to the local keys.
        if (backend.recoveryKeyNeedsConfirmation() && backend.recoveryKey())
            co_return ChatEncryptionStatus::setup;
        if (!backend.localKeysReady()) {
            Future<void> looked = backend.loadLocalRecoveryKeyFromStorage(false);
            co_await looked;
        }
        // The core's answer alone says whether this device is verified; a stored key only
        // makes the keys usable.
        Future<bool> asked = backend.isDeviceVerified();
        const bool verified = co_await asked;
        // Recorded before the result is chosen and without influence on it. If the question to the
        // core throws, this line is skipped and the earlier record stays.
        backend.setDeviceVerified(verified);
        // The keys are asked about a second time because the load above may have made them ready.
        co_return backend.localKeysReady() ? ChatEncryptionStatus::ready : ChatEncryptionStatus::recovery;
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT CONFIG: could not read encryption state", std::current_exception());
    }
    // Reached only after an exception: a failed read counts as recovery, while `failed` is kept
    // for a start that ended with an error.
    co_return ChatEncryptionStatus::recovery;
}

} // namespace

Future<ChatEncryptionStatus> readChatEncryptionStatus(
    ChatEncryptionBackend& backend, std::function<void(const std::string&, const std::string&)> registerProperty)
{
    Future<ChatEncryptionStatus> read = readStatusOnce(backend);
    const ChatEncryptionStatus status = co_await read;
    // Runs on each finished read, even when the status is the same as before; filtering out
    // repeats is left to the analytics side.
    if (status != ChatEncryptionStatus::loading && registerProperty)
        registerProperty("chat_encryption_status", chatEncryptionStatusName(status));
    co_return status;
}

ChatEncryptionScope::ChatEncryptionScope(QObject* parent) : QObject(parent), m_fromEngine(true)
{
}

ChatEncryptionScope::ChatEncryptionScope(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

ChatEncryptionScope::~ChatEncryptionScope() = default;

void ChatEncryptionScope::start()
{
    // One that QML made takes the dependencies of the host its engine was given; by the
    // time QML starts it, it knows its engine.
    if (m_fromEngine && !m_started) {
        // Cleared whether or not a host is found, so the lookup happens once. Without a host the
        // backend stays null and the check below ends the start.
        m_fromEngine = false;
        if (auto* host = ui::QmlProgramObjects::provided<ChatEncryptionHost>(qmlEngine(this)))
            m_deps = host->scopeDependencies();
    }
    // A second start must not get past here, or each announcement would be connected twice and
    // trigger two reloads.
    if (m_started || !m_deps.backend)
        return;
    m_started = true;
    connect(&m_deps.backend->e2eeInitialized(), &E2eeInitializedNotifier::valueChanged, this,
            [this] { async::detach(reload(), "CHAT CONFIG: encryption status"); });
    if (m_deps.watchFlows)
        m_deps.watchFlows(this, [this] { async::detach(reload(), "CHAT CONFIG: encryption status"); });
    // The posted task may run after the scope is destroyed, so it holds a weak pointer and checks
    // it first.
    QPointer<ChatEncryptionScope> self(this);
    async::Scheduler::post([self] {
        if (self)
            async::detach(self->reload(), "CHAT CONFIG: encryption status");
    });
}

Future<void> ChatEncryptionScope::reload()
{
    if (!m_deps.backend)
        co_return;
    try {
        Future<void> initialized = m_deps.backend->initialize();
        co_await guarded(this, initialized);
    } catch (...) {
        // The read below reports what the service's state says.
    }
    Future<ChatEncryptionStatus> read = readChatEncryptionStatus(*m_deps.backend, m_deps.registerProperty);
    const ChatEncryptionStatus status = co_await guarded(this, read);
    // The status begins as loading, so a first read that still gives loading emits nothing.
    if (status == m_status)
        co_return;
    // Stored before the signal so that listeners read the new value; the hook runs last, after
    // they have been told.
    m_status = status;
    emit statusChanged();
    onStatus();
}

Future<void> ChatEncryptionScope::openFlow(QString surface, ChatEncryptionIntent intent)
{
    if (!m_deps.open)
        co_return;
    Future<std::optional<bool>> opened = m_deps.open(std::move(surface), intent);
    const std::optional<bool> result = co_await guarded(this, opened);
    // Reloading comes before `verified`, so whoever handles that signal already sees the status
    // the flow left behind.
    Future<void> reloaded = reload();
    co_await guarded(this, reloaded);
    // An empty optional and false both compare unequal to true, so a dismissed flow and a declined
    // one stay silent alike.
    if (result == true)
        emit verified();
}

bool ChatEncryptionBanner::shown() const
{
    return status() == ChatEncryptionStatus::setup || status() == ChatEncryptionStatus::recovery;
}

void ChatEncryptionBanner::tap()
{
    open(QStringLiteral("banner"));
}

void ChatEncryptionBanner::open(QString surface)
{
    // The intent follows the status at the moment of opening. An automatic opening queued under
    // recovery uses set-up if the status has become set-up by the time it runs.
    const auto intent = status() == ChatEncryptionStatus::setup ? ChatEncryptionIntent::setup
                                                                : ChatEncryptionIntent::recover;
    async::detach(openFlow(std::move(surface), intent), "CHAT CONFIG: encryption flow");
}

void ChatEncryptionBanner::onStatus()
{
    if (status() != ChatEncryptionStatus::recovery || m_autoOpened)
        return;
    // Set before the task is posted, so going from recovery to ready and back to recovery queues
    // no second opening.
    m_autoOpened = true;
    // `reload` has already emitted this signal for the status; it goes out again because
    // `autoOpened` shares it as its notifier and has just changed.
    emit statusChanged();
    // Once the current frame is drawn.
    QPointer<ChatEncryptionBanner> self(this);
    async::Scheduler::post([self] {
        if (self)
            self->open(QStringLiteral("auto_opened"));
    });
}

ChatEncryptionGate::ChatEncryptionGate(QObject* parent) : ChatEncryptionScope(parent)
{
    // What the gate shows is computed from the status, so bindings on `shown` refresh only if each
    // status change is passed on. Both constructors need this connection.
    connect(this, &ChatEncryptionScope::statusChanged, this, &ChatEncryptionGate::shownChanged);
}

ChatEncryptionGate::ChatEncryptionGate(Dependencies dependencies, QObject* parent)
    : ChatEncryptionScope(std::move(dependencies), parent)
{
    connect(this, &ChatEncryptionScope::statusChanged, this, &ChatEncryptionGate::shownChanged);
}

void ChatEncryptionGate::setRequireKey(bool value)
{
    if (value == m_requireKey)
        return;
    m_requireKey = value;
    // Emitted even when the shown value stays the same, for example under ready, because
    // `requireKey` notifies through this signal too.
    emit shownChanged();
}

ChatEncryptionGate::Shown ChatEncryptionGate::shown() const
{
    switch (status()) {
    case ChatEncryptionStatus::loading: return Spinner;
    case ChatEncryptionStatus::setup: return SetupCard;
    // A missing key blocks the section only where it is required: recovery gives the key card with
    // `requireKey` true and the section with it false.
    case ChatEncryptionStatus::recovery: return m_requireKey ? KeyCard : Child;
    case ChatEncryptionStatus::ready:
    case ChatEncryptionStatus::failed: return Child;
    }
    return Child;
}

void ChatEncryptionGate::openFromCard()
{
    // Read once, so the check and the intent below agree. A press that arrives after the card has
    // given way to the spinner or the section does nothing.
    const Shown card = shown();
    if (card != SetupCard && card != KeyCard)
        return;
    const auto intent = card == SetupCard ? ChatEncryptionIntent::setup : ChatEncryptionIntent::recover;
    async::detach(openFlow(QStringLiteral("settings_gate"), intent), "CHAT CONFIG: encryption flow");
}

} // namespace pellum::chat
