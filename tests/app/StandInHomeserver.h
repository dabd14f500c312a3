#pragma once

// The homeserver stand-in as the chat walkthroughs start it, the requests they make of it,
// and the new-user road from sign-in to the chat home that they begin with.
#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QString>

class QQuickWindow;

namespace pellum::app {
class Program;
} // namespace pellum::app

namespace pellum::test::walkthrough {

//! A request to the homeserver stand-in at \a base, with \a token as its bearer when one is
//! given; the decoded answer, or an empty object when it failed.
QJsonObject homeserver(const QString& base, const QByteArray& method, const QString& path,
                       const QJsonObject& body = {}, const QString& token = {});

//! \brief The homeserver stand-in on a port it picks, in memory, with its test endpoints;
//! ends with the object.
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

//! Signs in as the new user \a email against the backend stand-in at \a base, completes
//! the profile with the name \a fullName (picking the user name the backend suggests first)
//! and the first workspace, and waits for the chat home.
bool onboardNewUser(QQuickWindow* window, app::Program& program, const QString& base, const QString& email,
                    const QString& fullName);

//! Whether the chat service has signed in to the homeserver and its sync is connected.
bool chatConnected();

} // namespace pellum::test::walkthrough
