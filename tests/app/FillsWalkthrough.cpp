// Fills the assistant starts, through the real program's services against the backend,
// homeserver and model stand-ins: a new user signs in, three chats of orders arrive and
// the member's autopilot settings watch an Orders collection. Three fills of one chat
// each, begun together, get positions 0, 1 and 2 and run in that order, each starting
// only once the one before it has finished; @supabase/postgrest-js reads their runs back
// from the backend as the assistant's (trigger "agent", the conversation in
// `dorvik_room_id`, a read of chats); every model request says it is no background work;
// and the saved settings row is the same as before the fills. Then, in the assistant, a
// refill of Price over 40 drafts of Anna's chat, with a read of her new orders asked for
// meanwhile: the read waits, each ends with one reporting turn whose note gives its counts
// and whose answer shows, and postgrest-js reads both runs back. Then people named in chats
// while the preferred country is GB: a new person drafted with a national number reaches
// the backend and this device with +44 and shows on the order's chip, her e-mail given
// later is added once, and a workspace contact renames the open chat of a number the phone
// has not saved. Last, a fill offer of
// Orders is written, and after the program restarts it is read back from the key-value table.
// Usage: fills_walkthrough [out-dir]

#include "app/router/Router.h"
#include "app/startup/ExtractionWiring.h"
#include "app/startup/FillWiring.h"
#include "app/startup/Program.h"
#include "core/utils/IsoTime.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/SchemaField.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/Connection.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/FillsContactsWalk.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"
#include "testing/maplinks/MapLinkServer.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

// This uid ties the two runs together: fillsRun seeds Orders under it, watches it and stores it in
// the fill offer, and restartRun expects the stored offer to hold exactly this uid. It must stay
// the same across the restart.
const QString kCollection = QStringLiteral("fills-walk-orders");
// A conversation id made up here and given to the three direct fills, so their runs on the backend
// can be told by it. The refill and the read in refillRun carry the assistant's own conversation
// id instead.
const QString kConversation = QStringLiteral("fills-walk-conversation");
constexpr int kChats = 3;
// Must be at least kLinkOrder, or no message would carry the short link. It must also stay below
// 100, because seedChats spaces the chats 100 seconds apart and their messages one second apart.
constexpr int kMessagesPerChat = 4;
const QString kAnnaCollection = QStringLiteral("fills-walk-anna");
// annaShop picks the event ids at indices 0, 19 and 39, so a smaller number here needs those
// indices changed as well.
constexpr int kAnnaDrafts = 40;

// One order of the first chat names its pick-up place by a short map link, which the
// map-link stand-in's chain leads to a place page of.
constexpr int kLinkOrder = 2;
// The path of this link, /r302, is also the key fillsRun asks mapLinkRequests for; change the two
// together.
const QString kShortLink = QStringLiteral("https://maps.app.goo.gl/r302");
// Compared as literal text with the request bodies, so attribute order, spacing and the digits of
// the coordinates all count.
const QString kLinkTag = QStringLiteral("<location lat=\"48.85837\" lng=\"2.294481\" source=\"link\"/>");

//! Starts the map-link stand-in in the walkthrough's own process, before the runs, and
//! points the program's map hosts and trust at it through the environment the runs inherit.
bool prepareMapLinks(const QString& home)
{
    // Static, because the runs talk to the server long after this function has returned; a plain
    // local would be destroyed at the return.
    static maplinks_standin::MapLinkServer server{maplinks_standin::MapLinkOptions{}};
    try {
        // A start that throws becomes a failed preparation with the exception's own message, so no
        // exception leaves this function from here.
        server.start();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    // Builds a comma-separated list of name=address pairs, where each name gets the same address.
    // Names a and b with address X give "a=X,b=X". mapLinkRequests takes this format apart again,
    // so both must agree on the separators.
    QStringList aliases;
    for (const std::string& name : maplinks_standin::MapLinkOptions{}.names)
        aliases << QString::fromStdString(name) + u'=' + QString::fromStdString(server.address());
    // Opening a file for writing does not create its directory, so the home directory has to exist
    // before the authority is written into it.
    QDir().mkpath(home);
    const QString caPath = home + QStringLiteral("/map-links-ca.pem");
    // The file is closed, and its buffer written out, when this object goes out of scope at the
    // return. Code that reads the authority has to run after that.
    QFile ca(caPath);
    if (!ca.open(QIODevice::WriteOnly) || ca.write(QByteArray::fromStdString(server.caPem())) <= 0)
        return fail("could not write the map-link authority");
    qputenv("PELLUM_MAP_HOST_ALIASES", aliases.join(u',').toUtf8());
    qputenv("PELLUM_MAP_CA_FILE", caPath.toUtf8());
    return true;
}

//! The requests the map-link stand-in answered so far, by path, read from its test endpoint;
//! -1 when it cannot be read.
int mapLinkRequests(const QString& path = {})
{
    // The first pair is enough, since prepareMapLinks gives each name the same address: "a=X,b=X"
    // is cut to "a=X" and then to "X". Without the variable the address is empty and the answer is
    // -1.
    const QString address = qEnvironmentVariable("PELLUM_MAP_HOST_ALIASES").section(u',', 0, 0).section(u'=', 1);
    QFile caFile(qEnvironmentVariable("PELLUM_MAP_CA_FILE"));
    if (address.isEmpty() || !caFile.open(QIODevice::ReadOnly))
        return -1;
    QNetworkRequest request(QUrl(QStringLiteral("https://") + address + QStringLiteral("/_test/requests")));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromData(caFile.readAll(), QSsl::Pem));
    request.setSslConfiguration(tls);
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(request);
    // The reply arrives through the event loop, so the wait has to keep that loop turning. Whether
    // it ended by an answer or by the time limit is settled below by isFinished().
    spin([&] { return reply->isFinished(); }, 10000);
    // Parsing comes before the error check without harm: a body that is not a JSON object gives an
    // empty object, and the result is dropped when ok is false.
    const QJsonObject counts = QJsonDocument::fromJson(reply->readAll()).object();
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    if (!ok)
        return -1;
    // An empty path adds up the counts of every path; otherwise the one matching key counts. A
    // path nobody asked for gives 0, which differs from the -1 of an unreadable endpoint.
    int total = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (path.isEmpty() || it.key() == path)
            total += it.value().toInt();
    return total;
}

