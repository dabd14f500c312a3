// A linked network account through the real program against the local stand-ins: a new
// user reaches the chat home; the program starts a QR login through the WhatsApp bridge's
// provisioning client, the simulated phone scans the code and the wait answers complete;
// the bridge sync shows the account connected in chat_bridges and in the accounts list;
// the phone's chats arrive as rooms of that account, counted by the history import begun
// for it; a number from the phone's contacts resolves and a direct chat made with it
// arrives through sync; the settings' chat networks, without a recovery key, ask for the
// chats' protection first; a log-out and the next bridge sync remove the account and end the
// import as unlinked. Usage: chat_bridge_walkthrough [out-dir]
#include "app/bindings/ChatScreenHosts.h"
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "features/chat/configuration/ChatNetworkFlow.h"
#include "features/chat/configuration/ChatSetupHost.h"
#include "features/chat/encryption/ChatEncryptionFlow.h"
#include "features/chat/encryption/ChatEncryptionHost.h"
#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "app/startup/AnalyticsWiring.h"
#include "app/startup/UsageWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CompositionRoot.h"
#include "services/analytics/activity/ChatActivityQuery.h"
#include "services/chat/service/ChatService.h"
#include "services/settings/LocalAppRepository.h"
#include "services/settings/SettingsStore.h"
#include "services/chat/import/ChatImports.h"
#include "services/database/service/DatabaseService.h"
#include "testing/homeserver/bridge/PhoneNetwork.h"
#include "core/themes/Theme.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QProcess>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;
namespace phone = pellum::homeserver::bridge;

//! The simulated phone: a few chats, and more contacts than chats so that some number
//! has no chat yet.
phone::PhoneShape phoneShape()
{
    // These values serve two sides: walk() sends them to the bridge's simulated phone, and
    // generatedPhone() builds a phone from them inside this process. Numbers picked from the local
    // phone must exist on the bridge's one, so the shape is changed here and not at either use.
    // With 30 contacts and 8 chats, phoneContact(false) has candidates left.
    phone::PhoneShape shape;
    shape.seed = 23;
    shape.contacts = 30;
    shape.chats = 8;
    shape.messagesPerChat = 4;
    return shape;
}

// Waits for a future and reports its outcome under the name what. A timeout and a failed future
// both print their own message and give false, so callers return false without adding one. Only
// after true may the caller read the future's result().
template<typename T>
bool await(const Future<T>& future, const char* what, int limitMs = 30000)
{
    // The temporary std::string lives until the end of this full expression, so the pointer from
    // c_str() stays valid while fail runs.
    if (!spin([&] { return future.isReady(); }, limitMs))
        return fail(QStringLiteral("%1: no answer").arg(QLatin1String(what)).toStdString().c_str());
    if (future.hasError()) {
        std::fprintf(stderr, "walkthrough: %s failed: %s\n", what, errorText(future.error()).c_str());
        return false;
    }
    return true;
}

//! The rows of \a sql in the program's app database; none when the read failed.
database::Rows selectRows(const std::string& sql, std::vector<database::Value> args = {})
{
    auto select = programDatabase().appConnection()()->select(sql, std::move(args));
    spin([&] { return select.isReady(); });
    // A timeout, a failed read and a query without matches all come back as empty rows. A caller
    // that must tell them apart needs a query that yields a row even for no matches, as COUNT(*)
    // does.
    return select.isReady() && !select.hasError() ? select.result() : database::Rows{};
}

// Runs a counting query with one placeholder, bound to value. A failed read gives -1 rather than
// 0, so a check that expects no rows, such as the one after the log-out, cannot pass because the
// read failed. In a wait for "at least n" the -1 just means another try.
std::int64_t countRows(const char* sql, const QString& value)
{
    const database::Rows rows = selectRows(sql, {database::Value(value)});
    return rows.empty() ? -1 : rows[0].at(0).toInt();
}

// Reads the state text straight from the table, so that a check covers what the bridge sync wrote
// and not just the account object in memory. Empty when the account has no row or the read failed.
QString storedState(const QString& accountId)
{
    auto select = programDatabase().appConnection()()->select(
        "SELECT state FROM chat_bridges WHERE id = ?", {database::Value(accountId)});
    spin([&] { return select.isReady(); });
    return select.hasError() || select.result().empty() ? QString() : select.result()[0].at(0).toQString();
}

// Finds the running import whose key is the account's id and returns a copy, which stays valid
// when the list changes during a later wait. No value means that no import is listed for the
// account; logOut takes that as the sign that it has ended.
std::optional<chat::ChatImport> importOf(const QString& accountId)
{
    const auto& imports = programChats().imports().imports();
    const auto it = std::find_if(imports.begin(), imports.end(),
                                 [&](const chat::ChatImport& i) { return i.key == accountId; });
    return it == imports.end() ? std::nullopt : std::optional(*it);
}

//! The simulated phone as the bridge makes it: the owner's number first, then the phone
//! with that number.
phone::Phone generatedPhone()
{
    // The first pass runs on a shape without a number and serves only to learn the one generated
    // for the owner; the second builds the phone with that number set. Both use the same now, so
    // the passes do not differ by the clock.
    phone::PhoneShape shape = phoneShape();
    const auto now = QDateTime::currentMSecsSinceEpoch();
    shape.number = phone::generatePhone(shape, now).number;
    return phone::generatePhone(shape, now);
}

