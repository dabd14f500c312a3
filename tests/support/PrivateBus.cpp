/*
 * Runs dbus-daemon as a child process and reads the bus address from the first line it prints. The
 * destructor ends the daemon and removes the configuration file if start() chose one.
 */
#include "tests/support/PrivateBus.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

namespace pellum::test {

namespace {

// It names no service directories, so the daemon finds nothing to start on demand.
const char kQuietBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

bool PrivateBus::start(bool startsNothing)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return false;
    // Without forking, the daemon stays the process that m_process holds, so terminate() reaches
    // it; the 1 is standard output, which start() reads.
    QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")};
    if (startsNothing) {
        // The process id keeps test binaries that run side by side from sharing a file.
        m_config = QDir::temp().filePath(QStringLiteral("pellum-bus-%1.conf").arg(QCoreApplication::applicationPid()));
        QFile config(m_config);
        if (!config.open(QIODevice::WriteOnly) || config.write(kQuietBusConfig) < 0)
            return false;
        arguments << QStringLiteral("--config-file=") + m_config;
    } else {
        arguments << QStringLiteral("--session");
    }
    m_process.start(daemon, arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    // The five seconds apply to each read, not to the whole loop, which goes on until a full line
    // is there.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(5000))
            return false;
    }
    address = QString::fromUtf8(m_process.readLine()).trimmed();
    return !address.isEmpty();
}

PrivateBus::~PrivateBus()
{
    m_process.terminate();
    m_process.waitForFinished(3000);
    if (!m_config.isEmpty())
        QFile::remove(m_config);
}

} // namespace pellum::test