//! How many of \a requests carry the place of the short link's chain.
int requestsWithLinkTag(const QJsonArray& requests)
{
    // A request body is JSON text, and inside a JSON string the tag's quotes are written as \".
    // Both spellings are looked for, and a body that holds either one counts once, however often
    // the tag appears in it.
    QString escaped = kLinkTag;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    int found = 0;
    for (const QJsonValue& request : requests) {
        const QString body = request.toObject().value(QStringLiteral("body")).toString();
        if (body.contains(kLinkTag) || body.contains(escaped))
            ++found;
    }
    return found;
}

// Serves both to write the messages and to recognise them in the model's requests. The colon after
// the order number keeps matches exact: "Chat 1 order 1:" is not found in a text about order 10 or
// 11.
QString orderText(int chat, int order)
{
    return QStringLiteral("Chat %1 order %2: two boxes of tiles for Anna Berg").arg(chat).arg(order);
}

//! The text of the first column of the first row \a sql selects, empty when none.
QString textOf(const std::string& sql, const QString& arg)
{
    // The select runs asynchronously, so its result is read only after the wait. A failed select
    // and one without rows both give an empty text, and callers cannot tell them apart.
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
    // The room in the summary ties this answer to one chat. fillsRun queues one such answer per
    // chat, so the queue has to be in the order in which the chats will be read.
    const QJsonObject report{{QStringLiteral("outcome"), QStringLiteral("done")},
                             {QStringLiteral("summaries"),
                              QJsonArray{QJsonObject{{QStringLiteral("room"), room},
                                                     {QStringLiteral("summary"), QStringLiteral("orders")},
                                                     {QStringLiteral("digest"), QStringLiteral("o")}}}}};
    scriptExtraction(model, QStringLiteral("report"), report);
}

//! The record-extraction requests the model stand-in received so far, oldest first.
QJsonArray extractionRequests(const QString& model)
{
    return modelRequests(model, QStringLiteral("extract_records"));
}

//! The value of the request's header \a name, empty when it has none.
QString headerOf(const QJsonObject& request, const QString& name)
{
    // Headers are accepted in two shapes. In an object the name must match exactly, case included;
    // in a list of [name, value] pairs the case is ignored and the first match wins.
    const QJsonValue headers = request.value(QStringLiteral("headers"));
    if (headers.isObject())
        return headers.toObject().value(name).toString();
    // A request without headers gives an empty array here, so the loop does nothing and the result
    // is empty.
    for (const QJsonValue& pair : headers.toArray())
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    return {};
}

//! The text at \a key of the row \a row, else what is there written as JSON.
std::string textAt(const nlohmann::json& row, const char* key)
{
    // A missing key gives an empty text, but a key holding null gives the text "null". Either way
    // a comparison with an expected value fails, and the log shows which of the two it was.
    if (!row.contains(key))
        return {};
    return row[key].is_string() ? row[key].get<std::string>() : row[key].dump();
}

//! What \a future failed with, for the log.
template<typename T>
std::string whyFailed(const Future<T>& future)
{
    // The error is asked for only once the future is done; until then the answer is "not done".
    if (!future.isReady())
        return "not done";
    // The failure is kept as an exception pointer, whose message can be reached only by throwing
    // it again and catching it here.
    try {
        if (future.error())
            std::rethrow_exception(future.error());
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Reached when what was thrown does not derive from std::exception and so has no message
        // to give.
        return "an unknown exception";
    }
    return "no failure";
}

//! Three chats of orders from Anna, each on this device: their room ids in order.
QStringList seedChats(const QString& hs)
{
    // A Matrix user id has the form @name:server. Dropping the first character and cutting at the
    // colon leaves the name, so "@fiona:example" gives "fiona", which is what the room's member
    // list takes.
    const QString me = programChat().userId().value_or(QString());
    const QString localpart = me.mid(1).section(QLatin1Char(':'), 0, 0);
    // Anna is registered before the loop, because the rooms name her as their creator and as the
    // sender of their messages.
    homeserver(hs, "POST", QStringLiteral("/_test/users"),
               {{QStringLiteral("username"), QStringLiteral("anna")}, {QStringLiteral("password"), QStringLiteral("anna-pw")},
                {QStringLiteral("displayname"), QStringLiteral("Anna Berg")}});
    // The messages begin an hour back and lie chat * 100 + order seconds after that. Chat 1 order
    // 1 is at 101 seconds and chat 3 order 4 at 304, so they are about 55 to 58 minutes old, well
    // within the two hours the fills in fillsRun reach back.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    QStringList rooms;
    for (int chat = 1; chat <= kChats; ++chat) {
        QJsonArray events;
        // The event ids start again at o1 in each room. The link is appended after the usual text
        // of chat 1's second order, so a search for orderText still finds that message.
        for (int order = 1; order <= kMessagesPerChat; ++order)
            events.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("o%1").arg(order)},
                                      {QStringLiteral("kind"), QStringLiteral("text")},
                                      {QStringLiteral("sender"), QStringLiteral("anna")},
                                      {QStringLiteral("ts"), start + qint64(chat * 100 + order) * 1000},
                                      {QStringLiteral("body"), chat == 1 && order == kLinkOrder
                                                                   ? orderText(chat, order) + QStringLiteral(", pick-up at ") + kShortLink
                                                                   : orderText(chat, order)}});
        const QJsonObject seeded = homeserver(hs, "POST", QStringLiteral("/_test/rooms"),
                                              {{QStringLiteral("creator"), QStringLiteral("anna")},
                                               {QStringLiteral("name"), QStringLiteral("Orders %1").arg(chat)},
                                               {QStringLiteral("members"), QJsonArray{localpart}},
                                               {QStringLiteral("events"), events}});
        const QString room = seeded.value(QStringLiteral("room_id")).toString();
        // fail() runs first and its result is dropped by the comma; the empty list is what gets
        // returned. The caller compares the list's size with kChats, so an empty one stops the
        // run. The same form is used throughout with other return types.
        if (room.isEmpty())
            return fail("the homeserver stand-in made no room"), QStringList();
        rooms << room;
    }
    // True once each room holds its full number of text messages on this device. A failed count is
    // -1, which is below kMessagesPerChat, so it just leads to another round of waiting.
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