//! A contact of the simulated phone that has a direct chat with its owner when \a withChat,
//! else one that has none yet.
QString phoneContact(bool withChat)
{
    // Takes the first contact in the list that fits. An empty string means that none does, and the
    // callers turn that into a failure of the run.
    phone::Phone generated = generatedPhone();
    for (const auto& contact : generated.contacts)
        if (bool(generated.directChatWith(contact.number)) == withChat)
            return QString::fromStdString(contact.number);
    return {};
}

//! A day's activity per network written out plainly from its definitions, for the sqlite3
//! shell: one subquery per figure over the bridged chats and their events of the day.
QString plainActivity(const QString& me, std::int64_t start, std::int64_t end)
{
    // The column names double as keys: activityOfYesterday looks up each one in the program's
    // summary, so an alias must equal its property name. The nets table keeps a network without
    // chats in the result, with zeros. The day is half open, start included and end not. In LIKE
    // an underscore matches any character, hence the escaped one in the mautrix-go prefix. An own
    // message without a transaction id counts in neither of the two sent figures.
    QString sql = QStringLiteral(
        "WITH chats AS (SELECT r.room_id, r.type, r.unread_count, b.network FROM chat_rooms r, chat_bridges b"
        "  WHERE b.bridge_bot = r.bot_id AND r.type IN ('direct', 'group') AND r.membership_state = 'join'"
        "  AND b.network IS NOT NULL),"
        " day AS (SELECT e.*, c.type AS chat_type, c.network FROM chat_events e JOIN chats c ON c.room_id = e.room_id"
        "  WHERE e.server_ts >= :start AND e.server_ts < :end),"
        " nets AS (SELECT DISTINCT network FROM chat_bridges WHERE network IS NOT NULL)"
        " SELECT n.network,"
        " (SELECT COUNT(*) FROM day d WHERE d.network = n.network AND d.sender_id <> :me AND d.content_type <> 'notice') AS received_count,"
        " (SELECT COUNT(*) FROM day d WHERE d.network = n.network AND d.sender_id = :me AND d.content_type <> 'notice'"
        "   AND d.transaction_id IS NOT NULL AND d.transaction_id NOT LIKE 'mautrix-go\\_%' ESCAPE '\\') AS pellum_sent_count,"
        " (SELECT COUNT(*) FROM day d WHERE d.network = n.network AND d.sender_id = :me AND d.content_type <> 'notice'"
        "   AND d.transaction_id LIKE 'mautrix-go\\_%' ESCAPE '\\') AS whatsapp_sent_count,"
        " (SELECT COUNT(DISTINCT d.room_id) FROM day d WHERE d.network = n.network AND d.chat_type = 'direct'"
        "   AND d.content_type <> 'notice') AS dm_active_count,"
        " (SELECT COUNT(DISTINCT d.room_id) FROM day d WHERE d.network = n.network AND d.chat_type = 'group'"
        "   AND d.content_type <> 'notice') AS group_active_count,"
        " (SELECT COUNT(*) FROM day d WHERE d.network = n.network AND d.sender_id <> :me AND d.content_type = 'notice') AS hidden_notice_count,"
        " (SELECT COUNT(*) FROM day d WHERE d.network = n.network AND d.decryption_failed = 1) AS unreadable_count,"
        " (SELECT COUNT(*) FROM day d WHERE d.network = n.network AND d.content_type = 'other') AS unsupported_count,"
        " (SELECT COUNT(*) FROM chats c WHERE c.network = n.network) AS chat_count,"
        " (SELECT COUNT(*) FROM chats c WHERE c.network = n.network AND c.unread_count > 0) AS unread_chat_count,"
        " (SELECT COALESCE(SUM(c.unread_count), 0) FROM chats c WHERE c.network = n.network) AS unread_message_count,"
        // A direct chat whose newest message from the other side has no answer after it, and
        // came in during the day but not in its last hour.
        " (SELECT COUNT(*) FROM chats c WHERE c.network = n.network AND c.type = 'direct' AND (SELECT MAX(i.server_ts)"
        "   FROM chat_events i WHERE i.room_id = c.room_id AND i.sender_id <> :me AND i.content_type <> 'notice'"
        "   AND i.server_ts >= :start - 86400000 AND i.server_ts < :end AND NOT EXISTS (SELECT 1 FROM chat_events o"
        "   WHERE o.room_id = c.room_id AND o.sender_id = :me AND o.content_type <> 'notice' AND o.server_ts > i.server_ts"
        "   AND o.server_ts < :end)) BETWEEN :start AND :end - 3600001) AS unanswered_dm_count"
        " FROM nets n ORDER BY n.network");
    // Doubles single quotes so that the id remains one SQL string literal: a'b becomes 'a''b' once
    // the outer quotes are added below.
    QString quoted = me;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The shell gets finished text without bound values, so the names are replaced in the string.
    // The user id goes in last: a Matrix id contains a colon, and one such as @a:end.example would
    // be damaged if :end were replaced after it.
    return sql.replace(QLatin1String(":start"), QString::number(start))
        .replace(QLatin1String(":end"), QString::number(end))
        .replace(QLatin1String(":me"), QLatin1Char('\'') + quoted + QLatin1Char('\''));
}

