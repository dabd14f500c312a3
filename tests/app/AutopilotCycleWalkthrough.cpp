// The background cycle on the real program against the backend, homeserver and model
// stand-ins (the model in its demo mode): a new user signs in, accepts the AI terms and links
// the simulated phone; an agent watching Orders is saved with @supabase/postgrest-js as
// another desktop of the same user would; Anna sends orders from the phone. The first cycle
// leaves drafts on the backend, read back with postgrest-js, and a notice whose Notify call
// dbus-monitor captures on a private session bus, drawn by dunst on the walkthrough's own X
// display and shot from there; a click on it opens its route. Then Anna sends more orders,
// the next cycle's model call is held and the program is killed with SIGKILL; started again,
// it carries the open run on with its saved lease and ends it once, each order drafted once.
// Usage: autopilot_cycle_walkthrough [out-dir]

#include "app/router/Router.h"
#include "app/startup/FillWiring.h"
#include "app/startup/Program.h"
#include "core/utils/IsoTime.h"
#include "services/app/service/AppService.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <csignal>
#include <cstdio>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

const QString kCollection = QStringLiteral("cycle-walk-orders");
const QStringList kOrders = {QStringLiteral("Anna Berg orders two boxes of tiles for 45 EUR, delivery to Hamburg"),
                             QStringLiteral("Anna Berg orders a tin of grout for 12 EUR, delivery to Bremen")};
const QStringList kLaterOrders = {QStringLiteral("Anna Berg orders three rolls of tape for 9 EUR, delivery to Kiel"),
                                  QStringLiteral("Anna Berg orders a ladder for 80 EUR, delivery to Lübeck")};
const char* kRoute = "/home/autopilot?tab=drafts&entry=notification";
//! What the killed run leaves for the next one: the lease it held and the run it named.
const char* kKilledLease = "killed-lease.json";

std::string textAt(const nlohmann::json& row, const char* key)
{
    if (!row.contains(key))
        return {};
    return row[key].is_string() ? row[key].get<std::string>() : row[key].dump();
}

//! The record-extraction requests the model stand-in received so far.
int extractionRequests(const QString& model)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(model + QStringLiteral("/_test/requests"))));
    spin([reply] { return reply->isFinished(); });
    int count = 0;
    for (const QJsonValue& entry : QJsonDocument::fromJson(reply->readAll()).array())
        count += entry.toObject().value(QStringLiteral("span_name")).toString() == QLatin1String("extract_records");
    reply->deleteLater();
    return count;
}

bool say(const QString& hs, const QStringList& orders)
{
    for (const QString& order : orders) {
        const QJsonObject said
            = homeserver(hs, "POST", QStringLiteral("/_test/bridge/say"),
                         {{QStringLiteral("contact"), QStringLiteral("Anna")}, {QStringLiteral("text"), order}});
        if (said.value(QStringLiteral("room_id")).toString().isEmpty())
            return fail("the phone did not send Anna's order");
    }
    std::printf("walkthrough: Anna sent %lld orders from the phone\n", static_cast<long long>(orders.size()));
    return true;
}

//! The runs, drafts, coverage and settings row on the backend, read with
//! postgrest-js.
nlohmann::json backendRows(const QString& base)
{
    const nlohmann::json all = nlohmann::json::object();
    return readByPostgrestJs(base, {{{"table", "extraction_runs"}, {"eq", all}},
                                    {{"table", "ai_record_changes"}, {"eq", all}},
                                    {{"table", "extraction_coverage"}, {"eq", all}},
                                    {{"table", "extraction_agents"}, {"eq", all}}});
}

//! Another desktop of the user saves \a agent with postgrest-js, due at once.
bool saveFromOutside(const QString& base, const extraction::ExtractionAgent& agent)
{
    const std::optional<QString> me = collection::CollectionService::me();
    if (!me)
        return fail("no signed-in user");
    const nlohmann::json row = nlohmann::json::parse(agent.toRemoteSettingsJson(*me, utils::nowInstant()).dump());
    const nlohmann::json written = writeByPostgrestJs(base, "extraction_agents", row, "organisation,user_uid");
    if (written.is_null() || written.size() != 1)
        return fail("the agent was not saved from outside");
    return true;
}

