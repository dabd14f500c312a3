#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include <vector>

namespace pellum::test {

//! A desktop notification service for tests: answers on its own connection under
//! org.freedesktop.Notifications, records what it is asked and emits the service's
//! signals on request.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct NotifyCall
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    //! Connects to the bus at \a address and takes the service name; false when it cannot.
    bool start(const QString& address);
    void stop();

    void emitActionInvoked(uint id, const QString& action);
    void emitClosed(uint id, uint reason = 2);

    std::vector<NotifyCall> notifyCalls;
    std::vector<uint> closeCalls;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QString m_connectionName;
    uint m_nextId = 1;
};

} // namespace pellum::test