//! Anna's shop: a chat of 40 orders that 40 drafts of "Anna orders" were made from, before
//! a Price field was added; and a second chat of three orders nothing has read yet. The
//! drafts' collection, or none when something did not arrive.
struct AnnaShop
{
    // A copy of the collection taken after the Price field had shown up, so its field list
    // includes Price.
    collection::Collection orders;
    // The room id goes into the scripted read_chats call, which limits that read to this one chat.
    QString newOrdersRoom;
};

//! A room of Anna's with \a count messages of orders named \a name, synced to this device:
//! its id and the event ids of its messages, in order; empty when it did not arrive.
std::pair<QString, QJsonArray> annaRoom(const QString& hs, const QString& name, int count)
{
    const QString me = programChat().userId().value_or(QString());
    // Half an hour back, with one second between messages, so even 40 messages span less than a
    // minute and keep their order by time.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 1'800'000;
    QJsonArray events;
    // The price grows with the order number, so no two messages of a room name the same one: order
    // 1 reads 11.50 EUR and order 40 reads 50.50 EUR.
    for (int order = 1; order <= count; ++order)
        events.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("a%1").arg(order)},
                                  {QStringLiteral("kind"), QStringLiteral("text")},
                                  {QStringLiteral("sender"), QStringLiteral("anna")},
                                  {QStringLiteral("ts"), start + qint64(order) * 1000},
                                  {QStringLiteral("body"), QStringLiteral("%1, order %2: a box of tiles at %3.50 EUR")
                                                               .arg(name).arg(order).arg(order + 10)}});
    const QJsonObject seeded = homeserver(hs, "POST", QStringLiteral("/_test/rooms"),
                                          {{QStringLiteral("creator"), QStringLiteral("anna")},
                                           {QStringLiteral("name"), name},
                                           {QStringLiteral("members"), QJsonArray{me.mid(1).section(QLatin1Char(':'), 0, 0)}},
                                           {QStringLiteral("events"), events}});
    const QString room = seeded.value(QStringLiteral("room_id")).toString();
    QJsonArray ids;
    for (int order = 1; order <= count; ++order)
        ids.append(seeded.value(QStringLiteral("events")).toObject().value(QStringLiteral("a%1").arg(order)));
    // With no room id the wait is skipped and the failure reported at once; otherwise the messages
    // get up to 120 seconds to arrive.
    if (room.isEmpty()
        || !spin([&] { return countOf("SELECT COUNT(*) FROM chat_events WHERE room_id = ? AND content_type = 'text'", room)
                              >= count; }, 120000))
        return fail("a chat of Anna's orders did not reach this device"), std::pair<QString, QJsonArray>();
    return {room, ids};
}

