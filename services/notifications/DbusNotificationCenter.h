#pragma once

#include "services/notifications/NotificationCenter.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

namespace pellum::notifications {

//! \brief Local notifications through the desktop notification service on the session
//! bus (org.freedesktop.Notifications).
//!
//! That service hands out its own ids and knows neither threads nor a list of what is on
//! screen, so this keeps our id → server id map itself: an entry lives from a successful
//! Notify until the server reports NotificationClosed or we close it. Clicks arrive as
//! the "default" action; signals from anyone but the service's owner, and actions on ids
//! we did not hand out, are ignored.
class DbusNotificationCenter : public QObject, public NotificationCenter
{
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    //! The action key servers invoke for a click on the notification itself.
    static constexpr const char* kDefaultAction = "default";

    //! \a connection: the session bus unless a test passes its own.
    explicit DbusNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                    QString appName = QStringLiteral("Pellum"), QObject* parent = nullptr);

    Future<void> setUp(ClickHandler onClick) override;
    Future<void> show(const LocalNotification& notification) override;
    Future<QSet<QString>> activeThreads() override;
    Future<void> cancel(int id) override;

private slots:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Shown
    {
        int id = 0;
        QString payload;
        QString thread;
    };
    Future<QVariantList> call(const QString& method, const QVariantList& arguments);
    void forgetServerId(uint serverId);

    QDBusConnection m_bus;
    QString m_appName;
    ClickHandler m_onClick;
    bool m_connected = false;
    bool m_bodyMarkup = false;
    QHash<int, uint> m_serverIds;   //!< our id → the server's id
    QHash<uint, Shown> m_shown;     //!< the server's id → what it shows
};

} // namespace pellum::notifications
