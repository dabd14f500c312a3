/*
 * Shows, masks and copies the recovery key, and lists the user's chat devices, on top of the
 * shared encryption scope. Opening fills in the ports when QML made the object, starts the scope
 * and then loads the devices. The key is never stored here: it is read from the backend on each
 * use, so `keyChanged` has to be emitted wherever it may differ. Recovery runs the flow first,
 * then refreshes the key and the device list in turn.
 */
#include "features/chat/encryption/ChatSecurityState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/QmlProgramObjects.h"
#include "corelink/crypto/CryptoRecords.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "features/chat/encryption/ChatEncryptionPorts.h"

#include <QtQml/QQmlEngine>

namespace pellum::chat {

ChatSecurityState::ChatSecurityState(QObject* parent) : ChatEncryptionScope(parent), m_portsFromEngine(true)
{
    // A status change can come with a different key, so it also refreshes the key's bindings.
    connect(this, &ChatEncryptionScope::statusChanged, this, &ChatSecurityState::keyChanged);
}

// `m_copy` is built from `m_ports`, not from the moved-from parameter; this relies on `m_ports`
// being declared before it.
ChatSecurityState::ChatSecurityState(Dependencies dependencies, Ports ports, QObject* parent)
    : ChatEncryptionScope(std::move(dependencies), parent), m_ports(std::move(ports)),
      m_copy(std::make_unique<RecoveryKeyCopy>(m_ports.clipboard))
{
    connect(this, &ChatEncryptionScope::statusChanged, this, &ChatSecurityState::keyChanged);
}

ChatSecurityState::~ChatSecurityState() = default;

QString ChatSecurityState::shownKey() const
{
    const std::optional<QString> key = backend() ? backend()->recoveryKey() : std::nullopt;
    if (!key)
        return {};
    return m_keyHidden ? maskedRecoveryKey(*key) : *key;
}

QVariantList ChatSecurityState::deviceRows() const
{
    QVariantList rows;
    for (const ChatDeviceRow& row : m_devices)
        rows.append(row.toMap());
    return rows;
}

void ChatSecurityState::open()
{
    if (m_portsFromEngine) {
        m_portsFromEngine = false;
        if (auto* host = ui::QmlProgramObjects::provided<ChatEncryptionHost>(qmlEngine(this))) {
            m_ports.clipboard = host->ports().clipboard;
            m_ports.track = host->ports().track;
        }
        m_copy = std::make_unique<RecoveryKeyCopy>(m_ports.clipboard);
    }
    // Has to come before the device load: for an object made by QML the backend is null until the
    // scope has started, and the load would return at once.
    start();
    // The key becomes readable with the backend, before any status change would announce it.
    emit keyChanged();
    async::detach(loadDevices(true), "CHAT SECURITY: device list");
}

void ChatSecurityState::toggleKey()
{
    // Tested before the flip, so only going from hidden to visible is tracked, not hiding again.
    if (m_keyHidden)
        track(analytics::AnalyticsEvent::recoveryKeyRevealed, {{"surface", "settings"}});
    m_keyHidden = !m_keyHidden;
    emit keyChanged();
}

bool ChatSecurityState::copyKey()
{
    const std::optional<QString> key = backend() ? backend()->recoveryKey() : std::nullopt;
    // `m_copy` is null on a QML-made object that was never opened. The event below is sent only
    // after a successful copy.
    if (!key || !m_copy || !m_copy->copy(*key))
        return false;
    track(analytics::AnalyticsEvent::recoveryKeyCopied, {{"surface", "settings"}});
    return true;
}

void ChatSecurityState::verifyRecoveryKey()
{
    async::detach(runRecovery(), "CHAT SECURITY: recovery");
}

Future<void> ChatSecurityState::runRecovery()
{
    Future<void> flow = openFlow(QStringLiteral("settings_restore"), ChatEncryptionIntent::recover);
    co_await guarded(this, flow);
    // The flow may change the key while the status stays the same, in which case the scope emits
    // nothing.
    emit keyChanged();
    Future<void> devices = loadDevices(false);
    co_await guarded(this, devices);
}

Future<void> ChatSecurityState::loadDevices(bool report)
{
    ChatEncryptionBackend* chat = backend();
    const std::optional<QString> userId = chat ? chat->userId() : std::nullopt;
    // Without a backend or a user id the earlier rows stay and nothing is reported.
    if (!userId)
        co_return;
    try {
        Future<ChatEncryptionBackend::Devices> asked = chat->getDevicesForUser(*userId);
        const ChatEncryptionBackend::Devices devices = co_await guarded(this, asked);
        m_devices = chatDeviceRows(devices, backend()->deviceId());
        emit devicesChanged();
        // Sent after the rows are replaced, since its properties are computed from the new list.
        if (report)
            track(analytics::AnalyticsEvent::chatDevicesViewed, chatDevicesViewedProperties(m_devices));
    } catch (const async::OwnerGoneError&) {
        // Passed on so that the end of this object is not logged as a failed device load.
        throw;
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT SECURITY: device list failed", std::current_exception());
    }
}

void ChatSecurityState::track(analytics::AnalyticsEvent event, const Properties& properties) const
{
    if (m_ports.track)
        m_ports.track(event, properties);
}

} // namespace pellum::chat
