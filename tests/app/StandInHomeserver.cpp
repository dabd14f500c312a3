/*
 * Runs the homeserver as a child process, sends it JSON requests over HTTP and drives the
 * program's window through a new user's first screens. Waits for answers and screens go through
 * spin, which keeps processing events, so replies arrive and the window goes on working while the
 * caller is held. Onboarding is a fixed chain: each step acts only once the screen or value it
 * needs is there, and the first one missing ends it with false.
 */
#include "tests/app/StandInHomeserver.h"

#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "services/chat/service/ChatService.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QJsonDocument>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace pellum::test::walkthrough {

QJsonObject homeserver(const QString& base, const QByteArray& method, const QString& path, const QJsonObject& body,
                       const QString& token)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // An empty body is sent as no bytes at all, not as "{}".
    QNetworkReply* reply = network.sendCustomRequest(
        request, method, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
    spin([reply] { return reply->isFinished(); });
    // Qt reports HTTP statuses of 400 and above as errors too, so the JSON a refusal carries is
    // dropped and the caller sees an empty object.
    const QJsonObject answer = reply->error() == QNetworkReply::NoError
                                   ? QJsonDocument::fromJson(reply->readAll()).object()
                                   : QJsonObject();
    reply->deleteLater();
    return answer;
}

StandInHomeserver::StandInHomeserver()
{
    // Only standard error is passed through; standard output stays readable here, because the
    // address is taken from it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PELLUM_HOMESERVER_BIN),
                    {QStringLiteral("--memory"), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--test-endpoints")});
    QByteArray out;
    spin([&] {
        m_process.waitForReadyRead(50);
        out += m_process.readAllStandardOutput();
        // Output may come in pieces, so it is gathered and the address is read only once its
        // newline has arrived. The prefix is 13 characters long: in "listening on abc\n", at is 0
        // and end is 16, so mid(13, 3) gives "abc".
        const auto at = out.indexOf("listening on ");
        const auto end = at < 0 ? -1 : out.indexOf('\n', at);
        if (end > 0)
            m_url = QString::fromUtf8(out.mid(at + 13, end - at - 13).trimmed());
        return !m_url.isEmpty();
    });
}

StandInHomeserver::~StandInHomeserver()
{
    m_process.terminate();
    m_process.waitForFinished(3000);
}

bool onboardNewUser(QQuickWindow* window, app::Program& program, const QString& base, const QString& email,
                    const QString& fullName)
{
    // signInWithCode has printed its own reason by then.
    if (!signInWithCode(window, base, email))
        return false;
    if (!appears(window, QStringLiteral("completeProfilePage")))
        return fail("a new user did not reach the profile screen");
    QMetaObject::invokeMethod(find(window, QStringLiteral("fullNameField")), "forceFieldFocus");
    typeText(window, fullName);
    // The item's name is derived from the full name: "Test User" gives "suggestion_test_user".
    const QString suggestion = QStringLiteral("suggestion_") + fullName.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    if (!appears(window, suggestion))
        return fail("no username suggestions from the backend");
    QMetaObject::invokeMethod(find(window, suggestion), "choose");
    QMetaObject::invokeMethod(find(window, QStringLiteral("profileContinue")), "press");
    if (!appears(window, QStringLiteral("createOrganizationPage")))
        return fail("the saved profile did not lead to the workspace screen");
    QQuickItem* name = find(window, QStringLiteral("workspaceNameField"));
    // The page can appear before its suggested name does; pressing on at once could submit an
    // empty field.
    if (!spin([&] { return !name->property("text").toString().isEmpty(); }))
        return fail("no suggested workspace name");
    QMetaObject::invokeMethod(find(window, QStringLiteral("workspaceContinue")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("the created workspace did not lead to the chat home");
    return true;
}

bool chatConnected()
{
    auto& chat = chat::ChatService::instance();
    // The status is asked for only after initialization, as && stops at the first false.
    return chat.isInitialized() && chat.status() == chat::ChatServiceStatus::connected;
}

} // namespace pellum::test::walkthrough
