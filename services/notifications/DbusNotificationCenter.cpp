#include "services/notifications/DbusNotificationCenter.h"

#include "core/errors/Errors.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusVariant>

namespace pellum::notifications {

namespace {

constexpr int kCallTimeoutMs = 5000;

QString text(const char* latin1)
{
    return QString::fromLatin1(latin1);
}

} // namespace

DbusNotificationCenter::DbusNotificationCenter(QDBusConnection connection, QString appName, QObject* parent)
    : QObject(parent), m_bus(std::move(connection)), m_appName(std::move(appName))
{
}

Future<QVariantList> DbusNotificationCenter::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(text(kService), text(kPath), text(kInterface), method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    Completer<QVariantList> completer;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [completer, method](QDBusPendingCallWatcher* w) mutable {
        const QDBusMessage reply = w->reply();
        w->deleteLater();
        if (reply.type() == QDBusMessage::ErrorMessage)
            completer.completeError(BackendError("Notifications." + method.toStdString() + ": "
                                                 + reply.errorName().toStdString() + " "
                                                 + reply.errorMessage().toStdString()));
        else
            completer.complete(reply.arguments());
    });
    return completer.future();
}

Future<void> DbusNotificationCenter::setUp(ClickHandler onClick)
{
    if (!m_bus.isConnected())
        throw BackendError("no session bus: " + m_bus.lastError().message().toStdString());
    Future<QVariantList> asking = call(QStringLiteral("GetCapabilities"), {});
    const QVariantList reply = co_await asking;
    const QStringList capabilities = reply.isEmpty() ? QStringList() : reply.first().toStringList();
    m_bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
    m_onClick = std::move(onClick);
    if (!m_connected) {
        // Matching on the service name makes the bus deliver only what its owner sends.
        const bool actions = m_bus.connect(text(kService), text(kPath), text(kInterface), QStringLiteral("ActionInvoked"),
                                           this, SLOT(onActionInvoked(uint,QString)));
        const bool closed = m_bus.connect(text(kService), text(kPath), text(kInterface),
                                          QStringLiteral("NotificationClosed"), this,
                                          SLOT(onNotificationClosed(uint,uint)));
        if (!actions || !closed)
            throw BackendError("could not listen to the notification service's signals");
        m_connected = true;
    }
}

Future<void> DbusNotificationCenter::show(const LocalNotification& notification)
{
    const LocalNotification n = notification;
    // A server that reads markup would take message text such as "a <b> c" as tags.
    const QString body = m_bodyMarkup ? n.body.toHtmlEscaped() : n.body;
    QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("pellum")},
                      {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    if (!n.sound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    if (!n.thread.isEmpty())
        hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    const QStringList actions{text(kDefaultAction), QStringLiteral("Open")};
    const uint replaces = m_serverIds.value(n.id, 0);
    Future<QVariantList> notifying = call(QStringLiteral("Notify"),
                                          {m_appName, replaces, QString(), n.title, body, actions, hints, int(-1)});
    const QVariantList reply = co_await notifying;
    if (reply.isEmpty())
        throw FormatError("Notify answered without an id");
    const uint serverId = reply.first().toUInt();
    if (replaces != 0 && replaces != serverId)
        m_shown.remove(replaces);
    m_serverIds.insert(n.id, serverId);
    m_shown.insert(serverId, Shown{n.id, n.payload, n.thread});
}

Future<QSet<QString>> DbusNotificationCenter::activeThreads()
{
    QSet<QString> threads;
    for (const Shown& shown : std::as_const(m_shown)) {
        if (!shown.thread.isEmpty())
            threads.insert(shown.thread);
    }
    return Future<QSet<QString>>::ready(std::move(threads));
}

Future<void> DbusNotificationCenter::cancel(int id)
{
    const auto found = m_serverIds.constFind(id);
    if (found == m_serverIds.constEnd())
        co_return;
    const uint serverId = *found;
    forgetServerId(serverId);
    Future<QVariantList> closing = call(QStringLiteral("CloseNotification"), {serverId});
    co_await closing;
}

void DbusNotificationCenter::onActionInvoked(uint serverId, const QString& actionKey)
{
    const auto found = m_shown.constFind(serverId);
    if (found == m_shown.constEnd() || actionKey != QLatin1String(kDefaultAction) || !m_onClick)
        return;
    const QString payload = found->payload;
    m_onClick(payload.isEmpty() ? std::nullopt : std::optional<QString>(payload));
}

void DbusNotificationCenter::onNotificationClosed(uint serverId, uint)
{
    forgetServerId(serverId);
}

void DbusNotificationCenter::forgetServerId(uint serverId)
{
    const auto found = m_shown.constFind(serverId);
    if (found == m_shown.constEnd())
        return;
    const int id = found->id;
    m_shown.erase(found);
    if (m_serverIds.value(id) == serverId)
        m_serverIds.remove(id);
}

} // namespace pellum::notifications
