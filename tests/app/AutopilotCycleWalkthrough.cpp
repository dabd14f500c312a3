// The background cycle on the real program against the backend, homeserver and model
// stand-ins (the model in its demo mode): a new user signs in, accepts the AI terms and links
// the simulated phone, and gets the autopilot started from its empty page (Orders on all
// chats, a second collection on three picked chats); an agent watching only Orders is then
// saved with @supabase/postgrest-js as another desktop of the same user would; Anna sends
// orders from the phone. The first cycle
// leaves drafts on the backend, read back with postgrest-js, and a notice whose Notify call
// dbus-monitor captures on a private session bus, drawn by dunst on the walkthrough's own X
// display and shot from there; a click on it opens its route. The page's status card runs
// the autopilot now and stops it, and shows a run of another desktop, which its details
// ask the backend to stop. Twice more Anna sends orders and the next cycle's model call is
// held; while the cycle waits on it, the history lists every run, the stopped one and the
// running cycle among them, and over forty more collections seeded on the backend the
// page's tabs order and decide drafts, flash a card and switch it (AutopilotTabsWalk).
// Then the program is killed with SIGKILL: started again at once, it carries the open run
// on with its saved lease and ends it once. Then Anna's two
// orders come with chatter between them that the cycle reads in two chunks; the second
// chunk's model call is held, so the first chunk's commit has been answered, and the program
// is killed there and started again at once: the run is carried on and ends without reading
// the first order again. Last, the program is killed in a cycle once more and started again
// after the backend's clock (and its own) passed the run's 600 s: it gives the saved lease
// back, the stale run is closed and a new run reads on from where the coverage ends. Each
// order is drafted once.
// The program runs on a clock the walkthrough skips past its waits for the chats to settle
// and past the spread a scheduled check waits out before it claims the agent.
// It is started seven times: once to sign the new user in and see the first cycle, and for
// each of the three kills once to be killed and once to start again after it; each killed
// run starts afresh, so that its cycle comes, as after any start, once the chats settled.
// Usage: autopilot_cycle_walkthrough [out-dir]

#include "app/router/Router.h"
#include "app/startup/AnalyticsWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/CompositionRoot.h"
#include "app/startup/ExtractionWiring.h"
#include "app/startup/FillWiring.h"
#include "app/startup/Program.h"
#include "core/ui/BuddyItem.h"
#include "core/utils/IsoTime.h"
#include "services/app/service/AppService.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/scheduler/ExtractionScheduler.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/AutopilotTabsWalk.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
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
const char* kRoute = "/home/autopilot?tab=drafts&entry=notification";

//! The extraction objects of the program the walkthrough runs.
app::ExtractionWiring& extractions(app::Program& program)
{
    return program.root().collectionWiring().extraction();
}

std::string textAt(const nlohmann::json& row, const char* key)
{
    if (!row.contains(key))
        return {};
    return row[key].is_string() ? row[key].get<std::string>() : row[key].dump();
}

QStringList extractionBodies(const QString& model);
bool skipChatsSettling(app::Program& program);
bool skipCheckSpread(app::Program& program);
bool workSettled(const nlohmann::json& read);
bool onThisDevice(const QString& words);

bool say(const QString& hs, const QStringList& orders)
{
    for (const QString& order : orders) {
        const QJsonObject said
            = homeserver(hs, "POST", QStringLiteral("/_test/bridge/say"),
                         {{QStringLiteral("contact"), QStringLiteral("Anna")}, {QStringLiteral("text"), order}});
        if (said.value(QStringLiteral("room_id")).toString().isEmpty())
            return fail("the phone did not send Anna's order");
    }
    std::printf("walkthrough: Anna sent %lld messages from the phone\n", static_cast<long long>(orders.size()));
    return true;
}

//! The runs, the drafted records of Orders (it holds nothing else), the coverage and
//! the settings row on the backend, read with postgrest-js.
nlohmann::json backendRows(const QString& base)
{
    const nlohmann::json all = nlohmann::json::object();
    return readByPostgrestJs(base, {{{"table", "extraction_runs"}, {"eq", all}},
                                    {{"table", "collection_records"}, {"eq", {{"collection", kCollection.toStdString()}}}},
                                    {{"table", "extraction_coverage"}, {"eq", all}},
                                    {{"table", "extraction_agents"}, {"eq", all}}});
}

//! The run \a uid among the backend's rows \a read; null when it is not there.
const nlohmann::json* runIn(const nlohmann::json& read, const std::string& uid)
{
    if (read.is_null())
        return nullptr;
    for (const nlohmann::json& each : read[0])
        if (textAt(each, "uid") == uid)
            return &each;
    return nullptr;
}