// The steps build on one another: the chat comes first because the drafts refer to its messages,
// the drafts must be on this device before Price is added, and the second chat comes last. Each
// failing step has logged its reason by the time nullopt is returned.
std::optional<AnnaShop> annaShop(const QString& base, const QString& hs)
{
    const auto [room, ids] = annaRoom(hs, QStringLiteral("Anna's orders"), kAnnaDrafts);
    if (room.isEmpty())
        return std::nullopt;
    const std::optional<QString> me = programSignedInUser();
    // Records and drafts are both 40, so every record of the collection is a draft. The event ids
    // handed over at indices 0, 19 and 39 belong to orders 1, 20 and 40 of the chat.
    const QJsonObject seeded = homeserver(base, "POST", QStringLiteral("/__test/seed_collection"),
                                          {{QStringLiteral("organisation"), programWorkspaces().currentOrganisation().uid},
                                           {QStringLiteral("user"), me.value_or(QString())},
                                           {QStringLiteral("uid"), kAnnaCollection},
                                           {QStringLiteral("name"), QStringLiteral("Anna orders")},
                                           {QStringLiteral("records"), kAnnaDrafts},
                                           {QStringLiteral("drafts"), kAnnaDrafts},
                                           {QStringLiteral("files"), false},
                                           {QStringLiteral("room"), room},
                                           {QStringLiteral("draft_chats"), QJsonArray{ids[0], ids[19], ids[39]}}});
    // The answer names the collection that was made. A request that failed gives no such name, so
    // this one comparison covers both cases.
    if (seeded.value(QStringLiteral("collection")).toString() != kAnnaCollection)
        return fail("the backend stand-in did not seed Anna's drafts"), std::nullopt;
    auto& collections = programCollections();
    // Each round syncs again and then reads the member's own unreviewed records. The operands must
    // stay in this order: the set is filled by the second wait, and its size means nothing before
    // that.
    const auto drafts = [&] {
        QSet<QString> uids;
        return waitFor(collections.sync()) && waitFor(collections.ownUnreviewedUids(kAnnaCollection), &uids)
               && uids.size() == kAnnaDrafts;
    };
    // The list of collections is refreshed once, before the rounds that sync the records and count
    // the drafts.
    if (!waitFor(collections.refreshCollections()) || !spin(drafts, 60000))
        return fail("Anna's 40 drafts did not reach this device"), std::nullopt;

    // Price comes after the drafts: none of them holds one.
    std::optional<collection::Collection> held;
    // Takes a copy out of the held list. It is from before Price exists and serves to work out the
    // new field's index.
    for (const collection::Collection& c : collections.types())
        if (c.uid() == kAnnaCollection)
            held = c;
    if (!held)
        return fail("Anna's collection is not held"), std::nullopt;
    collection::FieldKeyCache keys;
    // The index is the present number of fields, which puts Price behind them: with fields at 0 to
    // n - 1 it gets n. The uid is derived from the collection's and so is the same on every run.
    const collection::Json price = {{"uid", (kAnnaCollection + QStringLiteral("-price-added")).toStdString()},
                                    {"collection", kAnnaCollection.toStdString()},
                                    {"index", held->fields().size()},
                                    {"name", "Price"},
                                    {"type", "price"},
                                    {"config", {{"hasUnit", false}}},
                                    {"created_at", utils::isoTimeText(utils::nowInstant())}};
    if (!waitFor(collections.createSchemaField(collection::SchemaField::fromJson(price, keys))))
        return fail("the Price field was not added to Anna's orders"), std::nullopt;
    // Searches the live list on each call instead of the copy in held, which was taken before the
    // field was added and would never show it.
    const auto priced = [&]() -> std::optional<collection::Collection> {
        for (const collection::Collection& c : collections.types())
            if (c.uid() == kAnnaCollection)
                for (const collection::SchemaFieldPtr& field : c.fields())
                    if (field->name() == QLatin1String("Price"))
                        return c;
        return std::nullopt;
    };
    // The field having been created does not by itself mean that the held collection shows it, so
    // this waits for the list to change too.
    if (!spin([&] { return priced().has_value(); }, 30000))
        return fail("Anna's orders shows no Price field"), std::nullopt;
    // Only the room id is kept, since no drafts refer to these messages. annaRoom has already
    // logged the reason when it is empty.
    const QString newOrders = annaRoom(hs, QStringLiteral("Anna's new orders"), 3).first;
    if (newOrders.isEmpty())
        return std::nullopt;
    // Looks the collection up again, so what is returned is as it stands after the wait for the
    // second chat.
    return AnnaShop{*priced(), newOrders};
}

//! Presses the visible control \a name of the window.
bool pressShown(QQuickWindow* window, const QString& name)
{
    // The item is assigned inside the wait's condition, so the pointer that satisfied the
    // condition is the one pressed below, without a second search.
    QQuickItem* item = nullptr;
    if (!spin([&] { return (item = find(window, name)) != nullptr && item->isVisible(); }))
        return fail(qPrintable(QStringLiteral("no %1 to press").arg(name)));
    // Calls the control's press method by its name. The result says whether such a method was
    // found and called, not what the press led to; callers have to wait for the effect themselves.
    return QMetaObject::invokeMethod(item, "press");
}

//! The texts of the assistant's answers in the transcript, in order.
QStringList answersShown(QQuickWindow* window)
{
    QStringList texts;
    // A std::function instead of auto, because the lambda calls itself. It goes through the items
    // depth first in the order of their children, which is where the order of the answers comes
    // from.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        // isVisible() also takes the parents into account, so an answer inside a hidden part of
        // the page is left out.
        if (item->objectName() == QLatin1String("assistantReply") && item->isVisible())
            texts << item->property("text").toString();
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(window->contentItem());
    return texts;
}

//! The assistant's requests whose body holds \a text.
QStringList assistantRequestsHolding(const QJsonArray& requests, const QString& text)
{
    // Gives back the bodies and not just their number, because refillRun goes on to read and print
    // the first match.
    QStringList bodies;
    for (const QJsonValue& request : requests) {
        const QString body = request.toObject().value(QStringLiteral("body")).toString();
        if (body.contains(text))
            bodies << body;
    }
    return bodies;
}