//! Yesterday's activity: two messages of a contact with yesterday's times reach the store;
//! the program's summary of the day matches, figure by figure, plain queries run by the
//! sqlite3 shell on a copy of the same database; then the walk over the past days sends the
//! day's one event and marks it, and a second walk sends nothing.
bool activityOfYesterday(app::Program& program, const QString& hs)
{
    // The contact must already have a direct chat, because the figure for unanswered chats looks
    // at direct chats only. This is why the step runs after the phone's chats have been imported.
    const QString me = programChat().userId().value_or(QString());
    const QString contact = phoneContact(true);
    if (me.isEmpty() || contact.isEmpty())
        return fail("no chat user or no contact with a chat");
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // One pair of bounds, taken in the system's time zone, serves the row counts, the times of the
    // messages sent and the plain queries. The summary is asked for the same date.
    const analytics::ActivityDay day = analytics::ActivityDay::of(yesterday, QTimeZone::systemTimeZone());
    // The imported history may already hold messages of yesterday, so the wait below looks for two
    // more than this count and not for a fixed total.
    const std::int64_t before = selectRows("SELECT COUNT(*) FROM chat_events WHERE server_ts >= ? AND server_ts < ?",
                                           {database::Value(day.start), database::Value(day.end)})
                                    .at(0).at(0).toInt();
    // Both hours lie before the day's last hour, which the unanswered figure leaves out. In a day
    // of 24 hours the later message is at 79,200,000 ms after the start, and the latest time that
    // counts is 86,400,000 - 3,600,001 = 82,799,999 ms.
    for (const int hour : {10, 22})
        test::walkthrough::homeserver(hs, "POST", QStringLiteral("/_test/bridge/say"),
                                      {{QStringLiteral("contact"), contact},
                                       {QStringLiteral("text"), QStringLiteral("Are we still on for %1:00?").arg(hour)},
                                       {QStringLiteral("ts"), static_cast<qint64>(day.start + hour * 3'600'000LL)}});
    // The request only hands the messages to the bridge; they still have to come through the
    // homeserver and the program's sync before the store has them. Summarizing earlier would
    // compare figures without them.
    if (!spin([&] {
            return selectRows("SELECT COUNT(*) FROM chat_events WHERE server_ts >= ? AND server_ts < ?",
                              {database::Value(day.start), database::Value(day.end)})
                       .at(0).at(0).toInt()
                   >= before + 2;
        }, 60000))
        return fail("the contact's messages of yesterday did not reach the store");

    // The query object reaches the database only through this function, here bound to the
    // program's own app connection, so the summary reads the same data that is copied below.
    analytics::ChatActivityQuery query(me, [](std::string sql, std::vector<database::Value> args) {
        return programDatabase().appConnection()()->select(std::move(sql), std::move(args));
    });
    auto summarizing = query.summarize(yesterday);
    // The summary has one entry per network. Exactly one is expected because this run links a
    // single account, and front() below relies on it.
    if (!spin([&] { return summarizing.isReady(); }, 60000) || summarizing.hasError() || summarizing.result().size() != 1)
        return fail("the program's summary of yesterday did not give one network");
    const analytics::AnalyticsProperties ours = summarizing.result().front();

    // The directory and the copy in it are removed when this object goes out of scope, so it has
    // to outlive the shell process that reads the file.
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("app-copy.sqlite"));
    // VACUUM INTO writes a consistent copy of the open database, including changes that a plain
    // copy of the main file could miss while a write-ahead log is in use. It refuses a target that
    // already has content, which a fresh directory rules out.
    auto copying = programDatabase().appConnection()()->execute("VACUUM INTO ?", {database::Value(copy)});
    if (!spin([&] { return copying.isReady(); }, 60000) || copying.hasError())
        return fail("the app database could not be copied");
    QProcess shell;
    // With -json the shell prints an array of objects keyed by column name. It prints nothing when
    // there are no rows; that parses to an empty array and fails the size check below.
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-json"), copy,
                                            plainActivity(me, day.start, day.end)});
    // The comma operator prints the shell's own error text first and then returns what fail gives.
    if (!shell.waitForFinished(60000) || shell.exitCode() != 0)
        return std::fprintf(stderr, "%s\n", shell.readAllStandardError().constData()), fail("the sqlite3 shell failed");
    const QJsonArray plain = QJsonDocument::fromJson(shell.readAllStandardOutput()).array();
    if (plain.size() != 1)
        return fail("the plain queries did not give one network");
    const QJsonObject theirs = plain.first().toObject();
    if (ours.value(QStringLiteral("network")).text() != theirs.value(QStringLiteral("network")).toString())
        return fail("the summary's network differs from the plain query's");
    QStringList compared;
    // The plain query's columns lead the comparison: a figure that the summary lacks, or holds as
    // something other than an integer, fails here, while a property found only in the summary is
    // not looked at.
    for (auto it = theirs.begin(); it != theirs.end(); ++it) {
        if (it.key() == QLatin1String("network"))
            continue;
        const auto* number = std::get_if<std::int64_t>(&ours.value(it.key()).variant());
        if (!number || *number != it.value().toInteger()) {
            std::fprintf(stderr, "walkthrough: %s is %s in the summary and %lld in the plain query\n", qPrintable(it.key()),
                         number ? std::to_string(*number).c_str() : "missing", static_cast<long long>(it.value().toInteger()));
            return fail("the program's summary of yesterday differs from the plain queries");
        }
        compared << it.key() + QLatin1Char('=') + QString::number(*number);
    }
    // Equal figures alone would also be reached if both sides had missed the new messages. These
    // lower bounds show that the two messages were counted and that their chat is seen as
    // unanswered.
    if (theirs.value(QStringLiteral("received_count")).toInteger() < 2 || theirs.value(QStringLiteral("unanswered_dm_count")).toInteger() < 1)
        return fail("yesterday's messages are not among the figures");
    std::printf("walkthrough: yesterday's activity matches the plain queries: %s\n", qPrintable(compared.join(QLatin1Char(' '))));

    // As if the account had been linked yesterday: the walk reports the days since the
    // first connection, and this one was made today.
    auto linking = programDatabase().appConnection()()->execute("UPDATE chat_bridges SET created_at = ?",
                                                                {database::Value(day.start)});
    if (!spin([&] { return linking.isReady(); }) || linking.hasError())
        return fail("the account's link time could not be set");
    analytics::ChatUsageService& usage = program.root().usage().service();
    settings::LocalAppRepository& settings = program.root().settingsStore().local();
    const analytics::AnalyticsRecord& record = program.root().analytics().record();
    // Reads the record anew at each call, since events are added to it while the walks run.
    const auto summaries = [&record] { return record.named(QStringLiteral("chat_network_activity_summarized")); };
    // Runs one walk over the past days and gives the number of summary events it added through
    // sent; false means that a wait ran out. The count is taken before waiting for a flush already
    // under way, so that flush's events belong to this walk too. With none recorded before and one
    // after, sent is 1; a next walk that starts and ends at one gives 0.
    const auto walked = [&](std::size_t& sent) {
        const std::size_t before = summaries().size();
        if (!spin([&] { return !usage.isFlushing(); }, 60000))
            return false;
        Future<void> flushing = usage.flush();
        // Both conditions are needed: the future tells that this call has finished, and isFlushing
        // that the service has no work left that could still add an event.
        if (!spin([&] { return flushing.isReady() && !usage.isFlushing(); }, 60000))
            return false;
        sent = summaries().size() - before;
        return true;
    };
    std::size_t first = 0, second = 0;
    // The order matters: the second walk must find the day already marked by the first, which is
    // what keeps it from sending the day again.
    if (!walked(first) || !walked(second))
        return fail("a walk over the past days did not end");
    if (first != 1 || settings.chatActivityReportedDay() != day.key())
        return std::fprintf(stderr, "walkthrough: %zu events, reported day %s\n", first,
                            qPrintable(settings.chatActivityReportedDay().value_or(QStringLiteral("none")))),
               fail("the walk did not send yesterday's one event and mark the day");
    const analytics::AnalyticsProperties sent = summaries().back();
    // The size check comes first so that keys()[0] exists. Comparing received_count with the
    // summary made earlier ties the event to the checked figures and not just to the right date.
    if (sent.keys().size() < 2 || sent.keys()[0] != QLatin1String("day") || sent.value(QStringLiteral("day")).text() != day.key()
        || sent.value(QStringLiteral("received_count")) != ours.value(QStringLiteral("received_count")))
        return fail("the event sent is not yesterday's summary with its day first");
    if (second != 0)
        return fail("a second walk sent the day again");
    std::printf("walkthrough: the walk sent yesterday's activity once and marked %s\n", qPrintable(day.key()));
    return true;
}

