// The chat home through the real program against the local stand-ins: a new user signs
// in and the chat syncs; a room arrives from the homeserver stand-in and gets a long
// imported history (10,000 messages over a month); the room opens beside the list with
// date chips and grouped rows, scrolling up pages older messages behind the loading row,
// a message of the other member arrives live (raising the badge while scrolled up), and
// a narrow window shows the room as a page of its own. Prints the open time of the room.
// Usage: chat_window_walkthrough [out-dir]

#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "core/ui/Snackbars.h"
#include "services/chat/service/ChatService.h"
#include "services/database/Connection.h"
#include "services/database/service/DatabaseService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

constexpr int kHistory = 10000;

std::int64_t count(const std::string& sql, const QString& arg)
{
    auto select = programDatabase().appConnection()()->select(sql, {database::Value(arg)});
    spin([&] { return select.isReady(); });
    return select.hasError() ? -1 : select.result()[0].at(0).toInt();
}

bool run(const std::string& sql, std::vector<std::vector<database::Value>> rows)
{
    auto done = programDatabase().appConnection()()->executeMany(sql, std::move(rows));
    spin([&] { return done.isReady(); }, 60000);
    return done.isReady() && !done.hasError();
}

//! History before the room's first message: bursts of five messages a minute apart, from
//! both members, bursts 3 to 21 hours apart (the last five span 42 hours, so the newest
//! screenful crosses a day whatever the time of day), the newest an hour before now.
bool importHistory(const QString& roomId, const QString& me, const QString& other)
{
    std::vector<std::vector<database::Value>> rows;
    const auto step = [](int i) -> qint64 {
        return i % 5 == 0 ? qint64(180) * 60 * 1000 * ((i / 5) % 7 + 1) : qint64(60) * 1000;
    };
    qint64 span = 0;
    for (int i = 0; i < kHistory; ++i)
        span += step(i);
    qint64 ts = QDateTime::currentMSecsSinceEpoch() - qint64(3600) * 1000 - span;
    for (int i = 0; i < kHistory; ++i) {
        ts += step(i);
        const QString sender = (i / 5) % 2 == 0 ? other : me;
        rows.push_back({database::Value(QStringLiteral("$hist%1").arg(i)), database::Value(roomId),
                        database::Value(sender),
                        database::Value(QStringLiteral("Imported message %1 of the old chat").arg(i + 1)),
                        database::Value(static_cast<std::int64_t>(ts))});
    }
    return run("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status) "
               "VALUES (?, ?, ?, ?, 'text', ?, 'delivered')",
               std::move(rows));
}

QQuickItem* messageList(QQuickWindow* window)
{
    return find(window, QStringLiteral("chatMessageList"));
}

int rows(QQuickWindow* window)
{
    QQuickItem* list = messageList(window);
    return list ? list->property("count").toInt() : 0;
}

bool visibleItem(QQuickWindow* window, const QString& name)
{
    QQuickItem* item = find(window, name);
    return item && item->isVisible();
}