//! In the assistant: "fill Price in Anna orders" starts a refill of the 40 drafts; a read of
//! Anna's new orders asked for meanwhile waits behind it. Each ends with one reporting turn
//! whose note gives its counts and whose answer shows in the transcript, and postgrest-js
//! reads both runs back as the conversation's.
bool refillRun(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    const QString model = qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL");
    // Reads need a connected chat network: a small phone is linked.
    if (!linkSimulatedPhone(hs, {{QStringLiteral("contacts"), 4}, {QStringLiteral("chats"), 2},
                                 {QStringLiteral("seed"), 5}, {QStringLiteral("messages"), 1}}))
        return false;
    const std::optional<AnnaShop> shop = annaShop(base, hs);
    if (!shop)
        return false;
    std::printf("walkthrough: Anna orders holds %d drafts from her chat and a Price field none of them has\n", kAnnaDrafts);
    auto& fills = programFillWiring().fills();
    // The page has to be open before its controls are searched for, so the navigation comes before
    // the wait for the input.
    program.router().go(QStringLiteral("/home/ai"));
    QQuickItem* input = nullptr;
    if (!spin([&] { return (input = find(window, QStringLiteral("assistantInput"))) && input->isVisible(); }, 30000))
        return fail("the assistant's page shows no input");
    // The text is set directly on the input rather than typed. pressShown then waits for the send
    // button to be visible, and the result tells whether the press was made, not whether an answer
    // came.
    const auto send = [&](const QString& text) {
        input->setProperty("text", text);
        return pressShown(window, QStringLiteral("assistantSend"));
    };
    // The visible send button is taken as the sign that no turn is going on. Messages and scripted
    // answers sent after this cannot get mixed up with the turn before.
    const auto idleAgain = [&] {
        QQuickItem* sendButton = find(window, QStringLiteral("assistantSend"));
        return sendButton && sendButton->isVisible();
    };
    // Read anew on each call, since the current fill changes as the queue moves on. It may be null
    // when nothing runs, so the users of this lambda test it first.
    const auto current = [&] { return fills.current().value(); };
    if (!send(QStringLiteral("fill Price in Anna orders")))
        return false;
    const auto refilling = [&] { return current() && current()->kind() == extraction::ExtractionFillKind::refill; };
    // A new user is asked once whether chat content may go to the AI provider.
    const auto consentAsked = [&] {
        QQuickItem* consent = find(window, QStringLiteral("assistantConsent"));
        return consent && consent->isVisible();
    };
    // Waits for whichever comes first, the question or the refill, as the question may not appear.
    // Consent is looked at again before pressing, so a refill that began without it is left alone.
    // If neither came, the wait below ends in the failure with its log.
    if (spin([&] { return consentAsked() || refilling(); }, 60000) && consentAsked()
        && !pressShown(window, QStringLiteral("assistantConsentConfirm")))
        return false;
    if (!spin(refilling, 60000)) {
        // For the log, the body is cut where the tool list begins and its last 1500 characters are
        // kept, which is where the latest messages stand.
        const QJsonArray asked = modelRequests(model, QStringLiteral("ask_ai"));
        std::printf("walkthrough: answers [%s]\nwalkthrough: the last request ends [%s]\n",
                    qPrintable(answersShown(window).join(QStringLiteral(" | "))),
                    asked.isEmpty() ? "" : qPrintable(asked.last().toObject().value(QStringLiteral("body")).toString().section(QStringLiteral("\"tools\""), 0, 0).right(1500)));
        return fail("fill_records did not start a refill");
    }
    // Kept for the rest of the run, because current() moves on to the read later. Comparing with
    // this pointer is how the read is told from the refill.
    const extraction::ExtractionFillPtr refill = current();
    if (refill->records() != kAnnaDrafts)
        return std::printf("walkthrough: the refill covers %d records\n", refill->records()),
               fail("the refill does not cover the 40 drafts");

    // A read asked for while the refill runs, once the turn that started it has ended.
    if (!spin(idleAgain, 60000))
        return fail("the turn that started the refill did not end");
    // Queued only now, after the refill's turn has ended and before the read is asked for, so that
    // no request of the earlier turn takes this answer. It makes the model call read_chats with
    // the new orders' room alone.
    homeserver(model, "POST", QStringLiteral("/_test/scripts"),
               {{QStringLiteral("format"), QStringLiteral("openai")},
                {QStringLiteral("key"), QStringLiteral("ask_ai")},
                {QStringLiteral("reply"),
                 QJsonObject{{QStringLiteral("tool_calls"),
                              QJsonArray{QJsonObject{
                                  {QStringLiteral("id"), QStringLiteral("call_read_new")},
                                  {QStringLiteral("name"), QStringLiteral("read_chats")},
                                  {QStringLiteral("arguments"),
                                   QJsonArray{QStringLiteral(R"({"collections":["Anna orders"],"room_ids":["%1"],"how_far_back":100})")
                                                  .arg(shop->newOrdersRoom)}}}}}}}});
    // The second answer, for the request that follows the tool call. Its words "once the Price
    // fill is through" are what the wait below looks for in the transcript, so the two texts must
    // be changed together.
    homeserver(model, "POST", QStringLiteral("/_test/scripts"),
               {{QStringLiteral("format"), QStringLiteral("openai")},
                {QStringLiteral("key"), QStringLiteral("ask_ai")},
                {QStringLiteral("reply"),
                 QJsonObject{{QStringLiteral("text"), QJsonArray{QStringLiteral("Your new orders are read once the Price fill is through.")}}}}});
    if (!send(QStringLiteral("read Anna's new orders into Anna orders")))
        return fail("the read could not be asked for");
    // Both conditions are needed: the answer can already show while its turn is still going on,
    // and the next steps count on that turn being over.
    if (!spin([&] { return answersShown(window).join(QLatin1Char(' ')).contains(QLatin1String("once the Price fill is through"))
                           && idleAgain(); }, 60000))
        return fail("the read asked for during the refill was not answered");
    // Not const, since the wait for the two reports further down adds more requests to the same
    // list.
    QJsonArray requests = modelRequests(model, QStringLiteral("ask_ai"));
    // This sentence comes from the program, not from the scripted answers. Finding it in a request
    // shows that the model was told the read is queued, and not merely that the scripted reply was
    // displayed.
    if (assistantRequestsHolding(requests, QStringLiteral("This one waits behind it and starts by itself")).isEmpty()) {
        const QString last = requests.isEmpty() ? QString() : requests.last().toObject().value(QStringLiteral("body")).toString();
        // The log says whether the refill had already finished, as a read asked for too late would
        // have nothing to wait behind.
        std::printf("walkthrough: the refill %s; the read's answer [%s]\n", refill->finished() ? "had finished" : "still ran",
                    qPrintable(last.section(QStringLiteral("\"tools\""), 0, 0).right(700)));
        return fail("the read was not told that it waits behind the refill");
    }
    std::printf("walkthrough: the read waits behind the refill of %d records\n", kAnnaDrafts);
    idle(window);
    shotsBothThemes(window, out, QStringLiteral("fills-2-refill-and-read-waiting"));

    // Both end, each told in one turn of its own that the demo model answers.
    const auto read = [&]() -> extraction::ExtractionFillPtr {
        // Gives the current fill only when it is neither the refill nor any other fill of that
        // kind, and null otherwise, so it can serve as the condition of the wait.
        const extraction::ExtractionFillPtr fill = current();
        return fill && fill != refill && fill->kind() != extraction::ExtractionFillKind::refill ? fill : nullptr;
    };
    extraction::ExtractionFillPtr reading;
    if (!spin([&] { return (reading = read()) != nullptr; }, 240000))
        return fail("the read that waited never started");
    // Tested right after the read was first seen as current, so an overlap of the two would show
    // up here.
    if (!refill->finished())
        return fail("the read started before the refill had finished");
    // Besides the read itself, the queue has to be idle, which rules out a further fill still
    // running or waiting.
    if (!spin([&] { return reading->finished() && !fills.isBusy(); }, 240000))
        return fail("the read did not finish");
    // These are the openings of the two notes. They serve twice: to find the requests that carry
    // the notes, and, behind "Noted: ", to find the answers to them in the transcript.
    const QString refillNote = QStringLiteral("Filling Price on existing Anna orders records");
    const QString readNote = QStringLiteral("Going through the chats for Anna orders");
    QStringList told;
    // Both answers must show and the turn must be over. The order in which the two appear does not
    // matter.
    const auto answered = [&] {
        const QString shown = answersShown(window).join(QLatin1Char('\n'));
        return shown.contains(QStringLiteral("Noted: ") + refillNote) && shown.contains(QStringLiteral("Noted: ") + readNote)
               && idleAgain();
    };
    // Each round collects the requests before it tests the transcript, so those behind the answers
    // are in the list when the wait ends. Requests collected twice do no harm, as just the first
    // match of each note is used.
    if (!spin([&] {
            for (const QJsonValue& request : modelRequests(model, QStringLiteral("ask_ai")))
                requests.append(request);
            return answered();
        }, 120000))
        return std::printf("walkthrough: answers [%s]\n", qPrintable(answersShown(window).join(QStringLiteral(" | ")))),
               fail("the two ends were not reported and answered");
    const QStringList refillTurns = assistantRequestsHolding(requests, refillNote);
    const QStringList readTurns = assistantRequestsHolding(requests, readNote);
    if (refillTurns.isEmpty() || readTurns.isEmpty())
        return fail("the model was not sent the notes of both ends");
    const QString refillText = refillTurns.first();
    // Used for the log, which prints 260 characters from the start of the note.
    const qsizetype at = refillText.indexOf(refillNote);
    std::printf("walkthrough: the refill's note: %s\n", qPrintable(refillText.mid(at, 260)));
    // With 40 drafts the text looked for is "Looked at 40 records; ", so a note that gives any
    // other number fails.
    if (!refillText.contains(QStringLiteral("Looked at %1 records; ").arg(kAnnaDrafts)))
        return fail("the refill's note does not say it looked at the 40 drafts");
    const QString readText = readTurns.first();
    std::printf("walkthrough: the read's note: %s\n", qPrintable(readText.mid(readText.indexOf(readNote), 260)));
    if (!readText.contains(QLatin1String("Found: ")))
        return fail("the read's note does not say what it found");
    // One reporting turn each: one answer to each note.
    const QStringList shown = answersShown(window);
    for (const QString& note : {refillNote, readNote})
        if (shown.filter(QStringLiteral("Noted: ") + note).size() != 1)
            return fail("an end was not answered in exactly one reporting turn");
    idle(window);
    shotsBothThemes(window, out, QStringLiteral("fills-3-refill-and-read-reported"));
    if (!drawsNothingOnceStill(window, "the assistant after two fills"))
        return false;

    // Taken from the refill itself, because the assistant opened this conversation. The read has
    // to belong to the same one, and it must not be empty, or two missing ids would pass as equal.
    const QString conversation = refill->conversationId();
    if (conversation.isEmpty() || reading->conversationId() != conversation)
        return fail("the refill and the read are not of the one conversation");
    // The runs are looked up on the backend next, so this device's extraction data is synced
    // first.
    if (!waitFor(programFillWiring().extraction().service().sync()))
        return fail("the extraction data did not sync");
    // Two queries in one call: the results come back in the order of the queries, with the
    // refill's rows at index 0 and the read's at index 1. The loop below pairs them with kinds by
    // that index.
    const nlohmann::json runs = readByPostgrestJs(
        base, {{{"table", "extraction_runs"}, {"eq", {{"uid", refill->run()->uid().toStdString()}}}},
               {{"table", "extraction_runs"}, {"eq", {{"uid", reading->run()->uid().toStdString()}}}}});
    if (runs.is_null() || runs.size() != 2 || runs[0].size() != 1 || runs[1].size() != 1)
        return fail("the refill's and the read's runs are not on the backend");
    const char* kinds[] = {"refill", "read"};
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json& run = runs[i][0];
        // The kind is read only when scope is an object. Anything else gives an empty kind, which
        // matches neither "refill" nor "read" and so fails.
        const std::string kind = run.contains("scope") && run["scope"].is_object() ? textAt(run["scope"], "kind") : "";
        std::printf("walkthrough: %s run: trigger %s, scope %s, status %s\n", kinds[i], textAt(run, "trigger_source").c_str(),
                    kind.c_str(), textAt(run, "status").c_str());
        // The status is printed but not compared here, unlike in fillsRun, which insists on "done"
        // for its three runs.
        if (textAt(run, "trigger_source") != "agent" || textAt(run, "dorvik_room_id") != conversation.toStdString()
            || kind != kinds[i])
            return fail("a run is not the conversation's refill or read");
    }
    std::printf("walkthrough: postgrest-js read the refill's and the read's runs as the conversation's\n");
    return true;
}