//! The program's QR login: started through the provisioning client, scanned by the phone,
//! answered complete by the long poll.
bool loginByQr(const QString& hs, chat::BridgeApi& api)
{
    // Picks the login by its id among the flows the client offers, so the test does not depend on
    // their order.
    const auto& flows = api.supportedLoginFlows().flows;
    const auto qr = std::find_if(flows.begin(), flows.end(), [](const auto& f) { return f.id == QLatin1String("qr"); });
    if (qr == flows.end())
        return fail("the bridge client offers no QR login");
    Future<chat::bridge_api::LoginStep> started = api.startLogin(*qr);
    if (!await(started, "starting the QR login"))
        return false;
    const auto step = started.result();
    // The type alone is not enough: the step's display part and the data inside it are both
    // optional, and without data there is no code to scan.
    if (step.type != QLatin1String("display_and_wait") || !step.displayAndWait || !step.displayAndWait->data)
        return fail("the QR login did not show a code");
    std::printf("walkthrough: login %s shows a QR code\n", qPrintable(step.loginId.value_or(QString())));
    // The long poll is started before the scan and left pending, so that the scan is what answers
    // it. Awaiting it here would block, as nothing would have scanned the code yet.
    Future<chat::bridge_api::LoginStep> waited = api.displayAndWait(step.stepId.value_or(QString()));
    const QJsonObject scanned = test::walkthrough::homeserver(hs, "POST", QStringLiteral("/_test/bridge/scan"), {});
    // The scan's answer names the login it served; an empty login_id means that there was no login
    // for the phone to scan.
    if (scanned.value(QStringLiteral("login_id")).toString().isEmpty())
        return fail("the simulated phone did not scan the code");
    if (!await(waited, "waiting for the scan"))
        return false;
    if (waited.result().type != QLatin1String("complete"))
        return fail("the wait did not answer complete");
    std::printf("walkthrough: the wait answered complete\n");
    return true;
}

