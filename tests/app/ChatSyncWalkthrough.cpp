// The chat road through the real program against the local stand-ins: a new user signs
// in, completes the profile and the first workspace; the program then signs in to the
// homeserver stand-in with the backend's token and syncs through the stand-in core's
// real sync, and a message that another account sends lands in chat_events. A second run
// over the same data folder and session file syncs again with the stored homeserver
// token: the homeserver sees one token login in all. A third run on the same machine,
// whose session was lost without a sign-out, is another user's first sign-in: it goes on
// to the chat home and syncs, and the first user's chats are gone from the data folder.
// Usage: chat_sync_walkthrough [out-dir]
//
// Each run of the program is a child process of this one, as two runs on one machine.
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "services/chat/service/ChatService.h"
#include "services/database/service/DatabaseService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

const QString kEmail = QStringLiteral("bea.chat@example.com");
const QString kOtherEmail = QStringLiteral("cy.next@example.com");
const QString kCarolsText = QStringLiteral("Hello from Carol");
const QString kLogin = QStringLiteral("/_matrix/client/v3/login");
const QString kWhoami = QStringLiteral("/_matrix/client/v3/account/whoami");

std::int64_t storedEvents(const QString& eventId)
{
    auto select = programDatabase().appConnection()()->select(
        "SELECT COUNT(*) FROM chat_events WHERE id = ?", {database::Value(eventId)});
    spin([&] { return select.isReady(); });
    return select.hasError() ? -1 : select.result()[0].at(0).toInt();
}

//! First run: sign-in, profile and workspace as a new user; then the chat syncs and a
//! message of another account arrives.
bool signInAndReceive(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs,
                      const QDir& out)
{
    if (!newUserToChatHome(window, program, base, kEmail, QStringLiteral("bea chat"), QStringLiteral("bea_chat")))
        return false;

    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QString userId = programChat().userId().value_or(QString());
    std::printf("walkthrough: chat synced as %s\n", qPrintable(userId));
    const QString localpart = userId.mid(1).section(QLatin1Char(':'), 0, 0);
    // Another account makes a room with the program's user in it and writes there.
    const QJsonObject seeded = homeserver(
        hs, "POST", QStringLiteral("/_test/rooms"),
        {{QStringLiteral("creator"), QStringLiteral("carol")},
         {QStringLiteral("name"), QStringLiteral("Walkthrough")},
         {QStringLiteral("members"), QJsonArray{localpart}},
         {QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("hello")},
                                                           {QStringLiteral("kind"), QStringLiteral("text")},
                                                           {QStringLiteral("sender"), QStringLiteral("carol")},
                                                           {QStringLiteral("body"), kCarolsText}}}}});
    const QString eventId = seeded.value(QStringLiteral("events")).toObject().value(QStringLiteral("hello")).toString();
    if (eventId.isEmpty())
        return fail("the homeserver stand-in made no room");
    if (!spin([&] { return storedEvents(eventId) == 1; }, 60000))
        return fail("the message of another account did not reach chat_events");
    std::printf("walkthrough: %s reached chat_events\n", qPrintable(eventId));
    return shot(window, out, QStringLiteral("chat-sync-1-received"));
}

//! Second run: the kept sessions start the chat sync again.
bool restartAndSync(QQuickWindow* window, app::Program& program, const QDir& out)
{
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 30000))
        return fail("the restart did not lead to the chat home");
    if (!spin(chatConnected, 60000))
        return fail("the restarted chat service did not sync");
    return shot(window, out, QStringLiteral("chat-sync-2-restarted"));
}

//! The rows of \a table that hold \a text in \a column.
std::int64_t rowsWith(const char* table, const char* column, const QString& text)
{
    auto select = programDatabase().appConnection()()->select(
        std::string("SELECT COUNT(*) FROM ") + table + " WHERE instr(" + column + ", ?) > 0", {database::Value(text)});
    spin([&] { return select.isReady(); });
    return select.hasError() ? -1 : select.result()[0].at(0).toInt();
}

