// The chat road through the real program against the local stand-ins: a new user signs
// in, completes the profile and the first workspace; the program then signs in to the
// homeserver stand-in with the backend's token and syncs through the stand-in core's
// real sync, and a message that another account sends lands in chat_events. A second run
// over the same data folder and session file syncs again with the stored homeserver
// token: the homeserver sees one token login in all. A third run on the same machine,
// whose session was lost without a sign-out, is another user's first sign-in: it goes on
// to the chat home and syncs, and the first user's chats are gone from the data folder.
// The usage counters go along: in the first run the user opens the synced room from the
// list and from the search and writes in it; between the runs the stored counts (read with
// the sqlite3 shell and Python's json) hold those actions for today, and the walkthrough
// moves that day to yesterday; the second run's sync sends yesterday's chat summary once
// and drops the day.
// Usage: chat_sync_walkthrough [out-dir]
//
// Each run of the program is a child process of this one, as two runs on one machine.
#include "app/router/Router.h"
#include "core/async/Clock.h"
#include "app/startup/CompositionRoot.h"
#include "app/startup/Program.h"
#include "app/startup/AnalyticsWiring.h"
#include "app/startup/UsageWiring.h"
#include "features/chat/chat_list/ChatListController.h"
#include "features/chat/composer/ChatComposerController.h"
#include "features/search/GlobalSearchState.h"
#include "services/analytics/service/AnalyticsRecord.h"
#include "services/analytics/service/ChatUsageService.h"
#include "services/chat/service/ChatService.h"
#include "services/settings/LocalAppRepository.h"
#include "services/settings/SettingsStore.h"
#include "services/database/service/DatabaseService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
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

const QString kUsersText = QStringLiteral("Hello back from Bea");

//! Today's count of \a key in the program's usage counters (the id-set size for a set).
std::int64_t countedToday(app::Program& program, const QString& key)
{
    const analytics::ChatUsageService& usage = program.root().usage().service();
    const auto day = usage.days().find(usage.dayKey(QDateTime::currentMSecsSinceEpoch()));
    if (day == usage.days().end())
        return 0;
    return day->second.distinct.contains(key) ? day->second.distinct.value(key).size() : day->second.counts.value(key);
}

