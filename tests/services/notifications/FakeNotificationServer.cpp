/*
 * Answers desktop notification calls on its own named bus connection and keeps each Notify and
 * CloseNotification call in a vector for the test to read. start() has to succeed before the emit
 * functions are used, because they look the connection up again by the name it stores, and stop()
 * drops it by the same name.
 */
#include "tests/services/notifications/FakeNotificationServer.h"

#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

namespace pellum::test {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

bool FakeNotificationServer::start(const QString& address)
{
    m_connectionName = QStringLiteral("fake-notification-server");
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    // The object is registered before the service name, so a client that sees the name appear can
    // already call the object. The chain ends at the first step that fails.
    return bus.isConnected() && bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)
        && bus.registerService(kInterface);
}

void FakeNotificationServer::stop()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    notifyCalls.push_back({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    // A non-zero replacesId comes back unchanged and uses up no number: calls with 0, 7 and 0
    // return 1, 7 and 2.
    return replacesId != 0 ? replacesId : m_nextId++;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    closeCalls.push_back(id);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return capabilities;
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    // QtDBus sends the return value as the first output and these reference parameters after it,
    // in order.
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

void FakeNotificationServer::emitActionInvoked(uint id, const QString& action)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << id << action;
    QDBusConnection(m_connectionName).send(signal);
}

void FakeNotificationServer::emitClosed(uint id, uint reason)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    QDBusConnection(m_connectionName).send(signal);
}

} // namespace pellum::test
