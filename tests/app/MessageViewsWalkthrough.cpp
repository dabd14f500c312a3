// The message views through the real program against the local stand-ins: a second
// account seeds a room with one message of every kind (rich HTML with lists, code, quotes,
// links, a phone number, an e-mail address and mentions; hostile links; a long body; emote,
// notice and a room notice; media made with ffmpeg; files, a contact card, a location, an
// undecryptable event, a link preview; replies to each kind, reactions and an edit); the
// room opens and the whole timeline is photographed page by page, light and dark, on a
// wide and a narrow window. A row swiped sideways becomes the composer's reply.
// Usage: message_views_walkthrough [out-dir]

#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/chat/service/ChatService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

//! Makes the fixture's media with ffmpeg in \a dir: name -> (file, MIME type).
std::map<QString, std::pair<QString, QString>> makeMedia(const QDir& dir)
{
    struct Job
    {
        const char* name;
        const char* file;
        const char* mime;
        QStringList args;
    };
    const std::vector<Job> jobs{
        {"image", "image.png", "image/png", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=1", "-frames:v", "1"}},
        {"video", "clip.mp4", "video/mp4",
         {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "2", "-c:v", "mpeg4", "-pix_fmt", "yuv420p"}},
        {"audio", "tone.ogg", "audio/ogg", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "libvorbis"}},
    };
    std::map<QString, std::pair<QString, QString>> made;
    for (const auto& job : jobs) {
        const QString out = dir.filePath(QString::fromLatin1(job.file));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")}
                                                   + job.args + QStringList{out});
        if (ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            made[QString::fromLatin1(job.name)] = {out, QString::fromLatin1(job.mime)};
        else
            std::fprintf(stderr, "walkthrough: ffmpeg could not make %s\n", job.file);
    }
    // A one-page PDF written by hand stands for every document.
    const QString pdf = dir.filePath(QStringLiteral("minutes.pdf"));
    QFile file(pdf);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                   "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
        file.close();
        made[QStringLiteral("file")] = {pdf, QStringLiteral("application/pdf")};
    }
    return made;
}

//! Uploads \a path to the homeserver as the user of \a token; the content URI or empty.
QString upload(const QString& hs, const QString& token, const QString& path, const QString& mime)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(hs + QStringLiteral("/_matrix/media/v3/upload?filename=")
                                 + QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(path).fileName()))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, mime);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = network.post(request, file.readAll());
    spin([reply] { return reply->isFinished(); });
    const QString uri = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("content_uri")).toString();
    reply->deleteLater();
    return uri;
}