//! The synced room \a roomId opened from the chat list and again from the search, and a
//! message written in it: what the usage counters hold for the next run to report.
bool useTheRoom(QQuickWindow* window, app::Program& program, const QString& roomId, async::SkippableClock& clock)
{
    const QString inRoom = QStringLiteral("/home/chat/") + roomId;
    QQuickItem* listView = find(window, QStringLiteral("chatListView"));
    auto* list = listView ? qobject_cast<chat::ChatListController*>(listView->property("model").value<QObject*>()) : nullptr;
    if (!list)
        return fail("the chat home has no chat list");
    QMetaObject::invokeMethod(list, "openRoom", Q_ARG(QString, roomId));
    if (!spin([&] { return countedToday(program, QStringLiteral("chat_opened_from_list_count")) == 1; }, 15000))
        return fail("opening the room from the list was not counted");
    program.router().go(QStringLiteral("/home/chat"));
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("the chat home did not come back");

    // The chat list's search button, which tells the counters of the search it opens.
    QMetaObject::invokeMethod(list, "openSearch", Q_ARG(bool, false));
    if (!appears(window, QStringLiteral("globalSearchField")))
        return fail("the chat list's search did not open");
    QQuickItem* screen = find(window, QStringLiteral("globalSearch"));
    auto* search = screen ? qobject_cast<search::GlobalSearchState*>(screen->property("state").value<QObject*>()) : nullptr;
    if (!search)
        return fail("the search has no state");
    find(window, QStringLiteral("globalSearchField"))->setProperty("text", QStringLiteral("Walkthrough"));
    if (!spin([&] { return search->phase() == QLatin1String("results"); }, 15000))
        return fail("the search did not find the room");
    QMetaObject::invokeMethod(screen, "open", Q_ARG(QVariant, 0));
    if (!spin([&] { return program.router().location() == inRoom; }, 10000))
        return fail("the search's first result did not open the room");
    if (!spin([&] { return countedToday(program, QStringLiteral("chat_opened_from_search_count")) == 1; }, 15000))
        return fail("opening the room from the search was not counted");

    chatui::ChatComposerController* composer = nullptr;
    const auto composerShown = [&] {
        QQuickItem* item = find(window, QStringLiteral("composer"));
        QObject* host = item ? item->property("host").value<QObject*>() : nullptr;
        composer = host ? qobject_cast<chatui::ChatComposerController*>(host->property("controller").value<QObject*>()) : nullptr;
        return composer != nullptr;
    };
    if (!spin(composerShown, 30000))
        return fail("the room's composer did not come");
    composer->updateField(kUsersText, int(kUsersText.size()), int(kUsersText.size()));
    composer->sendFromRow();
    if (!spin([&] { return countedToday(program, QStringLiteral("message_sent_count")) == 1; }, 15000))
        return fail("the message sent was not counted");
    // A minute later the counts are saved; the window put away (the offscreen platform never
    // leaves the active state by itself) ends the time in front and saves at once.
    clock.skip(analytics::ChatUsageService::kSaveDelay);
    const auto stored = [] {
        auto select = programDatabase().appConnection()()->select(
            "SELECT value FROM app_datas WHERE key = 'chat_usage'", {});
        spin([&] { return select.isReady(); });
        return select.hasError() || select.result().empty() ? std::string() : select.result()[0].at(0).toText();
    };
    if (!spin([&] { return stored().find("message_sent_count") != std::string::npos; }, 15000))
        return fail("the counts were not saved a minute after they were made");
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    if (!spin([&] { return stored().find("\"foreground_ms\":0,") == std::string::npos; }, 15000))
        return fail("putting the window away did not save the time in front");
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    std::printf("walkthrough: the room opened from the list and the search and a message sent are counted and saved\n");
    return true;
}

//! The stored counts in the app database below \a home, checked and moved to yesterday with
//! Python's json; false when they do not hold the first run's actions for today.
bool storedCountsMovedToYesterday(const QString& home, QString* yesterday)
{
    QString database;
    QDirIterator files(home, {QStringLiteral("app.sqlite")}, QDir::Files, QDirIterator::Subdirectories);
    if (files.hasNext())
        database = files.next();
    if (database.isEmpty())
        return fail("the runs left no app database");
    QByteArray stored;
    if (runTool(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), database,
                                            QStringLiteral("SELECT value FROM app_datas WHERE key = 'chat_usage'")},
                &stored) != 0 || stored.trimmed().isEmpty())
        return fail("the sqlite3 shell found no stored usage counts");
    // Exactly today's actions of the first run, and the day renamed to yesterday.
    const QString script = QStringLiteral(R"(
import datetime, json, sqlite3, sys
days = json.loads(sys.argv[2])
today = datetime.date.today().isoformat()
if list(days) != [today]:
    print('days held: %s' % list(days)); sys.exit(1)
day = days[today]
counts = {k: v for k, v in day['counts'].items() if v}
sizes = {k: len(v) for k, v in day['distinct'].items()}
# Carol's message was still unread at the first opening.
expected = {'chat_open_count': 2, 'unread_chat_opened_count': 1, 'chat_opened_from_list_count': 1, 'chat_opened_from_search_count': 1,
            'search_button_opened_count': 1, 'search_typed_count': 1, 'search_result_opened_count': 1,
            'message_sent_count': 1, 'text_sent_count': 1}
if counts != expected:
    print('counts: %s' % counts); sys.exit(1)
if sizes != {'chat_opened_distinct_count': 1, 'group_opened_distinct_count': 1,
             'chat_messaged_distinct_count': 1, 'group_messaged_distinct_count': 1}:
    print('distinct: %s' % sizes); sys.exit(1)
if datetime.datetime.now().hour not in day['hours'] or day['foreground_ms'] <= 0 or not day['periods']:
    print('hours %s, foreground %s ms' % (day['hours'], day['foreground_ms'])); sys.exit(1)
yesterday = (datetime.date.today() - datetime.timedelta(days=1)).isoformat()
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE app_datas SET value = ? WHERE key = 'chat_usage'", (json.dumps({yesterday: day}),))
db.commit()
print(yesterday)
)");
    QByteArray output;
    if (runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, database, QString::fromUtf8(stored.trimmed())},
                &output) != 0)
        return std::printf("walkthrough: %s\n", output.constData()), fail("the stored counts are not the first run's");
    *yesterday = QString::fromUtf8(output.trimmed());
    std::printf("walkthrough: the stored counts hold today's actions; moved to %s\n", qPrintable(*yesterday));
    return true;
}