// Carries the login over into the program's own data. The account is handed back through the
// reference, and importCounted and logOut later find the rooms, the import and the row by its id,
// so it is usable only after true.
bool linkAndImport(chat::Bridges& bridges, chat::ChatBridge& account)
{
    chat::Network& network = bridges.whatsAppNetwork();
    if (!await(bridges.syncBridge(network), "the bridge sync"))
        return false;
    const auto linked = network.bridges();
    // The size is tested first, which keeps front() from being called on an empty list.
    if (linked.size() != 1 || linked.front().state != chat::BridgeState::connected)
        return fail("the bridge sync did not show one connected account");
    account = linked.front();
    if (storedState(account.id) != QLatin1String("CONNECTED"))
        return fail("chat_bridges does not hold the account as CONNECTED");
    std::printf("walkthrough: account %s (%s) CONNECTED in chat_bridges\n", qPrintable(account.id),
                qPrintable(account.phone.value_or(QString())));
    // The import is begun before the wait for the rooms, so it is there to count them as they
    // arrive.
    if (!await(programChats().imports().begin(account), "beginning the import"))
        return false;
    const auto chats = static_cast<std::int64_t>(phoneShape().chats);
    const char* ofAccount = "SELECT COUNT(*) FROM chat_rooms WHERE bridge_account_id = ?";
    // Asks for at least the phone's 8 chats rather than exactly 8, so extra rooms of the account
    // do no harm. A read that fails gives -1 and the wait goes on.
    if (!spin([&] { return countRows(ofAccount, account.id) >= chats; }, 90000))
        return fail("the phone's chats did not arrive as rooms of the account");
    return true;
}

// Starts from a contact without a chat, so that the room found in the store at the end can be put
// down to the request made here.
bool directChat(chat::BridgeApi& api)
{
    const QString number = phoneContact(false);
    if (number.isEmpty())
        return fail("the phone has no contact without a chat");
    Future<chat::bridge_api::BridgeUser> resolved = api.resolveIdentifier(number);
    if (!await(resolved, "resolving a contact's number"))
        return false;
    // Resolving must name the network user and no room. A room at this point would mean that the
    // chat existed already, and its arrival would then prove nothing about createDirectMessage.
    if (!resolved.result().mxid || resolved.result().dmRoomMxid)
        return fail("the contact's number did not resolve to a network user without a chat");
    Future<chat::bridge_api::BridgeUser> created = api.createDirectMessage(number);
    if (!await(created, "making a direct chat"))
        return false;
    const QString room = created.result().dmRoomMxid.value_or(QString());
    if (room.isEmpty())
        return fail("the direct chat answer names no room");
    // The answer names the room before the store need have it; the row in chat_rooms is written by
    // sync, hence the wait.
    if (!spin([&] { return countRows("SELECT COUNT(*) FROM chat_rooms WHERE room_id = ?", room) == 1; }, 30000))
        return fail("the direct chat did not arrive through sync");
    std::printf("walkthrough: %s resolved to %s, direct chat %s arrived\n", qPrintable(number),
                qPrintable(*resolved.result().mxid), qPrintable(room));
    return true;
}

//! The import recounts at each rooms update; rows take their account a little after their
//! first update, so the count catches up with a later update (here the direct chat's).
bool importCounted(const chat::ChatBridge& account)
{
    const auto chats = static_cast<std::int64_t>(phoneShape().chats);
    const char* ofAccount = "SELECT COUNT(*) FROM chat_rooms WHERE bridge_account_id = ?";
    if (!spin([&] { return importOf(account.id).value_or(chat::ChatImport()).highestChats >= chats; }, 30000)) {
        // Read once for the message, so that its three import figures come from the same moment. A
        // -1 there means that no import was listed, not that it counted nothing.
        const auto import = importOf(account.id);
        std::fprintf(stderr, "walkthrough: %lld rooms; import %s, %lld at link, %lld counted\n",
                     static_cast<long long>(countRows(ofAccount, account.id)), import ? "running" : "absent",
                     static_cast<long long>(import ? import->chatsAtLink : -1),
                     static_cast<long long>(import ? import->highestChats : -1));
        return fail("the import did not count the phone's chats");
    }
    std::printf("walkthrough: %lld rooms of the account, the import counted %lld\n",
                static_cast<long long>(countRows(ofAccount, account.id)),
                static_cast<long long>(importOf(account.id)->highestChats));
    return true;
}

