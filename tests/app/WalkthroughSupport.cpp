#include "tests/app/WalkthroughSupport.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>

namespace pellum::test::walkthrough {

bool spin(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void settle()
{
    spin([] { return false; }, 700);
}

void typeText(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

QQuickItem* find(QQuickWindow* window, const QString& name)
{
    return findItem(window->contentItem(), name);
}

bool appears(QQuickWindow* window, const QString& name)
{
    return spin([&] { return find(window, name) != nullptr; });
}

bool fail(const char* what)
{
    std::fprintf(stderr, "walkthrough: %s\n", what);
    return false;
}

bool shot(QQuickWindow* window, const QDir& out, const QString& name)
{
    settle();
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (!window->grabWindow().save(path))
        return fail("could not write a screenshot");
    std::printf("%s\n", qPrintable(path));
    return true;
}

StandInBackend::StandInBackend(int firstPort)
{
    const int port = firstPort + static_cast<int>(QCoreApplication::applicationPid() % 500);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PELLUM_BACKEND_BIN), {QStringLiteral("--port"), QString::number(port),
                                                         QStringLiteral("--memory"), QStringLiteral("--test-endpoints")});
    m_up = spin([port] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        return socket.waitForConnected(100);
    });
    m_url = QStringLiteral("http://127.0.0.1:%1").arg(port);
}

StandInBackend::~StandInBackend()
{
    m_process.terminate();
    m_process.waitForFinished(3000);
}

QString codeFor(const QString& base, const QString& email)
{
    QNetworkAccessManager network;
    QUrl url(base + QStringLiteral("/__test/otp"));
    url.setQuery(QUrlQuery{{QStringLiteral("email"), email}});
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    spin([reply] { return reply->isFinished(); });
    const QString code = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("code")).toString();
    reply->deleteLater();
    return code;
}

} // namespace pellum::test::walkthrough