//! Third run: another user's first sign-in over what the first user left behind.
bool otherUserSignsIn(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    if (!newUserWithProfile(window, base, kOtherEmail, QStringLiteral("cy next"), QStringLiteral("cy_next")))
        return false;
    // The workspace the first user chose is still this machine's current one, so the
    // profile may lead straight to the chat home.
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat")
                           || find(window, QStringLiteral("createOrganizationPage")); }, 30000))
        return fail("the other user's profile led neither to the workspace screen nor to the chat home");
    if (program.router().location() != QStringLiteral("/home/chat")) {
        QQuickItem* name = find(window, QStringLiteral("workspaceNameField"));
        if (!name || !spin([&] { return !name->property("text").toString().isEmpty(); }))
            return fail("no suggested workspace name for the other user");
        QMetaObject::invokeMethod(find(window, QStringLiteral("workspaceContinue")), "press");
        if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
            return fail("the other user's workspace did not lead to the chat home");
    }
    if (!spin(chatConnected, 60000))
        return fail("the other user's chat did not sign in to the homeserver and sync");
    if (rowsWith("chat_events", "content", kCarolsText) != 0)
        return fail("the first user's messages are still in the data folder");
    if (rowsWith("chat_rooms", "name", QStringLiteral("Walkthrough")) != 0)
        return fail("the first user's rooms are still in the data folder");
    // A key store of the first user would end this sign-in a moment after the sync started.
    const QString userId = programChat().userId().value_or(QString());
    if (spin([&] { return program.router().location() != QStringLiteral("/home/chat"); }, 5000))
        return fail("the other user's sign-in left the chat home");
    if (!chatConnected())
        return fail("the other user's chat did not stay connected");
    std::printf("walkthrough: the other user %s is signed in and syncing\n", qPrintable(userId));
    return shot(window, out, QStringLiteral("chat-sync-3-other-user"));
}

//! How many logged requests went to \a path, and of those how many were token logins.
std::pair<int, int> requestsTo(const QString& hs, const QString& path)
{
    int all = 0;
    int tokenLogins = 0;
    const QJsonArray requests = homeserver(hs, "GET", QStringLiteral("/_test/requests"))
                                    .value(QStringLiteral("requests"))
                                    .toArray();
    for (const auto& entry : requests) {
        const QJsonObject r = entry.toObject();
        if (r.value(QStringLiteral("path")).toString() != path)
            continue;
        ++all;
        const QJsonObject body = QJsonDocument::fromJson(r.value(QStringLiteral("body")).toString().toUtf8()).object();
        tokenLogins += body.value(QStringLiteral("type")).toString() == QStringLiteral("org.matrix.login.jwt") ? 1 : 0;
    }
    return {all, tokenLogins};
}

} // namespace

int main(int argc, char* argv[])
{
    const auto app = programApplication(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 7 && args[1] == QLatin1String("--phase")) {
        const QString phase = args[2];
        const QString base = args[3];
        const QString hs = args[4];
        const QDir out(args[6]);
        return runProgram(base, args[5], [&](QQuickWindow* window, app::Program& program) {
            if (phase == QLatin1String("first"))
                return signInAndReceive(window, program, base, hs, out);
            if (phase == QLatin1String("other"))
                return otherUserSignsIn(window, program, base, out);
            return restartAndSync(window, program, out);
        });
    }

    const ChatStandIns standIns(args);
    if (!standIns.isUp())
        return 1;
    const auto run = [&](const QString& phase) { return standIns.runChild({QStringLiteral("--phase"), phase}, 180000); };
    if (!run(QStringLiteral("first")))
        return 1;
    const auto [firstLogins, firstTokenLogins] = requestsTo(standIns.homeserver.url(), kLogin);
    if (firstTokenLogins != 1)
        return fail("the first run did not sign in to the homeserver once with the backend's token"), 1;
    const int firstChecks = requestsTo(standIns.homeserver.url(), kWhoami).first;

    if (!run(QStringLiteral("again")))
        return 1;
    const auto [logins, tokenLogins] = requestsTo(standIns.homeserver.url(), kLogin);
    const int checks = requestsTo(standIns.homeserver.url(), kWhoami).first;
    std::printf("walkthrough: homeserver logins %d (token logins %d), token checks %d then %d\n", logins,
                tokenLogins, firstChecks, checks);
    if (logins != firstLogins || tokenLogins != 1)
        return fail("the restart signed in to the homeserver again instead of reusing the stored token"), 1;
    if (checks <= firstChecks)
        return fail("the restart did not check the stored token"), 1;

    // That run ends without a sign-out and its secrets go with it, as with a store kept in
    // memory; the data folder stays.
    if (!QFile::remove(QDir(standIns.home.path()).filePath(QStringLiteral("session.json"))))
        return fail("the runs kept no session file"), 1;
    return run(QStringLiteral("other")) ? 0 : 1;
}
