// Fills the assistant starts, through the real program's services against the backend,
// homeserver and model stand-ins: a new user signs in, three chats of orders arrive and
// the member's autopilot settings watch an Orders collection. Three fills of one chat
// each, begun together, get positions 0, 1 and 2 and run in that order, each starting
// only once the one before it has finished; @supabase/postgrest-js reads their runs back
// from the backend as the assistant's (trigger "agent", the conversation in
// `dorvik_room_id`, a read of chats); every model request says it is no background work;
// and the saved settings row is the same as before the fills. Then a fill offer of Orders
// is written, and after the program restarts it is read back from the key-value table.
// Usage: fills_walkthrough [out-dir]

#include "app/router/Router.h"
#include "app/startup/ExtractionWiring.h"
#include "app/startup/FillWiring.h"
#include "app/startup/Program.h"
#include "core/utils/IsoTime.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/Connection.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

const QString kCollection = QStringLiteral("fills-walk-orders");
const QString kConversation = QStringLiteral("fills-walk-conversation");
constexpr int kChats = 3;
constexpr int kMessagesPerChat = 4;

QString orderText(int chat, int order)
{
    return QStringLiteral("Chat %1 order %2: two boxes of tiles for Anna Berg").arg(chat).arg(order);
}

std::int64_t countOf(const std::string& sql, const QString& arg)
{
    auto select = programDatabase().appConnection()()->select(sql, {database::Value(arg)});
    spin([&] { return select.isReady(); });
    return select.hasError() ? -1 : select.result()[0].at(0).toInt();
}

//! The text of the first column of the first row \a sql selects, empty when none.
QString textOf(const std::string& sql, const QString& arg)
{
    auto select = programDatabase().appConnection()()->select(sql, {database::Value(arg)});
    spin([&] { return select.isReady(); });
    if (select.hasError() || select.result().empty())
        return {};
    return select.result()[0].at(0).toQString();
}

//! Queues the model stand-in's answer to the next record-extraction request: the report
//! of \a room, nothing drafted.
void reportOnly(const QString& model, const QString& room)
{
    const QJsonObject report{{QStringLiteral("outcome"), QStringLiteral("done")},
                             {QStringLiteral("summaries"),
                              QJsonArray{QJsonObject{{QStringLiteral("room"), room},
                                                     {QStringLiteral("summary"), QStringLiteral("orders")},
                                                     {QStringLiteral("digest"), QStringLiteral("o")}}}}};
    const QJsonObject call{{QStringLiteral("id"), QStringLiteral("call_report")},
                           {QStringLiteral("name"), QStringLiteral("report")},
                           {QStringLiteral("arguments"),
                            QJsonArray{QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact))}}};
    homeserver(model, "POST", QStringLiteral("/_test/scripts"),
               {{QStringLiteral("format"), QStringLiteral("openai")},
                {QStringLiteral("key"), QStringLiteral("extract_records")},
                {QStringLiteral("reply"), QJsonObject{{QStringLiteral("tool_calls"), QJsonArray{call}}}}});
}

//! The record-extraction requests the model stand-in received so far, oldest first.
QJsonArray extractionRequests(const QString& model)
{
    return modelRequests(model, QStringLiteral("extract_records"));
}

//! The value of the request's header \a name, empty when it has none.
QString headerOf(const QJsonObject& request, const QString& name)
{
    const QJsonValue headers = request.value(QStringLiteral("headers"));
    if (headers.isObject())
        return headers.toObject().value(name).toString();
    for (const QJsonValue& pair : headers.toArray())
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    return {};
}

//! The text at \a key of the row \a row, else what is there written as JSON.
std::string textAt(const nlohmann::json& row, const char* key)
{
    if (!row.contains(key))
        return {};
    return row[key].is_string() ? row[key].get<std::string>() : row[key].dump();
}