//! Another desktop of the user saves \a agent with postgrest-js, due at once.
bool saveFromOutside(const QString& base, const extraction::ExtractionAgent& agent)
{
    const std::optional<QString> me = programSignedInUser();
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

//! The model loop's trace of the run \a uid and its tool calls' spans: one trace id, counts
//! and lengths in place of the chats' words.
bool tracedWithoutText(const analytics::AnalyticsRecord& record, const QString& uid)
{
    std::optional<QString> traceId;
    for (const analytics::AnalyticsProperties& trace : record.named(QStringLiteral("$ai_trace")))
        if (trace.value(QStringLiteral("$ai_session_id")).text() == uid)
            traceId = trace.value(QStringLiteral("$ai_trace_id")).text();
    if (!traceId || traceId->isEmpty())
        return fail("the run's model loop sent no trace");
    int spans = 0;
    for (const analytics::AnalyticsProperties& span : record.named(QStringLiteral("$ai_span"))) {
        if (span.value(QStringLiteral("$ai_trace_id")).text() != traceId)
            continue;
        ++spans;
        for (const char* key : {"$ai_input_state", "$ai_output_state", "$ai_input", "$ai_output_choices"})
            if (span.contains(QString::fromLatin1(key)))
                return fail("a tool call's span carries its text");
    }
    if (spans == 0)
        return fail("the run's tool calls sent no span under its trace");
    std::printf("walkthrough: the run's trace %s has %d tool spans, none with text\n", qPrintable(*traceId), spans);
    return true;
}

//! The cycle's end as the analytics service tracked it: a scheduled run named by its uid,
//! with every commit count.
bool cycleReported(app::Program& program, const std::string& run)
{
    const analytics::AnalyticsRecord& record = program.root().analytics().record();
    const QString uid = QString::fromStdString(run);
    const auto completed = [&record, &uid]() -> std::optional<analytics::AnalyticsProperties> {
        for (const analytics::AnalyticsProperties& sent : record.named(QStringLiteral("autopilot_run_completed")))
            if (sent.value(QStringLiteral("$ai_session_id")).text() == uid)
                return sent;
        return std::nullopt;
    };
    if (!spin([&] { return completed().has_value(); }, 20000))
        return fail("the cycle sent no autopilot_run_completed");
    const analytics::AnalyticsProperties sent = *completed();
    QStringList shown;
    for (const auto& [key, value] : sent) {
        const auto* number = std::get_if<std::int64_t>(&value.variant());
        shown << key + QLatin1Char('=') + (number ? QString::number(*number) : value.text().value_or(QStringLiteral("…")));
    }
    std::printf("walkthrough: autopilot_run_completed %s\n", qPrintable(shown.join(QLatin1Char(' '))));
    if (sent.keys().empty() || sent.keys().front() != QLatin1String("$ai_session_id")
        || sent.value(QStringLiteral("$ai_session_id")).text() != uid
        || sent.value(QStringLiteral("trigger")).text() != QLatin1String("scheduled"))
        return fail("the run's report does not name the scheduled run first");
    for (const char* key : {"commit_created", "commit_auto_accepted", "commit_amended", "commit_changes", "commit_skipped"})
        if (!std::holds_alternative<std::int64_t>(sent.value(QString::fromLatin1(key)).variant()))
            return fail("the run's report lacks one of its commit counts");
    if (std::get<std::int64_t>(sent.value(QStringLiteral("commit_created")).variant()) < 1)
        return fail("the run's report counts no record created");
    return tracedWithoutText(record, uid);
}

//! A second collection, its long name cut in the dialog, read only in the chats picked.
const QString kPickedCollection = QStringLiteral("cycle-walk-follow-ups");
const QString kPickedName = QStringLiteral("Follow-ups of the northern warehouses with every supplier, carrier and "
                                           "customer we deliver to");

//! The window at 560 wide, where a dialog is a sheet from the bottom edge, shot light and
//! dark as \a name; then wide again.
bool narrowShots(QQuickWindow* window, const QDir& out, const QString& name)
{
    const QSize wide = window->size();
    window->resize(560, wide.height());
    idle(window);
    const bool shot = shotsBothThemes(window, out, name);
    window->resize(wide);
    idle(window);
    return shot;
}

//! Opens the choice card \a card and chooses its \a value.
bool chooseOn(QQuickWindow* window, const QString& card, const QString& value)
{
    QQuickItem* item = nullptr;
    if (!spin([&] { return (item = shownIn(window, card)) != nullptr; }, 20000))
        return std::printf("walkthrough: no %s\n", qPrintable(card)), fail("a choice card is not shown");
    idle(window);
    clickMiddle(window, item);
    const QString option = card + QLatin1Char('_') + value;
    if (!spin([&] { return (item = shownIn(window, option)) != nullptr; }, 20000))
        return std::printf("walkthrough: no %s\n", qPrintable(option)), fail("a choice card's menu did not open");
    idle(window);
    clickMiddle(window, item);
    return spin([&] { return shownIn(window, option) == nullptr; }, 10000) || fail("a choice card's menu stayed open");
}

//! The new user gets the autopilot started from its empty page: every 6 hours, no past
//! messages; Orders on all chats, and the long-named collection on three picked chats of
//! the phone's with automatic approval; run now. postgrest-js reads the agent row as
//! chosen and the manual run it asked for, done.
bool gotStartedFromPage(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs,
                        const QDir& out)
{
    QQuickItem* item = nullptr;
    if (!spin([&] { return (item = shownIn(window, QStringLiteral("navAutopilot"))) != nullptr; }, 20000))
        return fail("the sidebar shows no autopilot entry");
    idle(window);
    clickMiddle(window, item);
    if (!spin([&] { return (item = shownIn(window, QStringLiteral("emptyAction"))) != nullptr; }, 30000))
        return fail("the autopilot page of a new user shows no get started");
    shotsBothThemes(window, out, QStringLiteral("autopilot-empty"));
    clickMiddle(window, item);
    if (!spin([&] { return shownIn(window, QStringLiteral("getStartedTitle")) != nullptr; }, 20000))
        return fail("get started opened no dialog");
    if (!chooseOn(window, QStringLiteral("getStartedCadence"), QStringLiteral("6"))
        || !chooseOn(window, QStringLiteral("getStartedCatchUp"), QStringLiteral("0")))
        return false;
    idle(window);
    shotsBothThemes(window, out, QStringLiteral("autopilot-get-started"));
    clickMiddle(window, shownIn(window, QStringLiteral("getStartedContinue")));

    const auto entryOf = [&](const QString& collection) {
        return shownIn(window, QStringLiteral("getStartedCollection_") + collection);
    };
    const auto switchOn = [&](const QString& collection) {
        QQuickItem* entry = nullptr;
        if (!spin([&] { return (entry = entryOf(collection)) != nullptr; }, 20000))
            return fail("the dialog does not list a collection"), (QQuickItem*)nullptr;
        idle(window);
        clickMiddle(window, shownUnder(entry, QStringLiteral("getStartedSwitch_") + collection));
        if (!spin([&] { return shownUnder(entry, QStringLiteral("watchPanel")) != nullptr; }, 20000))
            return fail("a collection switched on shows no watch panel"), (QQuickItem*)nullptr;
        return entry;
    };
    if (!switchOn(kCollection))
        return false;
    QQuickItem* picked = switchOn(kPickedCollection);
    if (!picked)
        return false;
    idle(window);
    clickMiddle(window, shownUnder(picked, QStringLiteral("watchRuleMenu")));
    if (!spin([&] { return (item = shownIn(window, QStringLiteral("watchRule_selected"))) != nullptr; }, 20000))
        return fail("the rule menu did not open");
    idle(window);
    clickMiddle(window, item);
    QQuickItem* rooms = nullptr;
    if (!spin([&] { return (rooms = shownIn(window, QStringLiteral("chatPickerRooms"))) != nullptr; }, 20000))
        return fail("choosing picked chats opened no chat picker");
    std::vector<QQuickItem*> rows;
    const auto firstRows = [&] {
        rows.clear();
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* from) {
            for (QQuickItem* child : from->childItems()) {
                if (child->objectName().startsWith(QLatin1String("chatPickerRoom_")) && child->isVisible())
                    rows.push_back(child);
                collect(child);
            }
        };
        collect(rooms);
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return rows.size() >= 3;
    };
    if (!spin(firstRows, 30000))
        return fail("the chat picker lists fewer than three chats");
    // Each pick is made on the rows as they stand after the last one, ticked in pick order.
    QStringList chosen;
    const auto uidOf = [](QQuickItem* row) { return row->objectName().mid(int(qstrlen("chatPickerRoom_"))); };
    const auto ticked = [&](const QString& uid) {
        return firstRows() && std::any_of(rows.begin(), rows.end(), [&](QQuickItem* row) {
                   return uidOf(row) == uid && row->property("picked").toBool();
               });
    };
    while (chosen.size() < 3) {
        idle(window);
        if (!firstRows())
            return fail("the chat picker lost its rows");
        const auto next = std::find_if(rows.begin(), rows.end(), [&](QQuickItem* row) { return !chosen.contains(uidOf(row)); });
        if (next == rows.end())
            return fail("the chat picker shows no chat left to pick");
        const QString uid = uidOf(*next);
        clickMiddle(window, *next);
        if (!spin([&] { return ticked(uid); }, 10000))
            return fail("a picked chat shows no tick");
        chosen << uid;
    }
    idle(window);
    shotsBothThemes(window, out, QStringLiteral("autopilot-chat-picker"));
    clickMiddle(window, shownIn(window, QStringLiteral("chatPickerConfirm")));
    if (!spin([&] { return shownIn(window, QStringLiteral("chatPickerRooms")) == nullptr
                           && shownUnder(picked, QStringLiteral("watchPickedChip")) != nullptr; }, 20000))
        return fail("the picked chats show no chip");
    idle(window);
    clickMiddle(window, shownUnder(picked, QStringLiteral("approvalAutomatic")));
    idle(window);
    shotsBothThemes(window, out, QStringLiteral("autopilot-get-started-collections"));
    if (!narrowShots(window, out, QStringLiteral("autopilot-get-started-narrow")))
        return false;
    clickMiddle(window, shownIn(window, QStringLiteral("getStartedRunNow")));
    if (!spin([&] { return shownIn(window, QStringLiteral("getStartedTitle")) == nullptr; }, 30000))
        return fail("run now did not close the get-started dialog");
    std::printf("walkthrough: got started from the page, three chats picked: %s\n", qPrintable(chosen.join(u", ")));

    // The run asked for comes once the chats have been connected 60 s; by then Anna has
    // written a line with nothing to draft, so the run has something new to read.
    if (!say(hs, {QStringLiteral("Good morning Cora, the shop opens at nine today")})
        || !spin([] { return onThisDevice(QStringLiteral("opens at nine")); }, 60000))
        return fail("Anna's greeting did not reach this device");
    if (!skipChatsSettling(program))
        return false;
    nlohmann::json read;
    const auto manualDone = [&] {
        read = backendRows(base);
        if (read.is_null() || read[3].size() != 1)
            return false;
        for (const nlohmann::json& run : read[0])
            if (textAt(run, "trigger_source") == "manual" && textAt(run, "status") == "done")
                return workSettled(read);
        return false;
    };
    if (!spin(manualDone, 120000))
        return fail("postgrest-js reads no manual run done after get started");
    const nlohmann::json& agent = read[3][0];
    nlohmann::json watches = agent.value("collections", nlohmann::json());
    if (watches.is_string())
        watches = nlohmann::json::parse(watches.get<std::string>(), nullptr, false);
    std::printf("walkthrough: the agent row: cadence %s, watches %s\n", textAt(agent, "cadence_minutes").c_str(),
                watches.dump().c_str());
    if (agent.value("cadence_minutes", 0) != 360 || !watches.is_array() || watches.size() != 2)
        return fail("the agent row does not hold 6 hours and both watches");
    for (const nlohmann::json& watch : watches) {
        const bool isPicked = textAt(watch, "collection") == kPickedCollection.toStdString();
        nlohmann::json ids = watch.value("room_ids", nlohmann::json::array());
        QStringList got;
        for (const nlohmann::json& id : ids)
            got << QString::fromStdString(id.get<std::string>());
        const bool autoAccept = watch.value("auto_accept", false);
        if (isPicked ? (textAt(watch, "watch") != "selected" || got != chosen || !autoAccept)
                     : (textAt(watch, "collection") != kCollection.toStdString() || textAt(watch, "watch") != "all"
                        || autoAccept))
            return fail("a watch on the agent row is not as chosen");
    }
    std::printf("walkthrough: postgrest-js reads the agent as chosen and the manual run done\n");
    return true;
}

