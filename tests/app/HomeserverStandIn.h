#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QString>

namespace pellum::test::walkthrough {

//! A request to the homeserver stand-in at \a base; the decoded answer, or an empty
//! object when it failed.
QJsonObject homeserver(const QString& base, const QByteArray& method, const QString& path,
                       const QJsonObject& body = {}, const QString& token = {});

//! The homeserver stand-in on a port it picks, in memory, with its test endpoints.
class StandInHomeserver
{
public:
    StandInHomeserver();
    ~StandInHomeserver();
    StandInHomeserver(const StandInHomeserver&) = delete;
    StandInHomeserver& operator=(const StandInHomeserver&) = delete;
    QString url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

//! Whether the chat service has signed in to the homeserver and its sync is connected.
bool chatConnected();

//! Links the chat service's user to the bridge stand-in's simulated phone (described by
//! \a phone, with the bridge's \a settings): a QR login started and scanned.
bool linkSimulatedPhone(const QString& hs, const QJsonObject& phone = {}, const QJsonObject& settings = {});

} // namespace pellum::test::walkthrough