//! What \a future failed with, for the log.
template<typename T>
std::string whyFailed(const Future<T>& future)
{
    if (!future.isReady())
        return "not done";
    try {
        if (future.error())
            std::rethrow_exception(future.error());
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
    return "no failure";
}

//! Three chats of orders from Anna, each on this device: their room ids in order.
QStringList seedChats(const QString& hs)
{
    const QString me = programChat().userId().value_or(QString());
    const QString localpart = me.mid(1).section(QLatin1Char(':'), 0, 0);
    homeserver(hs, "POST", QStringLiteral("/_test/users"),
               {{QStringLiteral("username"), QStringLiteral("anna")}, {QStringLiteral("password"), QStringLiteral("anna-pw")},
                {QStringLiteral("displayname"), QStringLiteral("Anna Berg")}});
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    QStringList rooms;
    for (int chat = 1; chat <= kChats; ++chat) {
        QJsonArray events;
        for (int order = 1; order <= kMessagesPerChat; ++order)
            events.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("o%1").arg(order)},
                                      {QStringLiteral("kind"), QStringLiteral("text")},
                                      {QStringLiteral("sender"), QStringLiteral("anna")},
                                      {QStringLiteral("ts"), start + qint64(chat * 100 + order) * 1000},
                                      {QStringLiteral("body"), orderText(chat, order)}});
        const QJsonObject seeded = homeserver(hs, "POST", QStringLiteral("/_test/rooms"),
                                              {{QStringLiteral("creator"), QStringLiteral("anna")},
                                               {QStringLiteral("name"), QStringLiteral("Orders %1").arg(chat)},
                                               {QStringLiteral("members"), QJsonArray{localpart}},
                                               {QStringLiteral("events"), events}});
        const QString room = seeded.value(QStringLiteral("room_id")).toString();
        if (room.isEmpty())
            return fail("the homeserver stand-in made no room"), QStringList();
        rooms << room;
    }
    const auto synced = [&] {
        for (const QString& room : rooms)
            if (countOf("SELECT COUNT(*) FROM chat_events WHERE room_id = ? AND content_type = 'text'", room)
                < kMessagesPerChat)
                return false;
        return true;
    };
    if (!spin(synced, 180000))
        return fail("the chats of orders did not reach this device"), QStringList();
    return rooms;
}