//! The fixture with the signed-in user's localpart for "@me" and uploaded media for
//! "$media:…".
QJsonObject fixture(const QString& me, const std::map<QString, QString>& media)
{
    QFile file(QStringLiteral(PELLUM_MESSAGE_KINDS_FIXTURE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("\"@me\"", "\"" + me.toUtf8() + "\"");
    for (const auto& [name, uri] : media)
        text.replace("\"$media:" + name.toUtf8() + "\"", "\"" + uri.toUtf8() + "\"");
    QJsonObject room = QJsonDocument::fromJson(text).object();
    // Media that could not be made fall back to the stand-in's own small file.
    QJsonArray events = room.value(QStringLiteral("events")).toArray();
    for (auto entry : events) {
        QJsonObject e = entry.toObject();
        if (e.value(QStringLiteral("url")).toString().startsWith(u'$'))
            e.remove(QStringLiteral("url"));
        entry = e;
    }
    room[QStringLiteral("events")] = events;
    return room;
}

QQuickItem* messageList(QQuickWindow* window) { return find(window, QStringLiteral("chatMessageList")); }

//! Photographs the whole loaded timeline, newest page first, as name-1, name-2, …
bool shootTimeline(QQuickWindow* window, const QDir& out, const QString& name)
{
    QQuickItem* list = messageList(window);
    if (!list)
        return fail("no message list");
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    settle();
    for (int page = 1; page <= 12; ++page) {
        shot(window, out, name + QStringLiteral("-%1").arg(page));
        const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
        const double y = list->property("contentY").toDouble();
        if (y <= top + 1)
            break;
        list->setProperty("contentY", std::max(top, y - list->height() * 0.85));
        settle();
    }
    return true;
}

//! Drags the row of the message reading \a text sideways, as a pointer would.
bool swipe(QQuickWindow* window, const QString& text)
{
    QQuickItem* body = nullptr;
    std::function<void(QQuickItem*)> search = [&](QQuickItem* item) {
        if (body)
            return;
        if (item->objectName() == QLatin1String("messageBodyText") && item->isVisible()
            && item->property("text").toString().contains(text))
            body = item;
        for (QQuickItem* child : item->childItems())
            search(child);
    };
    search(window->contentItem());
    if (!body)
        return fail("no row reads the swiped text");
    const QPoint start = body->mapToScene(QPointF(body->width() / 2, body->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int dx = 4; dx <= 120; dx += 4)
        QTest::mouseMove(window, start + QPoint(dx, 0), 8);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(120, 0));
    settle();
    return true;
}

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("erin.views@example.com"), QStringLiteral("erin views"),
                           QStringLiteral("erin_views")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QString me = chat::ChatService::instance().userId().value_or(QString());
    const QString localpart = me.mid(1).section(QLatin1Char(':'), 0, 0);

    for (const auto* name : {"carol", "dave"})
        homeserver(hs, "POST", QStringLiteral("/_test/users"),
                   {{QStringLiteral("username"), QString::fromLatin1(name)},
                    {QStringLiteral("password"), QString::fromLatin1(name) + QStringLiteral("-pw")},
                    {QStringLiteral("displayname"), QString::fromLatin1(name).replace(0, 1, QChar::fromLatin1(name[0]).toUpper())}});
    const QJsonObject login = homeserver(
        hs, "POST", QStringLiteral("/_matrix/client/v3/login"),
        {{QStringLiteral("type"), QStringLiteral("m.login.password")},
         {QStringLiteral("identifier"), QJsonObject{{QStringLiteral("type"), QStringLiteral("m.id.user")},
                                                    {QStringLiteral("user"), QStringLiteral("carol")}}},
         {QStringLiteral("password"), QStringLiteral("carol-pw")}});
    const QString token = login.value(QStringLiteral("access_token")).toString();
    if (token.isEmpty())
        return fail("Carol could not sign in to the homeserver");
    QTemporaryDir scratch;
    std::map<QString, QString> media;
    for (const auto& [name, made] : makeMedia(QDir(scratch.path())))
        if (const QString uri = upload(hs, token, made.first, made.second); !uri.isEmpty())
            media[name] = uri;
    std::printf("walkthrough: %zu media files made with ffmpeg and uploaded\n", media.size());

    const QJsonObject room = fixture(localpart, media);
    if (room.isEmpty())
        return fail("the fixture room could not be read");
    const QJsonObject seeded = homeserver(hs, "POST", QStringLiteral("/_test/rooms"), room);
    const QString roomId = seeded.value(QStringLiteral("room_id")).toString();
    if (roomId.isEmpty())
        return fail("the fixture room could not be seeded");
    if (!linkSimulatedPhone(hs))
        return false;
    if (!spin([&] { return find(window, QStringLiteral("chatLayout")) != nullptr; }))
        return fail("a linked account did not bring the chat layout");

    // The room is opened once its events are stored here: a room opened before its first
    // sync shows the newest page and fetches older ones only as the list is scrolled.
    const auto storedEvents = [&] {
        auto page = chat::ChatService::instance().fetchTimeline(roomId, 100, chat::TimelineOptions{});
        spin([&] { return page.isReady(); });
        return page.isReady() && !page.hasError() ? int(page.result().events.size()) : 0;
    };
    if (!spin([&] { return storedEvents() > 40; }, 60000))
        return fail("the fixture room's events did not arrive");
    program.router().go(QStringLiteral("/home/chat/") + QString::fromUtf8(QUrl::toPercentEncoding(roomId)));
    if (!spin([&] { return messageList(window) && messageList(window)->property("count").toInt() > 40; }, 60000))
        return fail("the fixture room did not open with its messages");
    settle();

    themes::Theme* theme = ui::ThemeForeign::create(nullptr, nullptr);
    for (const auto& [width, size] : std::vector<std::pair<int, const char*>>{{1280, "lg"}, {420, "xs"}}) {
        window->resize(width, 900);
        if (width < 600 && !spin([&] { return find(window, QStringLiteral("chatRoomPage")) != nullptr; }))
            return fail("the narrow window did not show the room page");
        settle();
        for (const bool dark : {false, true}) {
            theme->setDark(dark);
            settle();
            if (!shootTimeline(window, out, QStringLiteral("timeline-%1-%2").arg(QLatin1String(size), dark ? "dark" : "light")))
                return false;
        }
    }
    theme->setDark(false);
    window->resize(1280, 900);
    settle();

    // A row dragged sideways becomes the composer's reply; the list rests at the bottom,
    // the newest row above the composer.
    QVariant rest;
    QMetaObject::invokeMethod(messageList(window), "restY", Q_RETURN_ARG(QVariant, rest));
    messageList(window)->setProperty("contentY", rest.toDouble());
    settle();
    if (!swipe(window, QStringLiteral("That is every kind.")))
        return false;
    if (!spin([&] {
            QQuickItem* composer = find(window, QStringLiteral("composer"));
            auto* host = composer ? composer->property("host").value<QObject*>() : nullptr;
            auto* controller = host ? host->property("controller").value<QObject*>() : nullptr;
            return controller && controller->property("replyTo").toMap().value(QStringLiteral("text")).toString()
                                     == QLatin1String("That is every kind.");
        }))
        return fail("the swiped row did not become the composer's reply");
    shot(window, out, QStringLiteral("swipe-reply"));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pellum"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellum"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--walk")) {
        const QDir out(args[5]);
        return runProgram(args[2], args[4], [&](QQuickWindow* window, app::Program& program) {
            return walk(window, program, args[2], args[3], out);
        });
    }
    const ChatStandIns standIns(56700, args);
    if (!standIns.isUp())
        return 1;
    return standIns.runChild({QStringLiteral("--walk")}, 300000) ? 0 : 1;
}