//! The second run's sync sent yesterday's chat summary, complete and in key order, and the
//! day is no longer stored.
bool yesterdayReported(app::Program& program, const QString& yesterday)
{
    const analytics::AnalyticsRecord& record = program.root().analytics().record();
    const auto summaries = [&] { return record.named(QStringLiteral("chat_usage_summarized")); };
    if (!spin([&] { return !summaries().empty(); }, 30000))
        return fail("the sync sent no chat summary of yesterday");
    const std::vector<analytics::AnalyticsProperties> sent = summaries();
    const analytics::AnalyticsProperties& summary = sent.front();
    const std::vector<QString> keys = summary.keys();
    const auto number = [&](const char* key) {
        const auto* n = std::get_if<std::int64_t>(&summary.value(QString::fromLatin1(key)).variant());
        return n ? *n : -1;
    };
    if (sent.size() != 1 || summary.value(QStringLiteral("day")).text() != yesterday
        || summary.value(QStringLiteral("is_partial")) != analytics::AnalyticsValue(false))
        return fail("the chat summary is not yesterday's one complete summary");
    if (keys.size() < 73 || keys[0] != QLatin1String("day") || keys[1] != QLatin1String("is_partial")
        || !std::equal(analytics::chatUsageKeys().begin(), analytics::chatUsageKeys().end(), keys.begin() + 2))
        return fail("the chat summary's keys are not in list order");
    if (number("chat_open_count") != 2 || number("chat_opened_from_search_count") != 1 || number("message_sent_count") != 1)
        return fail("the chat summary does not hold the first run's counts");
    settings::LocalAppRepository& settings = program.root().settingsStore().local();
    if (!spin([&] { return !settings.chatUsage().value_or(QString()).contains(yesterday); }, 10000))
        return fail("yesterday is still stored after its summary went out");
    std::printf("walkthrough: the sync sent %s's chat summary (%zu properties) and dropped the day\n",
                qPrintable(yesterday), keys.size());
    return true;
}

//! First run: sign-in, profile and workspace as a new user; then the chat syncs and a
//! message of another account arrives.
bool signInAndReceive(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs,
                      const QDir& out, async::SkippableClock& clock)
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
    if (!shot(window, out, QStringLiteral("chat-sync-1-received")))
        return false;
    return useTheRoom(window, program, seeded.value(QStringLiteral("room_id")).toString(), clock);
}

//! Second run: the kept sessions start the chat sync again, which reports yesterday's usage.
bool restartAndSync(QQuickWindow* window, app::Program& program, const QDir& out, const QString& yesterday)
{
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 30000))
        return fail("the restart did not lead to the chat home");
    if (!spin(chatConnected, 60000))
        return fail("the restarted chat service did not sync");
    if (!yesterdayReported(program, yesterday))
        return false;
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
        // The program's timers run on a clock the first run can skip on.
        async::SkippableClock clock;
        return runProgram(base, args[5], [&](QQuickWindow* window, app::Program& program) {
            if (phase == QLatin1String("first"))
                return signInAndReceive(window, program, base, hs, out, clock);
            if (phase == QLatin1String("other"))
                return otherUserSignsIn(window, program, base, out);
            return restartAndSync(window, program, out, QDate::currentDate().addDays(-1).toString(Qt::ISODate));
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

    QString yesterday;
    if (!storedCountsMovedToYesterday(standIns.home.path(), &yesterday))
        return 1;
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