bool fillsRun(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    // Without this address no answer could be scripted, so the run ends before it has signed
    // anyone in.
    const QString model = qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL");
    if (model.isEmpty())
        return fail("the walkthrough was not told the model stand-in's address");
    if (!newUserToChatHome(window, program, base, QStringLiteral("fiona.fill@example.com"), QStringLiteral("fiona fill"),
                           QStringLiteral("fiona_fill")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    // Fewer rooms than kChats means that seedChats failed and has already said why.
    const QStringList rooms = seedChats(hs);
    if (rooms.size() != kChats)
        return false;
    std::printf("walkthrough: %d chats of %d orders each reached the program\n", kChats, kMessagesPerChat);

    const std::optional<collection::Collection> seeded = seedHeldCollection(base, kCollection, QStringLiteral("Orders"), 2);
    if (!seeded)
        return false;
    // A copy that is handed to each of the three fills and later to contactsFromChatsRun, so they
    // work with the same state of the collection.
    const collection::Collection orders = *seeded;
    const QString organisation = programWorkspaces().currentOrganisation().uid;

    // The member's settings watch Orders (background reads off): a fill of named chats must
    // keep its starts out of them.
    const utils::Instant now = utils::nowInstant();
    // The watch starts 24 hours back, while the fills below read from 2 hours back. If a fill
    // wrote its own start into the settings, the row would differ from the one read before.
    extraction::ExtractionWatch::Make watch;
    watch.collection = kCollection;
    watch.startFrom = now - std::chrono::hours(24);
    watch.addedAt = now;
    // Changes just these two members of the member's present settings. The uid read from the
    // result is used to find the row on the backend.
    const extraction::ExtractionAgent agent = programFillWiring().agent().copyWith(
        {.enabled = false, .collections = std::vector<extraction::ExtractionWatch>{extraction::ExtractionWatch(watch)}});
    if (!waitFor(programFillWiring().extraction().service().saveAgent(agent)))
        return fail("the autopilot settings were not saved");
    // One query, kept in a variable so that the row is read in the same way before and after the
    // fills.
    const nlohmann::json agentRead = {{{"table", "extraction_agents"}, {"eq", {{"uid", agent.uid().toStdString()}}}}};
    const nlohmann::json before = readByPostgrestJs(base, agentRead);
    if (before.is_null() || before[0].size() != 1)
        return fail("the saved settings row was not read back");
    std::printf("walkthrough: the settings row watching Orders is on the backend\n");

    // The answers are queued before any fill begins, because the first fill starts at once. They
    // follow the order of the rooms, which is also the order in which the fills are begun.
    for (const QString& room : rooms)
        reportOnly(model, room);
    auto& fills = programFillWiring().fills();
    // The futures are collected first and waited for afterwards. Waiting inside the loop could let
    // one fill finish before the next is begun, and then nothing would have to queue.
    std::vector<Future<extraction::ExtractionFillStart>> begun;
    for (const QString& room : rooms) {
        // Each request names the same collection and conversation but a single room. That is what
        // lets the check further down tie each model request to one chat.
        extraction::ExtractionFillRequest request{
            .agent = programFillWiring().agent(), .collections = {orders}, .conversationId = kConversation};
        request.rooms = QStringList{room};
        request.from = now - std::chrono::hours(2);
        begun.push_back(fills.begin(std::move(request)));
    }
    std::vector<extraction::ExtractionFillStart> starts(kChats);
    // Each future stays in the vector while it is waited for, so whyFailed can still ask it for
    // its error.
    for (int i = 0; i < kChats; ++i)
        if (!waitFor(begun[std::size_t(i)], &starts[std::size_t(i)]))
            return std::printf("walkthrough: fill %d: %s\n", i, whyFailed(begun[std::size_t(i)]).c_str()),
                   fail("a fill was not begun");
    if (!starts[0].fill || starts[0].position != 0)
        return fail("the first fill did not start at once");
    // The position equals the number of fills ahead: with three fills the second gets 1 and the
    // third gets 2. Both must also be marked as queued.
    for (int i = 1; i < kChats; ++i)
        if (!starts[std::size_t(i)].queued() || starts[std::size_t(i)].position != i)
            return std::printf("walkthrough: fill %d at position %d\n", i, starts[std::size_t(i)].position),
                   fail("the later fills did not wait at positions 1 and 2");
    std::printf("walkthrough: the fills got positions 0, 1 and 2\n");
    // Holds the fills in the order in which they started, so back() is the predecessor of the one
    // waited for next.
    std::vector<extraction::ExtractionFillPtr> ran{starts[0].fill};
    // Waits for the queued start to be ready, then takes its result, which must hold a fill. The
    // fill before it has to be finished by then, which shows that the two did not overlap.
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

    // One request per chat is expected, so this must be read before later stages send more.
    const QJsonArray asked = extractionRequests(model);
    if (asked.size() != kChats)
        return std::printf("walkthrough: %lld extraction requests\n", static_cast<long long>(asked.size())),
               fail("the model was not asked once per chat");
    for (int i = 0; i < kChats; ++i) {
        const QJsonObject request = asked[i].toObject();
        const QString body = request.value(QStringLiteral("body")).toString();
        // Compares each request with each chat: request i must hold the first order of chat i + 1
        // and of no other. For request 0, chat 1 has to be found while chats 2 and 3 must not be,
        // so a request that mixes two chats fails as well.
        for (int chat = 1; chat <= kChats; ++chat)
            if (body.contains(orderText(chat, 1)) != (chat == i + 1))
                return std::printf("walkthrough: request %d and chat %d\n", i, chat),
                       fail("the chats were not read one at a time in the order asked");
        // The header's value is compared as text. A missing header gives an empty text and fails
        // in the same way as "true" would.
        if (headerOf(request, QStringLiteral("x-autopilot")) != QLatin1String("false"))
            return fail("a fill's model request did not say it is no background work");
    }
    std::printf("walkthrough: the model read the chats in turn, each request with x-autopilot false\n");
    // The first chat's short link reached the model as its place, after one chain.
    if (requestsWithLinkTag(asked) != 1 || !asked[0].toObject().value(QStringLiteral("body")).toString().contains(u"48.85837"))
        return fail("the fill's chunk request does not carry the short link's place");
    // The two counts work together: one request for /r302 and one in total means that no other
    // path was asked for. An unreadable endpoint gives -1 and fails too.
    if (mapLinkRequests(QStringLiteral("/r302")) != 1 || mapLinkRequests() != 1)
        return std::printf("walkthrough: %d map-link requests\n", mapLinkRequests()),
               fail("the short link was not followed through one chain");
    std::printf("walkthrough: the short link's place reached the model after one request to the map-link stand-in\n");

    if (!waitFor(programFillWiring().extraction().service().sync()))
        return fail("the extraction data did not sync");
    // The order of the queries fixes the order of the results: the three runs at indices 0 to 2
    // and the settings row at kChats, which is 3. A query added in between would shift the last
    // one.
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
        // All four values have to match: who triggered the run, its conversation, its kind and its
        // status.
        if (textAt(run, "trigger_source") != "agent" || textAt(run, "dorvik_room_id") != kConversation.toStdString()
            || kind != "read" || textAt(run, "status") != "done")
            return fail("a fill's run is not the assistant's finished read of chats");
    }
    // Whole rows are compared, so a change in any column of the settings fails, not just one in
    // the watch.
    const nlohmann::json& after = read[std::size_t(kChats)];
    if (after != before[0])
        return std::printf("walkthrough: before %s\nwalkthrough: after %s\n", before[0].dump().c_str(), after.dump().c_str()),
               fail("the fills of named chats changed the saved settings row");
    std::printf("walkthrough: postgrest-js read the three runs as the assistant's; the settings row is unchanged\n");

    if (!refillRun(window, program, base, hs, out))
        return false;
    // Nothing read later asked the map-link stand-in again.
    if (mapLinkRequests() != 1)
        return std::printf("walkthrough: %d map-link requests\n", mapLinkRequests()),
               fail("a later read asked the map-link stand-in again");
    // These numbers are for the log alone; nothing depends on how many later requests carry the
    // place again.
    std::printf("walkthrough: %d model requests carry the short link's place, the map-link stand-in was asked once\n",
                requestsWithLinkTag(extractionRequests(model)) + requestsWithLinkTag(modelRequests(model, QStringLiteral("ask_ai"))));

    if (!contactsFromChatsRun(window, program, base, hs, orders, out))
        return false;

    // An offer of Orders, written to this device's store for the next run to find.
    const std::shared_ptr<extraction::ExtractionFillOffer> offer = programFillWiring().fillOffer();
    // The stored offer is loaded before the collection is added, and a failed load stops the run
    // without writing anything.
    if (!waitFor(offer->load()) || !waitFor(offer->addNew({kCollection})))
        return fail("the fill offer was not written");
    // The key is made of a fixed prefix and the workspace's uid. restartRun builds the same key,
    // so a change of the form has to be made in both places.
    if (!spin([&] { return countOf("SELECT COUNT(*) FROM collection_datas WHERE key = ?",
                                   QStringLiteral("fill_offer:") + organisation) == 1; }))
        return fail("the fill offer is not in the key-value table");
    std::printf("walkthrough: the fill offer of Orders is stored\n");
    program.router().go(QStringLiteral("/home/autopilot"));
    if (!spin([&] { QQuickItem* body = find(window, QStringLiteral("autopilotBody")); return body && body->isVisible(); }))
        return fail("the autopilot page did not open");
    return drawsNothingOnceStill(window, "the autopilot page after the fills");
}

// Runs after fillsRun and depends on the offer stored there. The unnamed parameters are not needed
// here; they are there because both runs go into one list and need the same signature.
bool restartRun(QQuickWindow*, app::Program& program, const QString&, const QString&, const QDir&)
{
    // Nothing here signs in, so reaching the chat home shows that the session outlived the
    // restart.
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 60000))
        return fail("the restart did not lead to the chat home");
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    if (organisation.isEmpty())
        return fail("no workspace after the restart");
    // Looks at the stored text directly, before the program's own loading is tried. A missing row
    // gives an empty text, which parses to an object without "fresh" and fails the comparison
    // below.
    const QString stored = textOf("SELECT value FROM collection_datas WHERE key = ?", QStringLiteral("fill_offer:") + organisation);
    std::printf("walkthrough: the key-value table holds %s\n", qPrintable(stored));
    const QJsonObject row = QJsonDocument::fromJson(stored.toUtf8()).object();
    if (row.value(QStringLiteral("fresh")).toArray() != QJsonArray{kCollection})
        return fail("the stored offer is not the offer of Orders");
    Future<extraction::ExtractionFillOffered> loading = programFillWiring().fillOffer()->load();
    extraction::ExtractionFillOffered offered;
    if (!waitFor(std::move(loading), &offered))
        return fail("the offer was not loaded after the restart");
    // The result of load() and the value the offer object publishes must agree, and the first must
    // list Orders and nothing else as fresh.
    if (offered.fresh != QStringList{kCollection} || programFillWiring().fillOffer()->offered().value() != offered)
        return fail("the loaded offer is not the one written before the restart");
    std::printf("walkthrough: the offer of Orders came back after the restart\n");
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // fillsRun has to stay ahead of restartRun, which looks for what it stored. prepareMapLinks is
    // passed as a function and not called here; the environment it sets must be in place before
    // either run starts.
    return chatWalkthroughMain(argc, argv, {{fillsRun, 480000}, {restartRun, 240000}}, prepareMapLinks);
}