//! Anna's words with nothing to draft in them, which a run reads without a record.
const QString kSmallTalk = QStringLiteral("Thanks Cora, talk to you after lunch");

//! Whether a message holding \a words is in this device's chat store.
bool onThisDevice(const QString& words)
{
    auto select = programDatabase().appConnection()()->select("SELECT COUNT(*) FROM chat_events WHERE content LIKE ?",
                                                             {database::Value(QLatin1Char('%') + words + QLatin1Char('%'))});
    spin([&] { return select.isReady(); });
    return !select.hasError() && select.result()[0].at(0).toInt() > 0;
}

//! The next model call for extraction (the first whose body holds \a holding, when given)
//! waits 600 s for its head and then hangs; the client gives up on it after a minute. With
//! \a headFirst its head comes at once and the body never does, which the client waits on
//! for as long as it takes.
void holdNextExtraction(const QString& model, const QString& holding = {}, bool headFirst = false)
{
    QJsonObject script{{QStringLiteral("status"), 200},
                       {QStringLiteral("head_delay_ms"), headFirst ? 0 : 600000},
                       {QStringLiteral("end"), QStringLiteral("hang")}};
    if (headFirst)
        script.insert(QStringLiteral("headers"),
                      QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("text/event-stream")}});
    QJsonObject answer{{QStringLiteral("format"), QStringLiteral("openai")},
                       {QStringLiteral("key"), QStringLiteral("extract_records")},
                       {QStringLiteral("script"), script}};
    if (!holding.isEmpty())
        answer.insert(QStringLiteral("when_body_contains"), holding);
    homeserver(model, "POST", QStringLiteral("/_test/scripts"), answer);
}

//! The details the autopilot pill \a status opened, as they stand on the window's overlay;
//! null while they are closed.
QQuickItem* detailsOf(QQuickItem* status)
{
    const QList<QObject*> found = status->findChildren<QObject*>(QStringLiteral("autopilotDetailsPopup"));
    if (found.isEmpty() || !found.front()->property("opened").toBool())
        return nullptr;
    auto* item = found.front()->property("contentItem").value<QQuickItem*>();
    // The popup's own item, padding and all, holds its content.
    return item && item->parentItem() && item->parentItem()->isVisible() ? item->parentItem() : nullptr;
}

//! Closes the details the pill \a status opened, as a press beside them does.
bool closeDetails(QQuickItem* status)
{
    for (QObject* popup : status->findChildren<QObject*>(QStringLiteral("autopilotDetailsPopup")))
        QMetaObject::invokeMethod(popup, "close");
    return spin([&] { return !status->property("detailsOpen").toBool(); }, 10000) || fail("the details did not close");
}

//! Waits until no snackbar covers the top of the window, where the card's actions are.
bool snackbarGone(QQuickWindow* window)
{
    if (QQuickItem* bar = shownIn(window, QStringLiteral("snackbar"))) {
        std::function<void(QQuickItem*)> say = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                const QString text = child->property("text").toString();
                if (!text.isEmpty())
                    std::printf("walkthrough: a snackbar says \"%s\"\n", qPrintable(text));
                say(child);
            }
        };
        say(bar);
    }
    return spin([&] { return shownIn(window, QStringLiteral("snackbar")) == nullptr; }, 30000)
           || fail("a snackbar stays over the page");
}

//! Presses the button named \a name, once no snackbar covers it, and confirms its question.
bool pressAndConfirm(QQuickWindow* window, const QString& name)
{
    if (!snackbarGone(window))
        return false;
    idle(window);
    QQuickItem* button = shownIn(window, name);
    if (!button)
        return std::printf("walkthrough: no %s\n", qPrintable(name)), fail("the button to press is not shown");
    clickMiddle(window, button);
    return confirmPrompt(window);
}

//! The autopilot page opened from the sidebar, idle: its card sums the settings up and
//! offers run now. Run now, confirmed, starts a manual run whose model call is held over
//! Anna's small talk: the card shows the run's steps and records so far over its bar, the
//! sidebar's mascot and the assistant header's pill move, and the pill's details open
//! within 8 of the window's right edge. Stop, confirmed, keeps the card busy until the
//! autopilot is idle, and postgrest-js reads the run ended.
bool runNowAndStop(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    const QString model = qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL");
    program.router().go(QStringLiteral("/home/chats"));
    QQuickItem* item = nullptr;
    if (!spin([&] { return (item = shownIn(window, QStringLiteral("navAutopilot"))) != nullptr; }, 20000))
        return fail("the sidebar shows no autopilot entry");
    idle(window);
    clickMiddle(window, item);
    if (!spin([&] { return program.router().location().startsWith(QLatin1String("/home/autopilot")); }, 20000))
        return fail("the sidebar's entry did not open the autopilot page");
    QQuickItem* line = nullptr;
    QQuickItem* subtitle = nullptr;
    const auto card = [&] {
        line = shownIn(window, QStringLiteral("statusLine"));
        subtitle = shownIn(window, QStringLiteral("statusSubtitle"));
        return line && subtitle;
    };
    if (!spin([&] { return card() && shownIn(window, QStringLiteral("runNowPill")); }, 20000))
        return fail("the idle card shows no summary and run now");
    const QString summary = subtitle->property("text").toString();
    std::printf("walkthrough: the idle card says \"%s\", \"%s\"\n", qPrintable(line->property("text").toString()),
                qPrintable(summary));

    // Anna's small talk is on this device before the run is asked for, so the run has
    // something to read and asks the model, which holds its answer.
    holdNextExtraction(model);
    const qsizetype asked = extractionBodies(model).size();
    if (!say(hs, {kSmallTalk}))
        return false;
    if (!spin([] { return onThisDevice(QStringLiteral("after lunch")); }, 60000))
        return fail("Anna's small talk did not reach this device");
    if (!pressAndConfirm(window, QStringLiteral("runNowPill")))
        return false;
    if (!spin([&] { return extractionBodies(model).size() > asked; }, 120000))
        return fail("the run started with run now did not ask the model");
    const auto runningCard = [&] {
        return card() && shownIn(window, QStringLiteral("statusProgress")) && shownIn(window, QStringLiteral("stopButton"))
               && subtitle->property("text").toString() != summary;
    };
    if (!spin(runningCard, 20000))
        return fail("the card does not show the run with its steps and bar");
    std::printf("walkthrough: the running card says \"%s\", \"%s\"\n", qPrintable(line->property("text").toString()),
                qPrintable(subtitle->property("text").toString()));
    QQuickItem* nav = shownIn(window, QStringLiteral("navAutopilot"));
    QQuickItem* mascot = nav ? shownUnder(nav, QStringLiteral("autopilotBuddyIcon")) : nullptr;
    if (!mascot || mascot->property("mood").toInt() != ui::BuddyItem::Autopilot)
        return fail("the sidebar's mascot does not move while the run goes on");
    shotsBothThemes(window, out, QStringLiteral("autopilot-running"));

    // The assistant's header: its pill runs, and its details open near the right edge.
    program.router().go(QStringLiteral("/home/ai"));
    QQuickItem* status = nullptr;
    if (!spin([&] { return (status = shownIn(window, QStringLiteral("assistantAutopilotStatus"))) != nullptr
                           && status->property("running").toBool(); }, 20000))
        return fail("the assistant's header shows no running pill");
    QQuickItem* pill = shownUnder(status, QStringLiteral("autopilotPill"));
    idle(window);
    clickMiddle(window, pill);
    QQuickItem* details = nullptr;
    if (!spin([&] { return (details = detailsOf(status)) != nullptr
                           && shownUnder(details, QStringLiteral("runDetailsNote")) != nullptr; }, 20000))
        return fail("the pill's details did not open");
    idle(window);
    const QRectF pillRect = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
    const QRectF placed = details->mapRectToScene(QRectF(0, 0, details->width(), details->height()));
    std::printf("walkthrough: the pill at %.0f..%.0f of %d; its details at %.0f..%.0f, below it from %.0f\n",
                pillRect.left(), pillRect.right(), window->width(), placed.left(), placed.right(), placed.top());
    if (placed.right() > window->width() - 8 + 0.5 || placed.left() > pillRect.left() + 0.5
        || placed.top() < pillRect.bottom())
        return fail("the details are not placed below the pill within 8 of the window's edge");
    shotsBothThemes(window, out, QStringLiteral("autopilot-details"));
    if (!closeDetails(status))
        return false;

    // Stop, confirmed, from the card.
    program.router().go(QStringLiteral("/home/autopilot"));
    QQuickItem* stop = nullptr;
    if (!spin([&] { return (stop = shownIn(window, QStringLiteral("stopButton"))) != nullptr; }, 20000))
        return fail("the card offers no stop while the run goes on");
    const std::optional<QString> run = extractions(program).builtScheduler()
                                           ? extractions(program).builtScheduler()->status().runUid
                                           : std::nullopt;
    if (!run)
        return fail("the scheduler names no run");
    if (!pressAndConfirm(window, QStringLiteral("stopButton")))
        return false;
    bool busy = false;
    const auto stopped = [&] {
        QQuickItem* button = shownIn(window, QStringLiteral("stopButton"));
        busy = busy || (button && !button->isEnabled());
        return button == nullptr && shownIn(window, QStringLiteral("runNowPill")) != nullptr;
    };
    if (!spin(stopped, 30000))
        return fail("the card did not go back to idle after the stop");
    nlohmann::json read;
    const auto ended = [&] {
        const nlohmann::json* row = runIn(read = backendRows(base), run->toStdString());
        return row && textAt(*row, "status") != "running" && textAt(*row, "trigger_source") == "manual";
    };
    if (!spin(ended, 30000))
        return fail("postgrest-js does not read the stopped run as ended");
    const nlohmann::json& stoppedRun = *runIn(read, run->toStdString());
    std::printf("walkthrough: the stopped run %s reads %s (%s) on the backend; the stop was %s while it went\n",
                run->toStdString().c_str(), textAt(stoppedRun, "status").c_str(), textAt(stoppedRun, "error").c_str(),
                busy ? "disabled" : "gone at once");
    return true;
}