//! A helper program of the walkthrough, ended when the run ends.
struct Helper
{
    QProcess process;
    ~Helper()
    {
        process.terminate();
        process.waitForFinished(3000);
    }
};

bool cycleRun(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    // The notification daemon owns the bus name before the program shows
    // anything, and the monitor keeps every Notify call.
    Helper dunst;
    dunst.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dunst.process.start(QStringLiteral("dunst"), {});
    Helper monitor;
    monitor.process.start(
        QStringLiteral("dbus-monitor"),
        {QStringLiteral("--session"), QStringLiteral("interface='org.freedesktop.Notifications',member='Notify'")});
    if (!dunst.process.waitForStarted(10000) || !monitor.process.waitForStarted(10000))
        return fail("dunst or dbus-monitor did not start");

    if (!newUserToChatHome(window, program, base, QStringLiteral("cora.cycle@example.com"),
                           QStringLiteral("cora cycle"), QStringLiteral("cora_cycle")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    if (!waitFor(app::AppService::instance().acceptAiTerms()))
        return fail("the AI terms were not accepted");
    if (!linkSimulatedPhone(hs))
        return false;

    const std::optional<QString> me = collection::CollectionService::me();
    if (!me || !seedHeldCollection(base, kCollection, QStringLiteral("Orders"), 0))
        return false;

    // Another desktop of the same user turns the autopilot on, watching Orders from now on:
    // what the phone brought before is not read.
    const utils::Instant now = utils::nowInstant();
    extraction::ExtractionWatch::Make watch;
    watch.collection = kCollection;
    watch.startFrom = now;
    watch.addedAt = now;
    const extraction::ExtractionAgent agent = app::programAgent().copyWith(
        {.enabled = true, .collections = std::vector<extraction::ExtractionWatch>{extraction::ExtractionWatch(watch)}});
    if (!saveFromOutside(base, agent))
        return false;
    std::printf("walkthrough: postgrest-js saved an agent watching Orders\n");

    if (!say(hs, kOrders))
        return false;

    // The first cycle comes with the periodic wake once the chats have been connected 60 s.
    QByteArray captured;
    const auto noticed = [&] {
        captured += monitor.process.readAllStandardOutput();
        return captured.contains("\"Autopilot\"");
    };
    if (!spin(noticed, 300000))
        return std::printf("walkthrough: dbus-monitor saw %s\n", captured.constData()),
               fail("no notice of the cycle reached the notification service");
    spin([] { return false; }, 1500);
    captured += monitor.process.readAllStandardOutput();
    std::printf("walkthrough: dbus-monitor captured\n%s\n", captured.constData());
    if (!captured.contains("new record") || !captured.contains("from 1 chat"))
        return fail("the notice does not say what the cycle made");

    const nlohmann::json read = backendRows(base);
    if (read.is_null())
        return false;
    std::printf("walkthrough: %zu runs and %zu drafts on the backend\n", read[0].size(), read[1].size());
    for (const nlohmann::json& run : read[0])
        std::printf("walkthrough: run %s: trigger %s, status %s\n", textAt(run, "uid").c_str(),
                    textAt(run, "trigger_source").c_str(), textAt(run, "status").c_str());
    if (read[0].size() != 1 || textAt(read[0][0], "status") != "done")
        return fail("the cycle's run is not on the backend, finished");
    if (read[1].size() != std::size_t(kOrders.size()))
        return fail("the backend does not hold one draft per order");

    // dunst draws the notice on this display; the screen is shot from the root
    // window.
    spin([] { return false; }, 1000);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString file = out.filePath(QStringLiteral("autopilot-cycle-notice.png"));
    if (screen.isNull() || !screen.save(file))
        return fail("the screen with the notice was not shot");
    std::printf("walkthrough: the notice as dunst draws it is in %s\n", qPrintable(file));

    // A click on the notice opens the drafts of the autopilot.
    QProcess click;
    click.start(QStringLiteral("dunstctl"), {QStringLiteral("action"), QStringLiteral("0")});
    if (!spin([&] { return click.state() == QProcess::NotRunning; }, 10000))
        return fail("dunstctl did not end");
    if (!spin([&] { return program.router().location() == QLatin1String(kRoute); }, 20000))
        return std::printf("walkthrough: at %s\n", qPrintable(program.router().location())),
               fail("the click on the notice did not open its route");
    std::printf("walkthrough: the click opened %s\n", kRoute);
    return true;
}

//! Anna's later orders reach the program; the next cycle's first model call is
//! held and the program is killed while it waits, its lease and open run noted
//! for the restart.
bool killedRun(QQuickWindow*, app::Program& program, const QString& base, const QString& hs, const QDir&)
{
    const QString model = qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL");
    if (!spin([&] { return program.router().location().startsWith(QStringLiteral("/home")); }, 60000)
        || !spin(chatConnected, 60000))
        return fail("the program did not come back to its home and chats");
    const int before = extractionRequests(model);
    homeserver(model, "POST", QStringLiteral("/_test/scripts"),
               {{QStringLiteral("format"), QStringLiteral("openai")},
                {QStringLiteral("key"), QStringLiteral("extract_records")},
                {QStringLiteral("script"), QJsonObject{{QStringLiteral("status"), 200},
                                                       {QStringLiteral("head_delay_ms"), 600000},
                                                       {QStringLiteral("end"), QStringLiteral("hang")}}}});
    if (!say(hs, kLaterOrders) || !saveFromOutside(base, app::programAgent()))
        return false;
    if (!spin([&] { return extractionRequests(model) > before; }, 300000))
        return fail("the next cycle did not ask the model");
    std::optional<extraction::ExtractionAgentLease> lease;
    if (!waitFor(extraction::ExtractionRepository::instance().savedAgentLease(), &lease) || !lease || !lease->run)
        return fail("no lease naming its run is saved while the cycle runs");
    const nlohmann::json read = backendRows(base);
    if (read.is_null() || read[3].size() != 1)
        return false;
    const nlohmann::json& agent = read[3][0];
    std::printf("walkthrough: the cycle waits on the model; the saved lease "
                "names run %s, the backend's lease ends %s\n",
                qPrintable(*lease->run), textAt(agent, "lease_until").c_str());
    bool open = false;
    for (const nlohmann::json& run : read[0])
        open = open || (textAt(run, "uid") == lease->run->toStdString() && textAt(run, "status") == "running");
    if (!open || textAt(agent, "lease_token") != lease->token.toStdString())
        return fail("the backend does not hold the saved lease and its running run");
    QFile note(QDir::home().filePath(QString::fromLatin1(kKilledLease)));
    if (!note.open(QIODevice::WriteOnly))
        return fail("the lease could not be noted");
    note.write(QByteArray::fromStdString(nlohmann::json{{"token", lease->token.toStdString()},
                                                        {"run", lease->run->toStdString()},
                                                        {"lease_until", textAt(agent, "lease_until")}}
                                             .dump()));
    note.close();
    std::printf("walkthrough: killed in the middle of the cycle\n");
    std::fflush(stdout);
    ::raise(SIGKILL);
    return fail("the program outlived its SIGKILL");
}

//! The program started again after the kill: the saved lease is still there,
//! the open run is carried on and finishes once, every order is drafted once
//! and no two done coverages of Anna's chat overlap.
bool restartedRun(QQuickWindow*, app::Program& program, const QString& base, const QString&, const QDir&)
{
    QFile note(QDir::home().filePath(QString::fromLatin1(kKilledLease)));
    if (!note.open(QIODevice::ReadOnly))
        return fail("the killed run left no note");
    const nlohmann::json killed = nlohmann::json::parse(note.readAll().toStdString(), nullptr, false);
    std::optional<extraction::ExtractionAgentLease> lease;
    if (!spin([&] { return program.router().location().startsWith(QStringLiteral("/home")); }, 60000)
        || !waitFor(extraction::ExtractionRepository::instance().savedAgentLease(), &lease))
        return fail("the program did not come back");
    if (!lease || lease->token.toStdString() != killed.value("token", "")
        || lease->run.value_or(QString()).toStdString() != killed.value("run", ""))
        return fail("the lease saved before the kill is not there after the restart");
    std::printf("walkthrough: the restart found the saved lease of run %s\n", qPrintable(*lease->run));

    nlohmann::json read;
    const auto finished = [&] {
        read = backendRows(base);
        if (read.is_null())
            return false;
        for (const nlohmann::json& run : read[0])
            if (textAt(run, "uid") == killed.value("run", ""))
                return textAt(run, "status") == "done";
        return false;
    };
    if (!spin(finished, 300000))
        return fail("the open run was not carried on to its end");
    spin([] { return false; }, 3000);
    read = backendRows(base);
    if (read.is_null())
        return false;
    for (const nlohmann::json& run : read[0])
        std::printf("walkthrough: run %s: status %s, finished %s\n", textAt(run, "uid").c_str(),
                    textAt(run, "status").c_str(), textAt(run, "finished_at").c_str());
    if (read[0].size() != 2)
        return fail("the restart made a new run instead of carrying on the open one");
    for (const nlohmann::json& run : read[0])
        if (textAt(run, "status") != "done")
            return fail("a run is left unfinished");
    // A new token could not have been granted while the old lease held: the
    // carry-on ended before it would have lapsed, so the saved token was the one
    // claimed with.
    for (const nlohmann::json& run : read[0])
        if (textAt(run, "uid") == killed.value("run", "")
            && textAt(run, "finished_at") >= killed.value("lease_until", ""))
            return fail("the carried-on run ended only after the old lease had lapsed");

    std::map<std::string, int> perRun;
    std::set<std::string> records;
    for (const nlohmann::json& change : read[1]) {
        ++perRun[textAt(change, "run")];
        records.insert(textAt(change, "record"));
    }
    std::printf("walkthrough: %zu drafts, %zu distinct, %d of the carried-on run\n", read[1].size(), records.size(),
                perRun[killed.value("run", "")]);
    if (read[1].size() != std::size_t(kOrders.size() + kLaterOrders.size()) || records.size() != read[1].size()
        || perRun[killed.value("run", "")] != kLaterOrders.size())
        return fail("an order was drafted twice or not at all");

    std::vector<nlohmann::json> done;
    for (const nlohmann::json& coverage : read[2])
        if (textAt(coverage, "status") == "done")
            done.push_back(coverage);
    for (std::size_t i = 0; i < done.size(); ++i)
        for (std::size_t j = i + 1; j < done.size(); ++j) {
            const nlohmann::json& a = done[i];
            const nlohmann::json& b = done[j];
            if (textAt(a, "room_id") == textAt(b, "room_id") && textAt(a, "collection") == textAt(b, "collection")
                && a.value("from_ts", 0LL) <= b.value("to_ts", 0LL) && b.value("from_ts", 0LL) <= a.value("to_ts", 0LL))
                return std::printf("walkthrough: %s\nwalkthrough: %s\n", a.dump().c_str(), b.dump().c_str()),
                       fail("two done coverages of one chat and collection overlap");
        }
    std::printf("walkthrough: %zu done coverages, none overlapping\n", done.size());
    if (read[3].size() != 1 || !read[3][0].value("lease_token", nlohmann::json()).is_null())
        return fail("the lease was not given back at the end");
    std::printf("walkthrough: the carried-on run ended once and gave its lease back\n");
    return true;
}

//! A private session bus for the program's runs.
struct SessionBus
{
    QProcess daemon;
    ~SessionBus()
    {
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
    bool start()
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(10000) || !spin([&] { return daemon.canReadLine(); }, 10000))
            return fail("no private session bus");
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
        return true;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    // Lines as they come, in order with the program's log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The bus outlives every run of the program; each run inherits its address.
    SessionBus bus;
    ChatWalkRun first{cycleRun, 480000};
    first.onOwnXDisplay = true;
    ChatWalkRun killed{killedRun, 420000};
    killed.endsKilled = true;
    return chatWalkthroughMain(argc, argv, {first, killed, {restartedRun, 420000}},
                               [&bus](const QString&) { return bus.start(); });
}
