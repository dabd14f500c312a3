#include "tests/app/WalkthroughSupport.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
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

bool signInWithCode(QQuickWindow* window, const QString& base, const QString& email,
                    const std::function<bool()>& beforeSending)
{
    if (!appears(window, QStringLiteral("getStartedButton")))
        return fail("no e-mail screen");
    settle();
    QMetaObject::invokeMethod(find(window, QStringLiteral("emailField")), "forceFieldFocus");
    typeText(window, email);
    if (beforeSending && !beforeSending())
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("getStartedButton")), "press");
    if (!appears(window, QStringLiteral("otpField")))
        return fail("the code screen did not open");
    const QString code = codeFor(base, email);
    if (code.size() != 6)
        return fail("the stand-in has no code for the address");
    typeText(window, code);
    return true;
}

Future<std::optional<std::string>> SessionFile::read(const std::string& key)
{
    const QJsonObject all = load();
    if (!all.contains(QString::fromStdString(key)))
        return Future<std::optional<std::string>>::ready(std::nullopt);
    return Future<std::optional<std::string>>::ready(all.value(QString::fromStdString(key)).toString().toStdString());
}

Future<void> SessionFile::write(const std::string& key, const std::string& value)
{
    QJsonObject all = load();
    all.insert(QString::fromStdString(key), QString::fromStdString(value));
    save(all);
    return Future<void>::ready();
}

Future<void> SessionFile::remove(const std::string& key)
{
    QJsonObject all = load();
    all.remove(QString::fromStdString(key));
    save(all);
    return Future<void>::ready();
}

QJsonObject SessionFile::load() const
{
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

void SessionFile::save(const QJsonObject& all) const
{
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
    }
}

} // namespace pellum::test::walkthrough