//! Another desktop of the user runs the autopilot: postgrest-js writes its run, with a
//! fresh heartbeat, and the agent's lease held there. The page, opened again, shows it
//! running; the assistant header's pill runs, and its details' note is the status text
//! (this device does not do the work). Their stop asks the backend to stop that run, as
//! the agent row then says. The run is ended and the lease given back from outside after.
bool otherDeviceRun(QQuickWindow* window, app::Program& program, const QString& base)
{
    const std::string uid = "other-desktop-run";
    nlohmann::json read = backendRows(base);
    if (read.is_null() || read[3].size() != 1)
        return fail("postgrest-js reads no agent row");
    nlohmann::json agent = read[3][0];
    const std::string now = utils::isoTimeText(utils::nowInstant());
    const nlohmann::json run = {{"uid", uid},
                                {"organisation", agent["organisation"]},
                                {"trigger_source", "scheduled"},
                                {"device", "OTHER-DESKTOP"},
                                {"status", "running"},
                                {"started_at", now},
                                {"chunks_planned", 4},
                                {"chunks_done", 1}};
    agent["lease_device"] = "OTHER-DESKTOP";
    agent["lease_until"] = utils::isoTimeText(utils::nowInstant() + std::chrono::minutes(10));
    if (writeByPostgrestJs(base, "extraction_runs", run, "uid").is_null()
        || writeByPostgrestJs(base, "extraction_agents", agent, "organisation,user_uid").is_null())
        return fail("postgrest-js did not write the other desktop's run and lease");
    std::printf("walkthrough: postgrest-js wrote run %s of another desktop, holding the lease\n", uid.c_str());

    program.router().go(QStringLiteral("/home/chats"));
    program.router().go(QStringLiteral("/home/autopilot"));
    QQuickItem* line = nullptr;
    if (!spin([&] { return shownIn(window, QStringLiteral("stopButton")) != nullptr
                           && (line = shownIn(window, QStringLiteral("statusLine"))) != nullptr; }, 30000))
        return fail("the page does not show the other desktop's run");
    const QString statusText = line->property("text").toString();

    program.router().go(QStringLiteral("/home/ai"));
    QQuickItem* status = nullptr;
    if (!spin([&] { return (status = shownIn(window, QStringLiteral("assistantAutopilotStatus"))) != nullptr
                           && status->property("running").toBool(); }, 20000))
        return fail("the assistant's header shows no running pill for the other desktop's run");
    idle(window);
    clickMiddle(window, shownUnder(status, QStringLiteral("autopilotPill")));
    QQuickItem* note = nullptr;
    QQuickItem* action = nullptr;
    const auto opened = [&] {
        QQuickItem* details = detailsOf(status);
        note = shownUnder(details, QStringLiteral("runDetailsNote"));
        action = shownUnder(details, QStringLiteral("detailsAction"));
        return note && action;
    };
    if (!spin(opened, 20000))
        return fail("the pill's details did not open");
    std::printf("walkthrough: the details' note says \"%s\", the card \"%s\"\n",
                qPrintable(note->property("text").toString()), qPrintable(statusText));
    if (note->property("text").toString() != statusText)
        return fail("the details' note is not the status text while another desktop runs");
    // This device's scheduler, woken by the page, has looked at the agent and gone back to
    // idle: the stop is then for the other desktop's run, not for a check of this device.
    extraction::ExtractionScheduler* scheduler = extractions(program).builtScheduler();
    if (!scheduler || !spin([&] { return scheduler->status().state == extraction::ExtractionSchedulerState::idle
                                         && !scheduler->checking(); }, 30000))
        return fail("this device's scheduler does not go back to idle");
    idle(window);
    clickMiddle(window, action);
    const auto stopAsked = [&] {
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(base + QStringLiteral("/__test/requests"))));
        spin([reply] { return reply->isFinished(); }, 30000);
        const QJsonArray log = QJsonDocument::fromJson(reply->readAll()).array();
        reply->deleteLater();
        return std::any_of(log.begin(), log.end(), [&](const QJsonValue& entry) {
            const QJsonObject call = entry.toObject();
            return call.value(QStringLiteral("path")).toString().contains(QLatin1String("v1_extraction_request_stop"))
                   && call.value(QStringLiteral("body")).toString().contains(QString::fromStdString(uid));
        });
    };
    if (!spin(stopAsked, 30000))
        return fail("the details' stop did not ask the backend to stop the other desktop's run");
    std::printf("walkthrough: the details' stop asked the backend to stop run %s\n", uid.c_str());
    if (!closeDetails(status))
        return false;

    // The other desktop stops: its run ends and its lease is given back.
    nlohmann::json ended = run;
    ended["status"] = "cancelled";
    ended["finished_at"] = utils::isoTimeText(utils::nowInstant());
    read = backendRows(base);
    if (read.is_null() || read[3].size() != 1)
        return fail("postgrest-js reads no agent row");
    agent = read[3][0];
    agent["lease_device"] = nullptr;
    agent["lease_until"] = nullptr;
    // A claim clears the stop request too; the row shows it only where the backend does.
    if (agent.contains("stop_requested"))
        agent["stop_requested"] = 0;
    if (writeByPostgrestJs(base, "extraction_runs", ended, "uid").is_null()
        || writeByPostgrestJs(base, "extraction_agents", agent, "organisation,user_uid").is_null())
        return fail("postgrest-js did not end the other desktop's run");
    program.router().go(QStringLiteral("/home/chats"));
    program.router().go(QStringLiteral("/home/autopilot"));
    if (!spin([&] { return shownIn(window, QStringLiteral("runNowPill")) != nullptr; }, 30000))
        return fail("the page is not idle again once the other desktop's run ended");
    return true;
}