//! Carol writes \a text into the room through the homeserver's client API.
bool carolSays(const QString& hs, const QString& token, const QString& roomId, const QString& text)
{
    const QString path = QStringLiteral("/_matrix/client/v3/rooms/%1/send/m.room.message/%2")
                             .arg(QString::fromUtf8(QUrl::toPercentEncoding(roomId)),
                                  QString::number(QDateTime::currentMSecsSinceEpoch()));
    const QJsonObject sent = homeserver(hs, "PUT", path,
                                        {{QStringLiteral("msgtype"), QStringLiteral("m.text")},
                                         {QStringLiteral("body"), text}},
                                        token);
    return sent.contains(QStringLiteral("event_id"));
}

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("dan.window@example.com"), QStringLiteral("dan window"),
                           QStringLiteral("dan_window")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QString me = programChat().userId().value_or(QString());
    const QString localpart = me.mid(1).section(QLatin1Char(':'), 0, 0);

    homeserver(hs, "POST", QStringLiteral("/_test/users"),
               {{QStringLiteral("username"), QStringLiteral("carol")}, {QStringLiteral("password"), QStringLiteral("carol-pw")},
                {QStringLiteral("displayname"), QStringLiteral("Carol")}});
    const QJsonObject seeded = homeserver(
        hs, "POST", QStringLiteral("/_test/rooms"),
        {{QStringLiteral("creator"), QStringLiteral("carol")},
         {QStringLiteral("name"), QStringLiteral("Family")},
         {QStringLiteral("members"), QJsonArray{localpart}},
         {QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("hello")},
                                                           {QStringLiteral("kind"), QStringLiteral("text")},
                                                           {QStringLiteral("sender"), QStringLiteral("carol")},
                                                           {QStringLiteral("body"), QStringLiteral("Welcome back!")}}}}});
    const QString roomId = seeded.value(QStringLiteral("room_id")).toString();
    const QString hello = seeded.value(QStringLiteral("events")).toObject().value(QStringLiteral("hello")).toString();
    if (roomId.isEmpty() || !spin([&] { return count("SELECT COUNT(*) FROM chat_events WHERE id = ?", hello) == 1; }, 60000))
        return fail("the room of the homeserver stand-in did not sync");
    const QString carol = QStringLiteral("@carol:") + me.section(QLatin1Char(':'), 1);
    if (!importHistory(roomId, me, carol))
        return fail("the imported history could not be written");

    if (!appears(window, QStringLiteral("welcomeAction0")))
        return fail("no full-page welcome without a linked account");
    shot(window, out, QStringLiteral("chat-window-0-welcome"));
    // A phone linked through the bridge: its account brings the chat layout.
    if (!linkSimulatedPhone(hs))
        return false;
    if (!spin([&] { return visibleItem(window, QStringLiteral("chatLayout")); }))
        return fail("a linked account did not bring the chat layout");
    // The main window draws snackbars: a bar shown now is on screen.
    program.snackbars().showSuccess(QStringLiteral("Checked"));
    if (!program.snackbars().visible())
        return fail("the main window has no place for snackbars");

    QElapsedTimer opening;
    opening.start();
    program.router().go(QStringLiteral("/home/chat/") + QString::fromUtf8(QUrl::toPercentEncoding(roomId)));
    if (!spin([&] { return rows(window) > 0; }, 30000))
        return fail("the room did not open");
    std::printf("walkthrough: a room of %d messages opened in %lld ms\n", kHistory + 1,
                static_cast<long long>(opening.elapsed()));
    idle(window);
    if (!appears(window, QStringLiteral("dateChip")))
        return fail("no date chips in the room");
    shot(window, out, QStringLiteral("chat-window-1-wide"));
    if (!drawsNothingOnceStill(window, "a chat beside the chat list"))
        return false;

    // Scrolling to the top of what is loaded fetches the next older page.
    const int first = rows(window);
    QMetaObject::invokeMethod(messageList(window), "positionViewAtEnd");
    if (!appears(window, QStringLiteral("fetchingOlderBanner")))
        return fail("no loading row at the top while older messages exist");
    shot(window, out, QStringLiteral("chat-window-2-loading-older"));
    if (!spin([&] { return rows(window) > first; }))
        return fail("scrolling up did not page older messages");
    std::printf("walkthrough: scrolling up paged from %d to %d rows\n", first, rows(window));

    // Scrolled up, a message of Carol raises the badge.
    const QJsonObject login = homeserver(
        hs, "POST", QStringLiteral("/_matrix/client/v3/login"),
        {{QStringLiteral("type"), QStringLiteral("m.login.password")},
         {QStringLiteral("identifier"), QJsonObject{{QStringLiteral("type"), QStringLiteral("m.id.user")},
                                                    {QStringLiteral("user"), QStringLiteral("carol")}}},
         {QStringLiteral("password"), QStringLiteral("carol-pw")}});
    const QString token = login.value(QStringLiteral("access_token")).toString();
    if (token.isEmpty() || !carolSays(hs, token, roomId, QStringLiteral("Are you there?")))
        return fail("Carol could not write into the room");
    if (!spin([&] { return visibleItem(window, QStringLiteral("jumpBadge")); }, 30000))
        return fail("a live message while scrolled up did not raise the badge");
    shot(window, out, QStringLiteral("chat-window-3-badge"));
    QMetaObject::invokeMethod(find(window, QStringLiteral("jumpToLatest")), "press");
    if (!spin([&] { return !visibleItem(window, QStringLiteral("jumpToLatest")); }))
        return fail("jump to latest did not bring the list to the bottom");
    shot(window, out, QStringLiteral("chat-window-4-latest"));

    // A narrow window: the room is a page of its own over the list.
    window->resize(480, 800);
    if (!spin([&] { return visibleItem(window, QStringLiteral("chatRoomPage")) && rows(window) > 0; }))
        return fail("the narrow window did not push the room page");
    idle(window);
    shot(window, out, QStringLiteral("chat-window-5-narrow"));
    program.router().go(QStringLiteral("/home/collections"));
    if (!spin([&] { return !visibleItem(window, QStringLiteral("chatRoomPage")); }))
        return fail("leaving the chat section did not remove the room page");

    // The other sections, each still once it has settled.
    const struct
    {
        const char* path;
        const char* shown;
        const char* screen;
    } sections[] = {
        {"/home/collections", "collectionListAdd", "the collections"},
        {"/home/autopilot", "autopilotBody", "the autopilot page"},
        {"/home/ai", "assistantView", "the assistant"},
    };
    window->resize(1280, 800);
    for (const auto& section : sections) {
        program.router().go(QString::fromLatin1(section.path));
        if (!spin([&] { return visibleItem(window, QString::fromLatin1(section.shown)); }))
            return fail("a section did not open");
        if (!drawsNothingOnceStill(window, section.screen))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 240000}});
}