bool logOut(app::Program& program, chat::Bridges& bridges, const chat::ChatBridge& account)
{
    const analytics::AnalyticsRecord& record = program.root().analytics().record();
    // The log-out and the sync are separate steps: the account leaves the list and its row leaves
    // chat_bridges by the time the following sync has ended, so both are checked only after it.
    if (!await(account.logout(bridges), "the log-out"))
        return false;
    if (!await(bridges.syncBridge(bridges.whatsAppNetwork()), "the bridge sync after the log-out"))
        return false;
    if (!bridges.all().empty())
        return fail("the account stayed in the accounts list");
    if (countRows("SELECT COUNT(*) FROM chat_bridges WHERE id = ?", account.id) != 0)
        return fail("the account's row stayed in chat_bridges");
    // Events of this name also report other states of the account, so only those with the state
    // "removed" are collected. Exactly one is required: none means the removal went unreported,
    // two that it was reported twice.
    std::vector<analytics::AnalyticsProperties> removed;
    for (const auto& changed : record.named(QStringLiteral("chat_network_state_changed")))
        if (changed.value(QStringLiteral("state")) == analytics::AnalyticsValue("removed"))
            removed.push_back(changed);
    if (removed.size() != 1)
        return fail("no one \"removed\" event for the account");
    // Nothing here ends the import directly; it has to notice that its account is gone, which may
    // come after the sync has answered.
    if (!spin([&] { return !importOf(account.id); }, 10000))
        return fail("the import did not end");
    const auto ended = record.named(QStringLiteral("chat_network_sync_completed"));
    // A single completion event is allowed in the whole run, so an import that had ended earlier
    // for another reason fails here as well.
    if (ended.size() != 1 || ended.front().value(QStringLiteral("completed_by")) != analytics::AnalyticsValue("unlinked"))
        return fail("the import did not end as unlinked");
    // The variant's type is tested and not its value: a count sent as text, or left out, fails.
    if (!std::holds_alternative<std::int64_t>(ended.front().value(QStringLiteral("room_count")).variant()))
        return fail("the import's chat count was not sent as a number");
    std::printf("walkthrough: %s\nwalkthrough: %s\n", removed.front().toJson().constData(),
                ended.front().toJson().constData());
    return true;
}


//! The data of the login step on show at the bridge for \a user.
QString issuedData(const QString& hs, const QString& user)
{
    // Goes down the bridge's description level by level. Qt gives an empty object for a missing
    // level, so a user without a login in progress ends as an empty string, which linkOnScreen
    // treats as a failure.
    const QJsonObject described = test::walkthrough::homeserver(hs, "GET", QStringLiteral("/_test/bridge"));
    return described.value(QStringLiteral("users")).toObject().value(user).toObject()
        .value(QStringLiteral("login_in_progress")).toObject().value(QStringLiteral("display_and_wait")).toObject()
        .value(QStringLiteral("data")).toString();
}

//! Scrolls the page that holds the visible item \a name so that all of it shows.
bool scrollIntoView(QQuickWindow* window, const QString& name)
{
    // Searches the item tree depth first with its own stack. An item counts only if it is visible
    // and has a width, so one of the same name that is hidden or not yet laid out is passed over.
    QQuickItem* target = nullptr;
    std::vector<QQuickItem*> open{window->contentItem()};
    while (!open.empty() && !target) {
        QQuickItem* item = open.back();
        open.pop_back();
        if (item->objectName() == name && item->isVisible() && item->width() > 0)
            target = item;
        for (QQuickItem* child : item->childItems())
            open.push_back(child);
    }
    if (!target)
        return false;
    // Only the nearest scrolling ancestor is moved. If there is none the function returns false,
    // even though the item was found.
    for (QQuickItem* up = target->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        // The position is taken in the content's coordinates and so does not depend on how far the
        // page is scrolled already.
        const QPointF at = target->mapToItem(up->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        const double room = up->property("contentHeight").toDouble() - up->height();
        // Puts the item's lower edge 8 above the page's. An item at 700 of height 240 in a page
        // 600 high gives 700 + 240 - 600 + 8 = 348; with content 944 high the furthest scroll is
        // 344, so 344 is used. An item near the top gives a negative number and stays at 0. The
        // inner max matters for content shorter than the page: std::clamp needs an upper bound
        // that is not below the lower one.
        up->setProperty("contentY", std::clamp(at.y() + target->height() - up->height() + 8, 0.0, std::max(0.0, room)));
        return true;
    }
    return false;
}

//! What `zbarimg` reads in the screenshot \a name.
QString decodedQr(const QDir& out, const QString& name)
{
    // Needs the zbarimg tool on the machine. If it cannot start or does not finish in time the
    // result is empty, and the comparison with the issued code then fails. The trim removes the
    // line break after the data.
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), out.filePath(name + QStringLiteral(".png"))});
    if (!zbar.waitForFinished(20000))
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

//! A fresh account's chat set-up begins with its new recovery key: saved and confirmed
//! after the countdown. Nothing when the set-up goes straight to the networks.
bool saveKeyIfAsked()
{
    auto& encryption = *programChatHosts().encryption;
    auto& host = *programChatHosts().setup;
    // Waits for whichever comes first, the key's flow or the network list. The result is not used:
    // if neither comes, there is no flow to handle and openFlow's own wait for the networks
    // reports the failure.
    spin([&] { return encryption.flow() || host.networks(); }, 20000);
    chat::ChatEncryptionFlow* flow = encryption.flow();
    if (!flow)
        return true;
    // Goes directly to the page for saving the key. The order from here is fixed: confirmSaved
    // first, then the countdown down to zero, and only then the answer.
    flow->goTo(chat::ChatEncryptionFlow::SaveKey);
    flow->confirmSaved();
    if (!spin([&] { return flow->countdown() == 0; }, 20000))
        return fail("the key's confirmation did not count down");
    flow->answerConfirm(true);
    // The flow pointer is not used past this point, as the host gives up its flow once the key is
    // confirmed.
    return spin([&] { return !encryption.flow(); }, 10000) || fail("confirming the key did not close its flow");
}

