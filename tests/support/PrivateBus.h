#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>

namespace pellum::test {

//! A message bus of the test's own, so tests need no desktop session. By default it is a
//! session bus that starts the system's services on demand; with \a startsNothing it
//! starts none, so only what the test runs on it answers.
class PrivateBus
{
public:
    //! False when dbus-daemon is missing or did not come up.
    bool start(bool startsNothing = false);
    ~PrivateBus();

    //! The address to hand clients (DBUS_SESSION_BUS_ADDRESS).
    QString address;

private:
    QString m_config;
    QProcess m_process;
};

} // namespace pellum::test