//! The history tab lists every run of the user so far, newest first: the run of get started,
//! the first cycle, the run stopped from the card and the other desktop's.
bool historyListsTheRuns(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    const nlohmann::json read = backendRows(base);
    if (read.is_null())
        return false;
    const qsizetype runs = qsizetype(read[0].size());
    program.router().go(QStringLiteral("/home/autopilot?tab=history"));
    QStringList lines;
    const auto listed = [&] {
        lines.clear();
        for (qsizetype i = 0; i < runs; ++i) {
            QQuickItem* row = shownIn(window, QStringLiteral("historyRow_%1").arg(i));
            QQuickItem* label = shownUnder(row, QStringLiteral("runRowLabel"));
            QQuickItem* text = shownUnder(row, QStringLiteral("runRowText"));
            if (!label || !text)
                return false;
            lines << label->property("text").toString() + QStringLiteral(": ") + text->property("text").toString();
        }
        return shownIn(window, QStringLiteral("historyRow_%1").arg(runs)) == nullptr;
    };
    if (!spin(listed, 20000))
        return std::printf("walkthrough: %lld runs on the backend, lines %s\n", static_cast<long long>(runs),
                           qPrintable(lines.join(u" | "))),
               fail("the history does not list one line per run");
    for (const QString& line : lines)
        std::printf("walkthrough: history: %s\n", qPrintable(line));
    return shotsBothThemes(window, out, QStringLiteral("autopilot-history"));
}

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
    if (!waitFor(program.root().appService().acceptAiTerms()))
        return fail("the AI terms were not accepted");
    // The user, having agreed, comes back to the window: a scheduler that woke before the
    // terms were accepted (and so read nothing) wakes again, as on any return to the front.
    if (extraction::ExtractionScheduler* scheduler = extractions(program).builtScheduler())
        scheduler->onLifecycle(true);
    if (!linkSimulatedPhone(hs))
        return false;

    const std::optional<QString> me = programSignedInUser();
    if (!me || !seedHeldCollection(base, kCollection, QStringLiteral("Orders"), 0)
        || !seedHeldCollection(base, kPickedCollection, kPickedName, 0) || !gotStartedFromPage(window, program, base, hs, out))
        return false;

    // Another desktop of the same user sets the autopilot to watch only Orders, in every
    // chat from now on, due at once: what the phone brought before is not read.
    const utils::Instant now = utils::nowInstant();
    extraction::ExtractionWatch::Make watch;
    watch.collection = kCollection;
    watch.rule = extraction::ExtractionWatchRule::all;
    watch.startFrom = now;
    watch.addedAt = now;
    const extraction::ExtractionAgent agent = programFillWiring().agent().copyWith(
        {.enabled = true, .collections = std::vector<extraction::ExtractionWatch>{extraction::ExtractionWatch(watch)}});
    if (!saveFromOutside(base, agent))
        return false;
    std::printf("walkthrough: postgrest-js saved an agent watching Orders\n");

    if (!say(hs, kOrders))
        return false;

    // Once the orders are on this device, the user comes back to the window: the
    // scheduler wakes and finds the agent due.
    if (!spin([] { return onThisDevice(QStringLiteral("delivery to Bremen")); }, 60000))
        return fail("Anna's orders did not reach this device");
    if (extraction::ExtractionScheduler* scheduler = extractions(program).builtScheduler())
        scheduler->onLifecycle(true);
    if (!skipCheckSpread(program))
        return false;
    QByteArray captured;
    const auto noticed = [&] {
        captured += monitor.process.readAllStandardOutput();
        return captured.contains("\"Autopilot\"");
    };
    if (!spin(noticed, 300000)) {
        std::printf("walkthrough: dbus-monitor saw %s\n", captured.constData());
        const nlohmann::json read = backendRows(base);
        if (!read.is_null())
            for (const nlohmann::json& run : read[0])
                std::printf("walkthrough: run %s\n", run.dump().c_str());
        for (const QString& body : extractionBodies(qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL")))
            std::printf("walkthrough: the model was asked %s\n", qPrintable(body));
        return fail("no notice of the cycle reached the notification service");
    }
    // The rest of the call comes after its name.
    const auto told = [&] {
        captured += monitor.process.readAllStandardOutput();
        return captured.contains("new record") && captured.contains("from 1 chat");
    };
    spin(told, 5000);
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
    const auto cycles = std::count_if(read[0].begin(), read[0].end(), [](const nlohmann::json& run) {
        return textAt(run, "trigger_source") != "manual" && textAt(run, "status") == "done";
    });
    if (read[0].size() != 2 || cycles != 1)
        return fail("the cycle's run is not on the backend, finished, beside the run of get started");
    if (read[1].size() != std::size_t(kOrders.size()))
        return fail("the backend does not hold one draft per order");
    const auto cycle = std::find_if(read[0].begin(), read[0].end(),
                                    [](const nlohmann::json& run) { return textAt(run, "trigger_source") != "manual"; });
    if (!cycleReported(program, textAt(*cycle, "uid")))
        return false;

    // dunst draws the notice on this display; once the notices of Anna's messages before
    // it have timed out, it is the only one shown, and the screen is shot from the root
    // window.
    const auto alone = [] {
        QProcess count;
        count.start(QStringLiteral("dunstctl"), {QStringLiteral("count"), QStringLiteral("displayed")});
        return count.waitForFinished(5000) && count.readAllStandardOutput().trimmed() == "1";
    };
    if (!spin(alone, 30000))
        return fail("dunst does not show the notice alone");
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
    // The page it opened: the status card over the run just done, wide and narrow.
    if (!spin([&] { return find(window, QStringLiteral("autopilotStatusCard")) != nullptr; }, 20000))
        return fail("the autopilot page shows no status card");
    shotsBothThemes(window, out, QStringLiteral("autopilot-page"));
    // The drafts tab: the orders' card with the cycle's drafts; its view all opens the queue
    // beside the page, which lists them, and its back control closes it again.
    const auto shownItem = [&](const QString& name) { return shownIn(window, name); };
    const auto clickOn = [&](QQuickItem* item) { clickMiddle(window, item); };
    if (!spin([&] { return shownItem(QStringLiteral("draftsCard_") + kCollection) != nullptr; }, 20000))
        return fail("the drafts tab shows no card for the orders");
    if (!spin([&] { return shownItem(QStringLiteral("draftsCountPill")) != nullptr; }, 20000))
        return fail("the orders' card does not count its drafts");
    QQuickItem* viewAll = nullptr;
    if (!spin([&] { return (viewAll = shownItem(QStringLiteral("draftsViewAll"))) != nullptr; }, 20000))
        return fail("the orders' card offers no view all");
    idle(window);
    clickOn(viewAll);
    if (!spin([&] { return shownItem(QStringLiteral("draftsQueueList")) != nullptr; }, 20000))
        return fail("view all opened no queue beside the page");
    idle(window);
    shotsBothThemes(window, out, QStringLiteral("autopilot-drafts-queue"));
    QQuickItem* back = shownItem(QStringLiteral("draftsQueueBack"));
    if (!back)
        return fail("the queue has no back control");
    clickOn(back);
    if (!spin([&] { return shownItem(QStringLiteral("draftsQueueList")) == nullptr; }, 20000))
        return fail("the queue's back control did not close it");
    std::printf("walkthrough: the orders' drafts card opened and closed its queue\n");
    // Configure: each cadence chosen is saved at once, as the agent row on the backend says;
    // the cycles after this one keep the agent's own 6 hours.
    const auto cadenceOnBackend = [&] {
        const nlohmann::json rows = backendRows(base);
        return rows.size() == 4 && rows[3].size() == 1 ? rows[3][0].value("cadence_minutes", -1) : -1;
    };
    const auto chooseCadence = [&](const char* hours, int minutes) {
        QQuickItem* item = nullptr;
        if (!spin([&] { return (item = shownItem(QStringLiteral("editCadence"))) != nullptr; }, 20000))
            return fail("the edit dialog shows no cadence");
        idle(window);
        clickOn(item);
        if (!spin([&] { return (item = shownItem(QStringLiteral("editCadence_") + QLatin1String(hours))) != nullptr; }, 20000))
            return fail("the cadence menu did not open");
        idle(window);
        clickOn(item);
        if (!spin([&] { return cadenceOnBackend() == minutes; }, 20000))
            return std::printf("walkthrough: cadence on the backend %d\n", cadenceOnBackend()),
                   fail("the chosen cadence was not saved");
        return true;
    };
    QQuickItem* configure = nullptr;
    if (!spin([&] { return (configure = shownItem(QStringLiteral("configureButton"))) != nullptr; }, 20000))
        return fail("the status card offers no configure");
    idle(window);
    clickOn(configure);
    if (!spin([&] { return shownItem(QStringLiteral("editTitle")) != nullptr; }, 20000))
        return fail("configure opened no edit dialog");
    if (!chooseCadence("24", 1440))
        return false;
    idle(window);
    shotsBothThemes(window, out, QStringLiteral("autopilot-edit-dialog"));
    if (!narrowShots(window, out, QStringLiteral("autopilot-edit-dialog-narrow")))
        return false;
    if (!chooseCadence("6", 360))
        return false;
    QQuickItem* closeEdit = shownItem(QStringLiteral("editClose"));
    if (!closeEdit)
        return fail("the edit dialog has no close button");
    clickOn(closeEdit);
    if (!spin([&] { return shownItem(QStringLiteral("editCadence")) == nullptr; }, 20000))
        return fail("the edit dialog did not close");
    std::printf("walkthrough: configure saved 24 hours (1440 on the row), then 6 again\n");
    if (!runNowAndStop(window, program, base, hs, out) || !otherDeviceRun(window, program, base))
        return false;
    const QSize wide = window->size();
    window->resize(560, 800);
    shotsBothThemes(window, out, QStringLiteral("autopilot-page-narrow"));
    window->resize(wide);
    return true;
}

//! One kill of the program in the middle of a cycle and the start after it: the
//! orders Anna sends first, and how far the backend's clock is moved on before the
//! restart (0: restarted at once).
struct Restart
{
    const char* name;
    QStringList orders;
    int clockSeconds;
    //! Whether the history and the page's tabs are walked while the cycle waits on the model.
    bool walksTabs = false;
    std::chrono::seconds clock() const { return std::chrono::seconds(clockSeconds); }
};

const Restart kAtOnce{"at once", {QStringLiteral("Anna Berg orders three rolls of tape for 9 EUR, delivery to Kiel"),
                                  QStringLiteral("Anna Berg orders a ladder for 80 EUR, delivery to Luebeck")},
                      0, true};
const Restart kLapsed{"after the lease lapsed",
                      {QStringLiteral("Anna Berg orders four buckets of paint for 60 EUR, delivery to Rostock"),
                       QStringLiteral("Anna Berg orders a box of screws for 7 EUR, delivery to Emden")},
                      660};

const Restart kAfterCommit{"right after a commit",
                           {QStringLiteral("Anna Berg orders a bag of sand for 5 EUR, delivery to Wismar"),
                            QStringLiteral("Anna Berg orders two hammers for 30 EUR, delivery to Husum")},
                           0};

//! Every order the walkthrough sends, in order.
QStringList allOrders()
{
    return kOrders + kAtOnce.orders + kAfterCommit.orders + kLapsed.orders;
}

//! The program's own extraction lines (its lease and scheduler lines among them), kept
//! as they are written.
QStringList& leaseLines()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void keepLeaseLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category).startsWith(QLatin1String("services.extraction")))
        leaseLines() << message;
    if (previousHandler())
        previousHandler()(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void keepLeaseLog()
{
    previousHandler() = qInstallMessageHandler(keepLeaseLines);
}

bool logged(const QString& line)
{
    for (const QString& kept : leaseLines())
        if (kept.contains(line))
            return true;
    return false;
}

//! The device the last kept claim was granted to; empty when none was granted.
QString lastClaimHolder()
{
    const QString granted = QStringLiteral("-> claimed, held by ");
    for (auto line = leaseLines().crbegin(); line != leaseLines().crend(); ++line) {
        const qsizetype at = line->indexOf(granted);
        if (at >= 0)
            return line->mid(at + granted.size()).section(QLatin1Char(','), 0, 0);
    }
    return {};
}

//! The first words of \a order, which tell the orders apart ("orders a ladder").
QString orderWords(const QString& order)
{
    return order.section(QLatin1Char(','), 0, 0).section(QStringLiteral(" for "), 0, 0);
}

//! The bodies of the record-extraction requests the model stand-in received so far.
QStringList extractionBodies(const QString& model)
{
    QStringList bodies;
    for (const QJsonValue& entry : modelRequests(model, QStringLiteral("extract_records")))
        bodies << entry.toObject().value(QStringLiteral("body")).toString();
    return bodies;
}

//! What a killed run notes for the start after it.
const char* kKilledNote = "killed-run.json";

//! The program's home and chats are back, and the program is brought to the front
//! again: its scheduler wakes and runs its check once the chats have been connected
//! 60 s.
bool backAtHome(app::Program& program)
{
    if (!spin([&] { return program.router().location().startsWith(QStringLiteral("/home")); }, 60000)
        || !spin(chatConnected, 60000))
        return fail("the program did not come back to its home and chats");
    if (extraction::ExtractionScheduler* scheduler = extractions(program).builtScheduler())
        scheduler->onLifecycle(true);
    return true;
}

//! The scheduler waits for the chats to have been connected 60 s: once its retry is armed
//! and no check runs, the program's clock is skipped past the wait.
bool skipChatsSettling(app::Program& program)
{
    extraction::ExtractionScheduler* scheduler = extractions(program).builtScheduler();
    if (!scheduler || !spin([&] { return scheduler->retryPending() && !scheduler->checking(); }, 60000))
        return fail("the scheduler is not waiting for the chats to settle");
    walkClock().skip(extraction::ExtractionScheduler::kChatsSettle);
    std::printf("walkthrough: the program's clock skipped the wait for the chats to settle\n");
    return true;
}

//! A scheduled check waits out a spread of 2 to 7 s before it claims the agent: once it
//! does, the program's clock is skipped past it. Gives up when the check ends without one.
bool skipCheckSpread(app::Program& program)
{
    using extraction::ExtractionScheduler;
    ExtractionScheduler* scheduler = extractions(program).builtScheduler();
    bool began = false;
    const bool spreading = scheduler && spin([&] {
        began = began || scheduler->checking();
        return scheduler->spreading() || (began && !scheduler->checking());
    }, 60000) && scheduler->spreading();
    if (!spreading)
        return fail("the scheduled check waited out no spread");
    walkClock().skip(ExtractionScheduler::kJitterBase
                     + std::chrono::milliseconds(ExtractionScheduler::kJitterSpreadMs));
    std::printf("walkthrough: the program's clock skipped the check's spread\n");
    return true;
}

//! Waits until the program's wall clock passed the end of every room lease on the backend.
bool roomLeasesLapsed(const QString& base)
{
    const nlohmann::json read = readByPostgrestJs(base, {{{"table", "extraction_room_leases"}, {"eq", nlohmann::json::object()}}});
    if (read.is_null())
        return fail("the room leases were not read");
    utils::Instant last{};
    for (const nlohmann::json& lease : read[0])
        if (const std::optional<utils::Instant> until = utils::parseIsoTime(textAt(lease, "lease_until")))
            last = std::max(last, *until);
    std::printf("walkthrough: %zu room leases on the backend, the last ends %s\n", read[0].size(),
                utils::isoTimeText(last).c_str());
    if (!spin([&] { return utils::nowInstant() > last; }, 300000))
        return fail("the room leases did not lapse");
    return true;
}

//! Anna's next orders reach the program; the next cycle's first model call is held and
//! the program is killed while it waits, its lease, open run and the model's requests so
//! far noted for the start after it. While it waits, the history and the page's tabs are
//! walked first when \a restart says so; the backend's clock is moved on first when it
//! says so.
bool killedRun(const Restart& restart, QQuickWindow* window, app::Program& program, const QString& base,
               const QString& hs, const QDir& out)
{
    const QString model = qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL");
    keepLeaseLog();
    if (!backAtHome(program))
        return false;
    // The collections the tabs are walked over are there before the cycle.
    if (restart.walksTabs && !seedTabsCollections(base))
        return false;
    const qsizetype before = extractionBodies(model).size();
    // Held through the walk of the tabs, the call must not time out.
    holdNextExtraction(model, {}, restart.walksTabs);
    // The orders come, and the agent is made due again from outside.
    if (!say(hs, restart.orders) || !saveFromOutside(base, programFillWiring().agent())
        || !skipChatsSettling(program) || !skipCheckSpread(program))
        return false;
    qsizetype asked = 0;
    if (!spin([&] { return (asked = extractionBodies(model).size()) > before; }, 300000))
        return fail("the next cycle did not ask the model");
    std::optional<extraction::ExtractionAgentLease> lease;
    if (!waitFor(extractions(program).repository().savedAgentLease(), &lease) || !lease || !lease->run)
        return fail("no lease naming its run is saved while the cycle runs");
    const nlohmann::json read = backendRows(base);
    if (read.is_null() || read[3].size() != 1)
        return false;
    const nlohmann::json& agent = read[3][0];
    std::printf("walkthrough: the cycle waits on the model; the saved lease names run %s, the backend's lease ends %s\n",
                qPrintable(*lease->run), textAt(agent, "lease_until").c_str());
    // The backend never shows a lease's token: the lease it holds is the one this device
    // claimed last, not ended yet.
    bool open = false;
    for (const nlohmann::json& run : read[0])
        open = open || (textAt(run, "uid") == lease->run->toStdString() && textAt(run, "status") == "running");
    const std::optional<utils::Instant> until = utils::parseIsoTime(textAt(agent, "lease_until"));
    const QString holder = lastClaimHolder();
    if (!open || holder.isEmpty() || textAt(agent, "lease_device") != holder.toStdString() || !until
        || *until <= utils::nowInstant()) {
        std::printf("walkthrough: saved token %s, claimed by %s, backend's agent %s\n", qPrintable(lease->token),
                    qPrintable(holder), agent.dump().c_str());
        for (const nlohmann::json& run : read[0])
            std::printf("walkthrough: run %s: status %s\n", textAt(run, "uid").c_str(), textAt(run, "status").c_str());
        return fail("the backend does not hold the saved lease and its running run");
    }
    if (restart.walksTabs) {
        if (!historyListsTheRuns(window, program, base, out) || !autopilotTabsRun(window, program, base, out))
            return false;
        if (extractionBodies(model).size() != asked)
            return fail("the cycle did not wait on its model call through the walk of the tabs");
        // The saves of the cards left the cycle's lease where it was.
        const nlohmann::json after = backendRows(base);
        const bool one = !after.is_null() && after[3].size() == 1;
        const std::optional<utils::Instant> kept = one ? utils::parseIsoTime(textAt(after[3][0], "lease_until")) : std::nullopt;
        if (!kept || *kept <= utils::nowInstant() || textAt(after[3][0], "lease_device") != holder.toStdString())
            return std::printf("walkthrough: now %s, claimed by %s, backend's agent %s\n",
                               utils::isoTimeText(utils::nowInstant()).c_str(), qPrintable(holder),
                               one ? after[3][0].dump().c_str() : "unread"),
                   fail("the cycle's lease did not outlast the walk of the tabs");
    }
    nlohmann::json runs = nlohmann::json::array();
    for (const nlohmann::json& run : read[0])
        runs.push_back(textAt(run, "uid"));
    QFile note(QDir::home().filePath(QString::fromLatin1(kKilledNote)));
    if (!note.open(QIODevice::WriteOnly))
        return fail("the killed run could not be noted");
    note.write(QByteArray::fromStdString(nlohmann::json{{"token", lease->token.toStdString()},
                                                        {"run", lease->run->toStdString()},
                                                        {"runs", runs},
                                                        {"asked", asked}}
                                             .dump()));
    note.close();
    if (restart.clockSeconds > 0) {
        homeserver(base, "POST", QStringLiteral("/__test/clock"),
                   {{QStringLiteral("offset_seconds"), restart.clockSeconds}});
        std::printf("walkthrough: the backend's clock moved on %d s\n", restart.clockSeconds);
    }
    std::printf("walkthrough: killed in the middle of the cycle (%s)\n", restart.name);
    std::fflush(stdout);
    ::raise(SIGKILL);
    return fail("the program outlived its SIGKILL");
}

//! Anna's chatter between the last two orders: no facts, and enough of it that the
//! cycle reads the two orders in two chunks, the second one from the last of it on.
QStringList chatter()
{
    QString line;
    while (line.size() < 9000)
        line += QStringLiteral("the tiles are still in the yard and we wait for the truck so nothing moves today ");
    return QStringList(5, line.trimmed());
}

//! Anna's next orders reach the program, her chatter between them, and the next cycle
//! reads them in two chunks. The model call of the second chunk, the one with the second
//! order, is held: by then the first chunk's commit has been answered. Its draft is on
//! the backend and the program is killed, its lease and open run noted for the start
//! after it.
bool killedAfterCommit(app::Program& program, const QString& base, const QString& hs)
{
    const QString model = qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL");
    keepLeaseLog();
    if (!backAtHome(program))
        return false;
    const nlohmann::json before = backendRows(base);
    if (before.is_null())
        return false;
    std::set<std::string> known;
    for (const nlohmann::json& run : before[0])
        known.insert(textAt(run, "uid"));
    const qsizetype asked = extractionBodies(model).size();
    const QString second = orderWords(kAfterCommit.orders[1]);
    holdNextExtraction(model, second);
    if (!say(hs, QStringList{kAfterCommit.orders[0]} + chatter() + QStringList{kAfterCommit.orders[1]})
        || !saveFromOutside(base, programFillWiring().agent()) || !skipChatsSettling(program)
        || !skipCheckSpread(program))
        return false;

    QStringList bodies;
    const auto held = [&] {
        bodies = extractionBodies(model).mid(asked);
        return std::any_of(bodies.begin(), bodies.end(), [&](const QString& body) { return body.contains(second); });
    };
    if (!spin(held, 300000))
        return fail("the next cycle did not come to the chunk with the second order");
    const QString first = orderWords(kAfterCommit.orders[0]);
    if (!bodies.constFirst().contains(first) || bodies.constFirst().contains(second))
        return fail("the cycle did not read the first order in a chunk of its own");

    std::optional<extraction::ExtractionAgentLease> lease;
    if (!waitFor(extractions(program).repository().savedAgentLease(), &lease) || !lease || !lease->run
        || known.contains(lease->run->toStdString()))
        return fail("no lease naming a new run is saved while the cycle runs");
    const std::string run = lease->run->toStdString();
    const nlohmann::json read = backendRows(base);
    if (read.is_null())
        return false;
    bool open = false;
    for (const nlohmann::json& each : read[0])
        open = open || (textAt(each, "uid") == run && textAt(each, "status") == "running");
    const auto drafted = std::count_if(read[1].begin(), read[1].end(),
                                       [&](const nlohmann::json& record) { return textAt(record, "run") == run; });
    std::printf("walkthrough: the second chunk waits on the model; run %s has %lld draft(s) on the backend\n",
                run.c_str(), static_cast<long long>(drafted));
    if (!open || drafted != 1)
        return fail("the first chunk's commit is not on the backend beside its running run");

    nlohmann::json runs = nlohmann::json::array();
    for (const nlohmann::json& each : read[0])
        runs.push_back(textAt(each, "uid"));
    QFile note(QDir::home().filePath(QString::fromLatin1(kKilledNote)));
    if (!note.open(QIODevice::WriteOnly))
        return fail("the killed run could not be noted");
    note.write(QByteArray::fromStdString(nlohmann::json{{"token", lease->token.toStdString()},
                                                        {"run", run},
                                                        {"runs", runs},
                                                        {"asked", asked + bodies.size()}}
                                             .dump()));
    note.close();
    std::printf("walkthrough: killed right after the first commit of run %s was answered\n", run.c_str());
    std::fflush(stdout);
    ::raise(SIGKILL);
    return fail("the program outlived its SIGKILL");
}

//! After the program's work settled: each of the \a sent orders drafted once and \a run's
//! drafts the \a expected ones, no two done coverages of one chat and collection
//! overlapping, no run left running and the agent lease given back.
bool settledOnce(const nlohmann::json& read, const std::string& run, qsizetype expected, qsizetype sent)
{
    std::map<std::string, int> perRun;
    std::set<std::string> records;
    for (const nlohmann::json& record : read[1]) {
        ++perRun[textAt(record, "run")];
        records.insert(textAt(record, "uid"));
    }
    std::printf("walkthrough: %zu drafts, %zu distinct, %d of run %s\n", read[1].size(), records.size(), perRun[run],
                run.c_str());
    if (read[1].size() != std::size_t(sent) || records.size() != read[1].size() || perRun[run] != expected)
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
    for (const nlohmann::json& each : read[0])
        if (textAt(each, "status") == "running")
            return fail("a run is left running");
    if (read[3].size() != 1 || !read[3][0].value("lease_until", nlohmann::json()).is_null()
        || !read[3][0].value("lease_device", nlohmann::json()).is_null())
        return fail("the lease was not given back at the end");
    return true;
}

//! The model requests made after the kill read \a orders and none of the orders read
//! before them.
bool readOnlyWhatWasLeft(const nlohmann::json& killed, const QStringList& orders)
{
    const QStringList bodies = extractionBodies(qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL"));
    const qsizetype asked = killed.value("asked", 0);
    const QStringList after = bodies.mid(asked);
    if (after.isEmpty())
        return fail("the start after the kill did not ask the model");
    const QString read = after.join(QLatin1Char('\n'));
    const auto words = orderWords;
    for (const QString& order : orders)
        if (!read.contains(words(order)))
            return std::printf("walkthrough: not read again: %s\n", qPrintable(order)), fail("an order left was not read");
    for (const QString& order : allOrders()) {
        if (orders.contains(order))
            continue;
        if (read.contains(words(order)))
            return std::printf("walkthrough: read again: %s\n", qPrintable(order)), fail("an order read before was read again");
    }
    std::printf("walkthrough: %lld model requests after the kill read only the %lld orders left\n",
                static_cast<long long>(after.size()), static_cast<long long>(orders.size()));
    return true;
}

//! The start after a kill: the program's lease lines kept, the killed run's note read
//! and the program back at its home with its chats; the note, null (said why) otherwise.
nlohmann::json restartBegins(app::Program& program)
{
    keepLeaseLog();
    QFile note(QDir::home().filePath(QString::fromLatin1(kKilledNote)));
    const nlohmann::json killed = note.open(QIODevice::ReadOnly)
                                      ? nlohmann::json::parse(note.readAll().toStdString(), nullptr, false)
                                      : nlohmann::json();
    if (!killed.is_object())
        return fail("the killed run left no note"), nullptr;
    if (!backAtHome(program))
        return nullptr;
    return killed;
}

//! The program's work after a run settled on the backend: no run running and the agent's
//! lease given back.
bool workSettled(const nlohmann::json& read)
{
    if (read.is_null() || read[3].size() != 1)
        return false;
    for (const nlohmann::json& each : read[0])
        if (textAt(each, "status") == "running")
            return false;
    return read[3][0].value("lease_until", nlohmann::json()).is_null()
           && read[3][0].value("lease_device", nlohmann::json()).is_null();
}

//! Waits until \a run is done on the backend and the program's work after it settled;
//! the backend's rows then, each run printed, or null (said why).
nlohmann::json carriedOnToItsEnd(const QString& base, const std::string& run)
{
    nlohmann::json read;
    const auto finished = [&] {
        const nlohmann::json* row = runIn(read = backendRows(base), run);
        return row && textAt(*row, "status") == "done";
    };
    if (!spin(finished, 300000))
        return fail("the open run was not carried on to its end"), nullptr;
    if (!spin([&] { return workSettled(read = backendRows(base)); }, 30000))
        std::printf("walkthrough: the work after run %s did not settle\n", run.c_str());
    if (read.is_null())
        return nullptr;
    for (const nlohmann::json& each : read[0])
        std::printf("walkthrough: run %s: status %s, finished %s\n", textAt(each, "uid").c_str(),
                    textAt(each, "status").c_str(), textAt(each, "finished_at").c_str());
    return read;
}

//! The claim after the restart was made with the token saved before the kill, named the
//! open \a run of the note \a killed, and no new run was made beside it.
bool carriedOnWithSavedToken(const nlohmann::json& read, const nlohmann::json& killed, const std::string& run)
{
    const QString uid = QString::fromStdString(run);
    if (!logged(QStringLiteral("claiming with the token this device held when it stopped (run %1)").arg(uid))
        || !logged(QStringLiteral("-> claimed, held by")) || !logged(QStringLiteral(", run %1, manual").arg(uid)))
        return fail("the claim after the restart was not made with the saved token naming the open run");
    if (read[0].size() != killed.value("runs", nlohmann::json::array()).size())
        return fail("the restart made a new run instead of carrying on the open one");
    return true;
}

//! Started again at once after the kill: the saved lease is still there, the claim is
//! made with its token and names the open run, which is carried on and finishes once.
bool restartedAtOnce(QQuickWindow*, app::Program& program, const QString& base, const QString&, const QDir&)
{
    const nlohmann::json killed = restartBegins(program);
    if (!killed.is_object())
        return false;
    const std::string run = killed.value("run", "");
    std::optional<extraction::ExtractionAgentLease> lease;
    if (!waitFor(extractions(program).repository().savedAgentLease(), &lease))
        return false;
    if (!lease || lease->token.toStdString() != killed.value("token", "") || lease->run.value_or(QString()).toStdString() != run)
        return fail("the lease saved before the kill is not there after the restart");
    std::printf("walkthrough: the restart found the saved lease of run %s\n", run.c_str());
    if (!skipChatsSettling(program) || !skipCheckSpread(program))
        return false;

    const nlohmann::json read = carriedOnToItsEnd(base, run);
    if (read.is_null() || !carriedOnWithSavedToken(read, killed, run))
        return false;
    if (!readOnlyWhatWasLeft(killed, kAtOnce.orders) || !settledOnce(read, run, kAtOnce.orders.size(), kOrders.size() + kAtOnce.orders.size()))
        return false;
    std::printf("walkthrough: the carried-on run ended once and gave its lease back\n");
    return true;
}

//! Started again after the backend's clock and its own passed the lease and the run's 600 s: the
//! stale run is closed, the saved token given back, and a new run under a new lease
//! reads on from where the coverage ends.
bool restartedLapsed(QQuickWindow*, app::Program& program, const QString& base, const QString&, const QDir&)
{
    const nlohmann::json killed = restartBegins(program);
    if (!killed.is_object())
        return false;
    const std::string run = killed.value("run", "");
    std::set<std::string> known;
    for (const nlohmann::json& each : killed.value("runs", nlohmann::json::array()))
        known.insert(each.get<std::string>());

    // The killed run's room leases lapse by the program's own wall clock, which runs as
    // far ahead as the backend's was moved.
    if (!roomLeasesLapsed(base) || !skipChatsSettling(program) || !skipCheckSpread(program))
        return false;
    nlohmann::json read;
    std::string fresh;
    const auto finished = [&] {
        read = backendRows(base);
        if (read.is_null())
            return false;
        for (const nlohmann::json& each : read[0])
            if (!known.contains(textAt(each, "uid")) && textAt(each, "status") == "done")
                return fresh = textAt(each, "uid"), true;
        return false;
    };
    if (!spin(finished, 300000))
        return fail("no new run ended after the restart");
    if (!spin([&] { return workSettled(read = backendRows(base)); }, 30000))
        std::printf("walkthrough: the work after run %s did not settle\n", fresh.c_str());
    if (read.is_null())
        return false;
    for (const nlohmann::json& each : read[0]) {
        std::printf("walkthrough: run %s: status %s, error %s\n", textAt(each, "uid").c_str(),
                    textAt(each, "status").c_str(), textAt(each, "error").c_str());
        if (textAt(each, "uid") == run && (textAt(each, "status") != "partial" || textAt(each, "error") != "interrupted"))
            return fail("the stale run was not closed as interrupted");
    }
    if (read[0].size() != known.size() + 1)
        return fail("not exactly one new run was made after the stale one");
    const QString uid = QString::fromStdString(run);
    if (!logged(QStringLiteral("giving back the lease this device held when it stopped (run %1)").arg(uid))
        || !logged(QStringLiteral("-> claimed, held by")) || logged(QStringLiteral(", run %1, manual").arg(uid)))
        return fail("the saved token was not given back before a claim of its own");
    std::printf("walkthrough: the saved token of run %s was given back; new run %s\n", run.c_str(), fresh.c_str());
    const qsizetype sent = allOrders().size();
    if (!readOnlyWhatWasLeft(killed, kLapsed.orders) || !settledOnce(read, fresh, kLapsed.orders.size(), sent))
        return false;
    for (const nlohmann::json& record : read[1])
        if (textAt(record, "run") == run)
            return fail("the stale run left a draft");
    std::printf("walkthrough: the new run read on where the coverage ended and gave its lease back\n");
    return true;
}

//! Started again at once after a kill right behind a commit: the open run is carried on
//! with the saved lease and ends once; what it reads after the kill holds the second
//! order and not the first, committed before the kill, and each order is drafted once.
bool restartedAfterCommit(QQuickWindow*, app::Program& program, const QString& base, const QString&, const QDir&)
{
    const nlohmann::json killed = restartBegins(program);
    if (!killed.is_object())
        return false;
    const std::string run = killed.value("run", "");
    if (!skipChatsSettling(program) || !skipCheckSpread(program))
        return false;
    const nlohmann::json read = carriedOnToItsEnd(base, run);
    if (read.is_null() || !carriedOnWithSavedToken(read, killed, run))
        return false;
    if (!readOnlyWhatWasLeft(killed, {kAfterCommit.orders[1]})
        || !settledOnce(read, run, kAfterCommit.orders.size(),
                        kOrders.size() + kAtOnce.orders.size() + kAfterCommit.orders.size()))
        return false;
    std::printf("walkthrough: the run killed behind its commit ended once without reading its first order again\n");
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
    // The bus outlives every run of the program; each run inherits its address.
    SessionBus bus;
    ChatWalkRun first{cycleRun, 480000};
    first.onOwnXDisplay = true;
    first.skippableClock = true;
    const auto killedAt = [](const Restart& restart) {
        ChatWalkRun killed{[&restart](QQuickWindow* window, app::Program& program, const QString& base,
                                      const QString& hs, const QDir& out) {
                               return killedRun(restart, window, program, base, hs, out);
                           },
                           420000};
        killed.endsKilled = true;
        killed.skippableClock = true;
        // The tabs' shots draw the cards' dimmed previews, which need the X display's GL.
        killed.onOwnXDisplay = restart.walksTabs;
        return killed;
    };
    ChatWalkRun afterCommit{[](QQuickWindow*, app::Program& program, const QString& base, const QString& hs,
                               const QDir&) { return killedAfterCommit(program, base, hs); },
                            420000};
    afterCommit.endsKilled = true;
    afterCommit.skippableClock = true;
    const auto restarted = [](const ChatWalkRun::Walk& walk, std::chrono::seconds wallClockAhead) {
        ChatWalkRun run{walk, 420000};
        run.skippableClock = true;
        run.wallClockAhead = wallClockAhead;
        return run;
    };
    return chatWalkthroughMain(argc, argv,
                               {first, killedAt(kAtOnce), restarted(restartedAtOnce, kAtOnce.clock()), afterCommit,
                                restarted(restartedAfterCommit, kAfterCommit.clock()), killedAt(kLapsed),
                                restarted(restartedLapsed, kLapsed.clock())},
                               [&bus](const QString&) { return bus.start(); });
}