//! The chat set-up opened from the chat home, its network list's connect row pressed:
//! the login flow on show.
chat::ChatNetworkFlow* openFlow()
{
    auto& host = *programChatHosts().setup;
    host.openOnboarding(QStringLiteral("welcome_panel"));
    // Has to come before the wait for the networks: on a fresh account the key's flow stands in
    // front of them, and the list would not appear until it is answered.
    if (!saveKeyIfAsked())
        return nullptr;
    // The list object can exist before its content, so loaded() is waited for before the connect
    // row is pressed.
    if (!spin([&] { return host.networks() && host.networks()->loaded(); }, 20000))
        return fail("the chat set-up did not show the networks"), nullptr;
    host.networks()->connectNetwork();
    if (!spin([&] { return host.flow() != nullptr; }, 10000))
        return fail("connecting did not open the login flow"), nullptr;
    // The pointer is good for one login only. After finish has closed the set-up, the next login
    // must call openFlow again for a new one.
    return host.flow();
}

bool finish(QQuickWindow* window, const QDir& out, chat::ChatNetworkFlow* flow, const QString& name)
{
    if (!spin([&] { return flow->page() == chat::ChatNetworkFlow::Done; }, 30000))
        return fail("the login did not reach the done page");
    idle(window);
    if (!shot(window, out, name))
        return false;
    std::printf("walkthrough: done page for %s\n", qPrintable(flow->accountLabel()));
    // Closing is waited for until both the flow and the network list are gone. Otherwise the next
    // openFlow could find the old objects, pass its waits at once and return a flow that is
    // closing.
    flow->close(true);
    auto& host = *programChatHosts().setup;
    return spin([&] { return !host.flow() && !host.networks(); }, 20000) || fail("the set-up did not close");
}