bool fillsRun(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir&)
{
    const QString model = qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL");
    if (model.isEmpty())
        return fail("the walkthrough was not told the model stand-in's address");
    if (!newUserToChatHome(window, program, base, QStringLiteral("fiona.fill@example.com"), QStringLiteral("fiona fill"),
                           QStringLiteral("fiona_fill")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QStringList rooms = seedChats(hs);
    if (rooms.size() != kChats)
        return false;
    std::printf("walkthrough: %d chats of %d orders each reached the program\n", kChats, kMessagesPerChat);

    const std::optional<collection::Collection> seeded = seedHeldCollection(base, kCollection, QStringLiteral("Orders"), 2);
    if (!seeded)
        return false;
    const collection::Collection orders = *seeded;
    const QString organisation = programWorkspaces().currentOrganisation().uid;

    // The member's settings watch Orders (background reads off): a fill of named chats must
    // keep its starts out of them.
    const utils::Instant now = utils::nowInstant();
    extraction::ExtractionWatch::Make watch;
    watch.collection = kCollection;
    watch.startFrom = now - std::chrono::hours(24);
    watch.addedAt = now;
    const extraction::ExtractionAgent agent = programFillWiring().agent().copyWith(
        {.enabled = false, .collections = std::vector<extraction::ExtractionWatch>{extraction::ExtractionWatch(watch)}});
    if (!waitFor(programFillWiring().extraction().service().saveAgent(agent)))
        return fail("the autopilot settings were not saved");
    const nlohmann::json agentRead = {{{"table", "extraction_agents"}, {"eq", {{"uid", agent.uid().toStdString()}}}}};
    const nlohmann::json before = readByPostgrestJs(base, agentRead);
    if (before.is_null() || before[0].size() != 1)
        return fail("the saved settings row was not read back");
    std::printf("walkthrough: the settings row watching Orders is on the backend\n");

    for (const QString& room : rooms)
        reportOnly(model, room);
    auto& fills = programFillWiring().fills();
    std::vector<Future<extraction::ExtractionFillStart>> begun;
    for (const QString& room : rooms) {
        extraction::ExtractionFillRequest request{
            .agent = programFillWiring().agent(), .collections = {orders}, .conversationId = kConversation};
        request.rooms = QStringList{room};
        request.from = now - std::chrono::hours(2);
        begun.push_back(fills.begin(std::move(request)));
    }
    std::vector<extraction::ExtractionFillStart> starts(kChats);
    for (int i = 0; i < kChats; ++i)
        if (!waitFor(begun[std::size_t(i)], &starts[std::size_t(i)]))
            return std::printf("walkthrough: fill %d: %s\n", i, whyFailed(begun[std::size_t(i)]).c_str()),
                   fail("a fill was not begun");
    if (!starts[0].fill || starts[0].position != 0)
        return fail("the first fill did not start at once");
    for (int i = 1; i < kChats; ++i)
        if (!starts[std::size_t(i)].queued() || starts[std::size_t(i)].position != i)
            return std::printf("walkthrough: fill %d at position %d\n", i, starts[std::size_t(i)].position),
                   fail("the later fills did not wait at positions 1 and 2");
    std::printf("walkthrough: the fills got positions 0, 1 and 2\n");
    std::vector<extraction::ExtractionFillPtr> ran{starts[0].fill};
    for (int i = 1; i < kChats; ++i) {
        extraction::ExtractionFillStart later;
        if (!spin([&] { return starts[std::size_t(i)].queuedStart->isReady(); }, 120000)
            || !waitFor(*starts[std::size_t(i)].queuedStart, &later) || !later.fill)
            return fail("a waiting fill did not start");
        if (!ran.back()->finished())
            return fail("a waiting fill started before the one before it had finished");
        ran.push_back(later.fill);
    }
    if (!spin([&] { return ran.back()->finished() && !fills.isBusy(); }, 120000))
        return fail("the last fill did not finish");

    const QJsonArray asked = extractionRequests(model);
    if (asked.size() != kChats)
        return std::printf("walkthrough: %lld extraction requests\n", static_cast<long long>(asked.size())),
               fail("the model was not asked once per chat");
    for (int i = 0; i < kChats; ++i) {
        const QJsonObject request = asked[i].toObject();
        const QString body = request.value(QStringLiteral("body")).toString();
        for (int chat = 1; chat <= kChats; ++chat)
            if (body.contains(orderText(chat, 1)) != (chat == i + 1))
                return std::printf("walkthrough: request %d and chat %d\n", i, chat),
                       fail("the chats were not read one at a time in the order asked");
        if (headerOf(request, QStringLiteral("x-autopilot")) != QLatin1String("false"))
            return fail("a fill's model request did not say it is no background work");
    }
    std::printf("walkthrough: the model read the chats in turn, each request with x-autopilot false\n");

    if (!waitFor(programFillWiring().extraction().service().sync()))
        return fail("the extraction data did not sync");
    nlohmann::json reads = nlohmann::json::array();
    for (const extraction::ExtractionFillPtr& fill : ran)
        reads.push_back({{"table", "extraction_runs"}, {"eq", {{"uid", fill->run()->uid().toStdString()}}}});
    reads.push_back(agentRead[0]);
    const nlohmann::json read = readByPostgrestJs(base, reads);
    if (read.is_null())
        return false;
    for (int i = 0; i < kChats; ++i) {
        const nlohmann::json& rows = read[std::size_t(i)];
        if (rows.size() != 1)
            return fail("a fill's run is not on the backend");
        const nlohmann::json& run = rows[0];
        const std::string kind = run.contains("scope") && run["scope"].is_object() ? textAt(run["scope"], "kind") : "";
        std::printf("walkthrough: run %d: trigger %s, assistant room %s, scope %s, status %s\n", i,
                    textAt(run, "trigger_source").c_str(), textAt(run, "dorvik_room_id").c_str(), kind.c_str(),
                    textAt(run, "status").c_str());
        if (textAt(run, "trigger_source") != "agent" || textAt(run, "dorvik_room_id") != kConversation.toStdString()
            || kind != "read" || textAt(run, "status") != "done")
            return fail("a fill's run is not the assistant's finished read of chats");
    }
    const nlohmann::json& after = read[std::size_t(kChats)];
    if (after != before[0])
        return std::printf("walkthrough: before %s\nwalkthrough: after %s\n", before[0].dump().c_str(), after.dump().c_str()),
               fail("the fills of named chats changed the saved settings row");
    std::printf("walkthrough: postgrest-js read the three runs as the assistant's; the settings row is unchanged\n");

    // An offer of Orders, written to this device's store for the next run to find.
    const std::shared_ptr<extraction::ExtractionFillOffer> offer = programFillWiring().fillOffer();
    if (!waitFor(offer->load()) || !waitFor(offer->addNew({kCollection})))
        return fail("the fill offer was not written");
    if (!spin([&] { return countOf("SELECT COUNT(*) FROM collection_datas WHERE key = ?",
                                   QStringLiteral("fill_offer:") + organisation) == 1; }))
        return fail("the fill offer is not in the key-value table");
    std::printf("walkthrough: the fill offer of Orders is stored\n");
    return true;
}

bool restartRun(QQuickWindow*, app::Program& program, const QString&, const QString&, const QDir&)
{
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 60000))
        return fail("the restart did not lead to the chat home");
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    if (organisation.isEmpty())
        return fail("no workspace after the restart");
    const QString stored = textOf("SELECT value FROM collection_datas WHERE key = ?", QStringLiteral("fill_offer:") + organisation);
    std::printf("walkthrough: the key-value table holds %s\n", qPrintable(stored));
    const QJsonObject row = QJsonDocument::fromJson(stored.toUtf8()).object();
    if (row.value(QStringLiteral("fresh")).toArray() != QJsonArray{kCollection})
        return fail("the stored offer is not the offer of Orders");
    Future<extraction::ExtractionFillOffered> loading = programFillWiring().fillOffer()->load();
    extraction::ExtractionFillOffered offered;
    if (!waitFor(std::move(loading), &offered))
        return fail("the offer was not loaded after the restart");
    if (offered.fresh != QStringList{kCollection} || programFillWiring().fillOffer()->offered().value() != offered)
        return fail("the loaded offer is not the one written before the restart");
    std::printf("walkthrough: the offer of Orders came back after the restart\n");
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{fillsRun, 480000}, {restartRun, 240000}});
}