//! Second run: the set-up dialogs through the chat home: a QR login whose screenshot decodes to the
//! code the bridge issued, a pairing-code login, and an expired code back on consent.
bool linkOnScreen(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    // The same machine as the first run: its session leads straight to the chat home.
    (void)base;
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }, 30000))
        return fail("the second run did not lead to the chat home");
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    // Each request to the simulated phone below names this user, so that it acts on this user's
    // login at the bridge.
    const QString user = programChatRepository().userId().value_or(QString());
    chat::Bridges& bridges = programChatRepository().bridges();

    chat::ChatNetworkFlow* flow = openFlow();
    if (!flow)
        return false;
    idle(window);
    shot(window, out, QStringLiteral("setup-1-consent"));
    flow->start();
    // The page can be on show before its code has come, so the data is waited for too.
    if (!spin([&] { return flow->page() == chat::ChatNetworkFlow::Qr && !flow->shownData().isEmpty(); }, 20000))
        return fail("the QR page did not show a code");
    idle(window);
    // The screenshot holds only what the window shows, and a tile cut off at the edge could not be
    // decoded.
    if (!scrollIntoView(window, QStringLiteral("chatFlowQrTile")))
        return fail("the QR page shows no QR code");
    idle(window);
    if (!shot(window, out, QStringLiteral("setup-2-qr")))
        return false;
    // Read right after the screenshot: the bridge can replace a code after a while, and the
    // picture must be compared with the one that was current when it was taken.
    const QString issued = issuedData(hs, user);
    const QString decoded = decodedQr(out, QStringLiteral("setup-2-qr"));
    themes::Theme* theme = windowTheme(window);
    theme->setDark(true);
    const bool darkShot = shot(window, out, QStringLiteral("setup-2-qr-dark"));
    // The light theme is put back before the result is looked at, so the screenshots that follow
    // are taken in it.
    theme->setDark(false);
    if (!darkShot)
        return false;
    std::printf("walkthrough: the bridge issued %s; the screenshot decodes to %s\n", qPrintable(issued), qPrintable(decoded));
    // The test for empty is needed because a missing login and a failed decoding both give an
    // empty string, and two empty strings would compare equal.
    if (issued.isEmpty() || decoded != issued)
        return fail("the QR code on screen is not the one the bridge issued");
    test::walkthrough::homeserver(hs, "POST", QStringLiteral("/_test/bridge/scan"), {{QStringLiteral("user_id"), user}});
    if (!finish(window, out, flow, QStringLiteral("setup-3-qr-done")))
        return false;
    for (const auto& account : bridges.all())
        await(account.logout(bridges), "the log-out");
    // Together with the log-outs above, this brings the accounts list up to date, so the
    // pairing-code login starts from an unlinked state like the QR login did.
    await(bridges.syncBridge(bridges.whatsAppNetwork()), "the bridge sync");

    flow = openFlow();
    if (!flow)
        return false;
    flow->start();
    // The code itself is not waited for here, since this login only passes through the QR page to
    // switch to the phone number.
    if (!spin([&] { return flow->page() == chat::ChatNetworkFlow::Qr; }, 20000))
        return fail("the QR page did not show");
    flow->switchMethod();
    if (!spin([&] { return flow->page() == chat::ChatNetworkFlow::PhonePage; }, 20000))
        return fail("the pairing flow did not ask for the number");
    flow->setPhoneNumber(QStringLiteral("+447700900461"));
    idle(window);
    shot(window, out, QStringLiteral("setup-4-phone"));
    flow->submitPhone();
    if (!spin([&] { return flow->page() == chat::ChatNetworkFlow::Code && !flow->shownData().isEmpty(); }, 20000))
        return fail("the code page did not show a pairing code");
    idle(window);
    if (!shot(window, out, QStringLiteral("setup-5-code")))
        return false;
    // The simulated phone is given the code the flow shows and not one read from the bridge, so
    // reaching the done page also shows that the displayed code was the right one.
    test::walkthrough::homeserver(hs, "POST", QStringLiteral("/_test/bridge/pair"),
                                  {{QStringLiteral("user_id"), user}, {QStringLiteral("code"), flow->shownData()}});
    if (!finish(window, out, flow, QStringLiteral("setup-6-code-done")))
        return false;
    for (const auto& account : bridges.all())
        await(account.logout(bridges), "the log-out");
    await(bridges.syncBridge(bridges.whatsAppNetwork()), "the bridge sync");

    // A code nobody scans expires: the flow goes back to consent and says so.
    test::walkthrough::homeserver(hs, "POST", QStringLiteral("/_test/bridge/settings"),
                                  {{QStringLiteral("qr_refresh_ms"), 1500}, {QStringLiteral("qr_codes"), 1}});
    flow = openFlow();
    if (!flow)
        return false;
    flow->start();
    // The flow starts on the consent page, so the page alone would not tell a return from not
    // having left. The error key is what marks the return.
    if (!spin([&] { return flow->page() == chat::ChatNetworkFlow::Consent && !flow->errorKey().isEmpty(); }, 30000))
        return fail("the expired code did not return to consent");
    idle(window);
    std::printf("walkthrough: expired code: %s\n", qPrintable(flow->errorKey()));
    // The wait above ends on any error, so the reason is checked separately. It is compared by its
    // text key and thus does not depend on the language on screen.
    if (flow->errorKey() != QLatin1String("chat_config.error.code_expired"))
        return fail("the consent page does not say the code expired");
    return shot(window, out, QStringLiteral("setup-7-expired"));
}

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("dora.bridge@example.com"), QStringLiteral("dora bridge"),
                           QStringLiteral("dora_bridge")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const phone::PhoneShape shape = phoneShape();
    // The import's pace and the phone's content are both set before the login, because the scan is
    // what brings the phone's chats into play.
    test::walkthrough::homeserver(hs, "POST", QStringLiteral("/_test/bridge/settings"),
               {{QStringLiteral("import_batch"), 4}, {QStringLiteral("import_pace_ms"), 200}});
    test::walkthrough::homeserver(hs, "POST", QStringLiteral("/_test/bridge/phone"),
               {{QStringLiteral("seed"), static_cast<qint64>(shape.seed)},
                {QStringLiteral("contacts"), static_cast<qint64>(shape.contacts)},
                {QStringLiteral("chats"), static_cast<qint64>(shape.chats)},
                {QStringLiteral("messages"), static_cast<qint64>(shape.messagesPerChat)}});

    chat::Bridges& bridges = programChatRepository().bridges();
    chat::BridgeApi& api = bridges.whatsAppNetwork().api();
    // Empty until linkAndImport fills it; the later steps in the chain below read it.
    chat::ChatBridge account;
    // The chain stops at the first failure and its order is needed: linking requires the finished
    // login, and importCounted comes after directChat because the new chat brings the later rooms
    // update that lets the count catch up.
    if (!loginByQr(hs, api) || !linkAndImport(bridges, account) || !directChat(api) || !importCounted(account))
        return false;
    idle(window);
    if (!shot(window, out, QStringLiteral("chat-bridge-1-linked")))
        return false;
    // Must run while the account is still linked: the plain queries take each chat's network from
    // chat_bridges, and the log-out removes that row.
    if (!activityOfYesterday(program, hs))
        return false;
    // This user has set up no recovery key yet: the settings' chat networks ask for that
    // first and show no list.
    program.router().push(QStringLiteral("/settings?section=chat-networks"));
    if (!appears(window, QStringLiteral("chatEncryptionGateCard")))
        return fail("the settings' chat networks did not ask for the chats' protection first");
    // Looked for only once the card has appeared. Before that the list would be absent simply
    // because the page was not built yet.
    if (find(window, QStringLiteral("chatNetworksSection")))
        return fail("the settings' chat networks showed the list without a recovery key");
    idle(window);
    if (!shot(window, out, QStringLiteral("chat-bridge-2-settings-networks")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsClose")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("the settings window did not close");
    // Comes last because it removes the account that the steps before it depend on, and it leaves
    // the second run without a linked account.
    return logOut(program, bridges, account);
}

} // namespace

int main(int argc, char* argv[])
{
    // The order of the two runs is fixed: linkOnScreen makes no account of its own and waits for
    // the chat home that the session from walk leads to.
    return chatWalkthroughMain(argc, argv, {{walk, 280000}, {linkOnScreen, 280000}});
}
