/*
 * Follows people named in chats until they are contacts. A message is seeded on the homeserver,
 * scripted model replies draft orders from it, and the contact that results is checked on the
 * backend, in the device's database and in the open record's chip. The steps run in order and stop
 * at the first failure; the room, contact uid and origin record found early are used by the later
 * ones. Model replies have to be scripted before a fill begins, and state that arrives through
 * syncing is polled with a time limit. The last step has a pushed contact rename an open chat.
 */
#include "tests/app/FillsContactsWalk.h"

#include "app/router/Router.h"
#include "app/startup/FillWiring.h"
#include "app/startup/Program.h"
#include "core/utils/IsoTime.h"
#include "features/collection/field_editors/ContactWidgetState.h"
#include "features/collection/views/RecordViewState.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/SchemaField.h"
#include "services/contact/service/ContactService.h"
#include "services/database/Connection.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/runner/ExtractionFill.h"
#include "services/settings/LocalAppRepository.h"
#include "services/settings/SettingsStore.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cstdio>

namespace pellum::test::walkthrough {

namespace {

// Both fills run under this one conversation id.
const QString kConversation = QStringLiteral("fills-walk-contacts");
const QString kClara = QStringLiteral("Clara Whitfield");
// The number as the message and the model write it. kClaraNumber is the same number in
// international form: the leading 0 of 020 7946 0185 gives way to +44. The checks look for that
// form, so the two constants must be changed together.
const QString kClaraNational = QStringLiteral("020 7946 0185");
const QString kClaraNumber = QStringLiteral("+442079460185");
const QString kClaraMail = QStringLiteral("clara.whitfield@example.co.uk");
// A number the linked phone has not saved, and the name a workspace contact gives it.
const QString kStranger = QStringLiteral("+442079460321");
const QString kStrangerName = QStringLiteral("Gwen Harlow");

//! The first field of \a orders of \a type; null when it has none.
collection::SchemaFieldPtr fieldOf(const collection::Collection& orders, collection::FieldType type)
{
    for (const collection::SchemaFieldPtr& field : orders.fields())
        if (field->type() == type)
            return field;
    return nullptr;
}

//! Anna's message \a body in \a room (a new chat of hers with the user when empty), \a ago
//! milliseconds old; its event id once this device holds it, else empty.
QString annaSays(const QString& hs, QString& room, const QString& body, qint64 ago)
{
    // "said" is a label of this fixture and not the event's real id. The homeserver's reply maps
    // the label to the id it gave, which is read back below.
    QJsonObject fixture{{QStringLiteral("creator"), QStringLiteral("anna")},
                        {QStringLiteral("events"),
                         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("said")},
                                                {QStringLiteral("kind"), QStringLiteral("text")},
                                                {QStringLiteral("sender"), QStringLiteral("anna")},
                                                {QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() - ago},
                                                {QStringLiteral("body"), body}}}}};
    if (room.isEmpty()) {
        // A user id such as @mia:localhost becomes the bare name mia: mid(1) drops the @ and
        // section keeps what stands before the first colon. A missing id gives an empty name.
        const QString me = programChat().userId().value_or(QString());
        fixture.insert(QStringLiteral("name"), QStringLiteral("Clara's delivery"));
        fixture.insert(QStringLiteral("members"), QJsonArray{me.mid(1).section(QLatin1Char(':'), 0, 0)});
    } else {
        // The room from the earlier call is reused, so the later message lands in the same chat.
        fixture.insert(QStringLiteral("room_id"), room);
    }
    const QJsonObject seeded = homeserver(hs, "POST", QStringLiteral("/_test/rooms"), fixture);
    // The caller's room is overwritten with the one in the reply, which is how the first call
    // hands the new room on to the second.
    room = seeded.value(QStringLiteral("room_id")).toString();
    const QString event = seeded.value(QStringLiteral("events")).toObject().value(QStringLiteral("said")).toString();
    // The homeserver accepting the message is not enough, since a fill works from what this device
    // holds. The event must be in the local database before its id is given out.
    if (room.isEmpty() || event.isEmpty()
        || !spin([&] { return countOf("SELECT COUNT(*) FROM chat_events WHERE id = ?", event) == 1; }, 60000))
        return fail("Anna's message about Clara did not reach this device"), QString();
    return event;
}

//! Drafts \a count orders of Clara from \a event, her contact written as \a contact, in a
//! fill of \a room from \a from on: true once the fill has finished.
bool fillDrafting(const QString& model, const collection::Collection& orders, const QString& room, const QString& event,
                  const QJsonObject& contact, int count, utils::Instant from)
{
    // A caller that got true from this function may rely on Orders having a contact field.
    const collection::SchemaFieldPtr title = orders.primaryField();
    const collection::SchemaFieldPtr person = fieldOf(orders, collection::FieldType::contact);
    if (!title || !person)
        return fail("Orders has no title or no contact field");
    // Each draft cites the same message and carries the same contact, and only the number in the
    // title differs. With a count of 2 the titles end in 1 and 2, which gives one person two
    // orders from which she could be added twice.
    QJsonArray drafts;
    for (int i = 1; i <= count; ++i)
        drafts.append(QJsonObject{{QStringLiteral("message_ids"), QJsonArray{event}},
                                  {QStringLiteral("fields"), QJsonObject{{title->key(), QStringLiteral("Tiles for Clara %1").arg(i)},
                                                                         {person->key(), contact}}}});
    // Both replies are scripted before the fill begins, because it can ask the model as soon as it
    // runs. They are posted in the order in which they are to be used: the drafts first, then the
    // closing report.
    scriptExtraction(model, QStringLiteral("draft_records"), {{QStringLiteral("records"), QJsonObject{{QStringLiteral("orders"), drafts}}}});
    scriptExtraction(model, QStringLiteral("report"),
                     {{QStringLiteral("outcome"), QStringLiteral("done")},
                      {QStringLiteral("summaries"),
                       QJsonArray{QJsonObject{{QStringLiteral("room"), room},
                                              {QStringLiteral("summary"), QStringLiteral("Clara's tiles")},
                                              {QStringLiteral("digest"), QStringLiteral("c")}}}}});
    extraction::ExtractionFillRequest request{
        .agent = programFillWiring().agent(), .collections = {orders}, .conversationId = kConversation};
    // The fill is limited to this one room and to messages from the given instant on, so chats
    // seeded by other steps are not drafted from.
    request.rooms = QStringList{room};
    request.from = from;
    auto& fills = programFillWiring().fills();
    extraction::ExtractionFillStart start;
    // Starting can end without giving a fill, so the pointer is tested as well as the wait. The
    // request is moved away here and must not be used afterwards.
    if (!waitFor(fills.begin(std::move(request)), &start) || !start.fill)
        return fail("the fill of Clara's chat did not start");
    const extraction::ExtractionFillPtr fill = start.fill;
    // Both conditions are needed: this fill must have ended, and the service must be free for the
    // next one.
    if (!spin([&] { return fill->finished() && !fills.isBusy(); }, 120000))
        return fail("the fill of Clara's chat did not finish");
    // What drafting answered the model: the last request holds it as the tool's result.
    const QJsonArray asked = modelRequests(model, QStringLiteral("extract_records"));
    // This part only prints. An empty list of requests is skipped, as last() may not be called on
    // it, and the result stays true either way.
    if (!asked.isEmpty()) {
        const QString body = asked.last().toObject().value(QStringLiteral("body")).toString();
        const qsizetype at = body.lastIndexOf(QStringLiteral("\"role\":\"tool\""));
        std::printf("walkthrough: drafting answered %s\n", qPrintable(body.mid(at, 400)));
    }
    return true;
}

//! The backend's row of the contact named \a name with its channels, as postgrest-js reads
//! it, asked again for up to 20 s until \a wanted holds; null when it never did.
nlohmann::json backendContact(const QString& base, const QString& name, const std::function<bool(const nlohmann::json&)>& wanted)
{
    // The outer braces make a list of one read, so the answer is a list of row sets: rows[0] is
    // the set for this read and rows[0][0] the contact. Two contacts of the same name give a set
    // of two and never match, so a duplicate shows up as a failure.
    const nlohmann::json read = {{{"table", "contacts"},
                                  {"eq", {{"name", name.toStdString()}}},
                                  {"select", "uid, source, origin_record, contact_channels(channel_type, value)"}}};
    nlohmann::json rows;
    const bool found = spin([&] {
        rows = readByPostgrestJs(base, read);
        return rows.is_array() && rows.size() == 1 && rows[0].size() == 1 && wanted(rows[0][0]);
    }, 20000);
    // The last answer is printed, so a failed wait shows what the backend held instead.
    if (!found)
        std::printf("walkthrough: the backend holds %s\n", rows.dump().c_str());
    return found ? rows[0][0] : nlohmann::json();
}

//! How many of \a contact's channels hold \a value.
int channelsHolding(const nlohmann::json& contact, const QString& value)
{
    // Returning a count and not a yes or no lets callers ask for exactly 1, which catches a
    // channel stored twice as well as one that is missing.
    int held = 0;
    for (const nlohmann::json& channel : contact.value("contact_channels", nlohmann::json::array()))
        held += channel.value("value", std::string()) == value.toStdString() ? 1 : 0;
    return held;
}

//! The contact \a uid on this device as the sqlite3 shell reads it: "source|needs_sync"
//! and then "scheme|value" for each identifier in stored order.
QStringList deviceContact(const QString& uid)
{
    // The uid is put into the SQL text and not bound, so a single quote in it is doubled: a'b
    // becomes a''b.
    const QString quoted = QString(uid).replace(QLatin1Char('\''), QStringLiteral("''"));
    // The contact's row comes first and its identifiers follow, in one list. An unknown uid gives
    // an empty list, and an additional or repeated identifier makes the list longer, so comparing
    // it with the expected list is an exact check.
    return programDatabaseRows(QStringLiteral("SELECT source || '|' || needs_sync FROM supabase_contacts WHERE uid = '%1'").arg(quoted))
           + programDatabaseRows(QStringLiteral("SELECT i.scheme || '|' || i.value FROM supabase_contact_identifiers i "
                                                "JOIN supabase_contacts c ON c.id = i.contact_id WHERE c.uid = '%1' ORDER BY i.id")
                                     .arg(quoted));
}

//! The shown record views of \a record under \a item, in the order the window draws them.
void recordViewsOf(QQuickItem* item, const QString& record, std::vector<collection::RecordViewState*>& views,
                   std::vector<QQuickItem*>& items)
{
    // A hidden item ends the search of its whole subtree, so views on screens that are not showing
    // are left out.
    if (!item || !item->isVisible())
        return;
    // The property gives null when it holds some other object. A view that is still loading or
    // shows another record is passed over too, but its children are searched all the same.
    if (item->objectName() == QLatin1String("recordView"))
        if (auto* view = qobject_cast<collection::RecordViewState*>(item->property("viewState").value<QObject*>());
            view && view->loaded() && view->recordUid() == record) {
            // Views and items are pushed together, so the same index in both lists means the same
            // record view.
            views.push_back(view);
            items.push_back(item);
        }
    for (QQuickItem* child : item->childItems())
        recordViewsOf(child, record, views, items);
}

//! The drafted order \a record open, its contact field showing one chip named Clara.
bool chipShowsClara(QQuickWindow* window, app::Program& program, const collection::Collection& orders,
                    const QString& record, const QString& uid, bool asPage = false)
{
    // Going to the record only starts the change of screen. The wait below covers the loading of
    // the record and of its contact.
    program.router().go(QStringLiteral("/home/collections/%1?recordId=%2").arg(orders.uid(), record));
    // The callers get here only after fillDrafting has succeeded for the same orders, and that
    // requires a contact field.
    const collection::SchemaFieldPtr person = fieldOf(orders, collection::FieldType::contact);
    collection::ContactWidgetState* chips = nullptr;
    QQuickItem* item = nullptr;
    const bool shown = spin([&] {
        // The view drawn last is the one on top: a page over a panel that is still there.
        std::vector<collection::RecordViewState*> views;
        std::vector<QQuickItem*> items;
        recordViewsOf(window->contentItem(), record, views, items);
        if (views.empty())
            return false;
        item = items.back();
        // A narrow window shows the record as a page of its own.
        QQuickItem* page = asPage ? findVisibleItem(window->contentItem(), QStringLiteral("collectionRecordPage")) : nullptr;
        // In page mode the view must lie inside the record page. A view left over in the panel
        // would otherwise satisfy the check before the page is up.
        if (asPage && (!page || !page->isAncestorOf(item)))
            return false;
        chips = qobject_cast<collection::ContactWidgetState*>(views.back()->fieldEditor(person->uid()));
        // The list must hold this uid and nothing else, so a second chip for the same person
        // fails. The name is compared as well, because a chip may be there before its contact can
        // be resolved.
        return chips && chips->chipUids() == QStringList{uid} && chips->nameOf(uid) == kClara;
    }, 30000);
    // The comma expression prints first and then returns the value of fail.
    if (!shown)
        return std::printf("walkthrough: the chips hold [%s]\n", chips ? qPrintable(chips->chipUids().join(u',')) : ""),
               fail("the drafted order's contact chip does not show Clara");
    // The record's body scrolled to the contact field, which a narrow page shows far down.
    QQuickItem* body = findVisibleItem(item, QStringLiteral("recordViewBody"));
    QQuickItem* row = findVisibleItem(item, QStringLiteral("recordFieldRow_") + person->uid());
    if (body && row) {
        // The row's position is measured in the scrolled content and not in the window, so it does
        // not depend on how far the body is scrolled at the moment.
        const qreal top = row->mapToItem(body->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
        const qreal most = std::max<qreal>(0, body->property("contentHeight").toReal() - body->height());
        // The row is placed 120 pixels below the top, within what can be scrolled. In a body 500
        // high with 1200 of content the limit is 700: a row at 900 asks for 780 and gets 700, and
        // a row at 50 asks for -70 and gets 0.
        body->setProperty("contentY", std::clamp<qreal>(top - 120, 0, most));
    }
    idle(window, 3000);
    return true;
}

//! A number the phone has not saved writes; its chat, open, is renamed by a workspace
//! contact pushed for that number once the book has synced.
bool strangerRenamed(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    const QJsonObject said = homeserver(hs, "POST", QStringLiteral("/_test/bridge/say"),
                                        {{QStringLiteral("contact"), kStranger},
                                         {QStringLiteral("text"), QStringLiteral("Hello, is this the tile shop?")}});
    const QString room = said.value(QStringLiteral("room_id")).toString();
    // countOf gives -1 when its query fails, so asking for more than 0 treats a failed read like a
    // message that has not come yet.
    if (room.isEmpty() || !spin([&] { return countOf("SELECT COUNT(*) FROM chat_events WHERE room_id = ?", room) > 0; }, 60000))
        return fail("the message of a number the phone has not saved did not reach this device");
    // Room ids hold characters such as ! and : that are encoded, so the id stays a single segment
    // of the route.
    program.router().go(QStringLiteral("/home/chat/") + QString::fromUtf8(QUrl::toPercentEncoding(room)));
    const auto titled = [&](const QString& name) {
        QQuickItem* title = find(window, QStringLiteral("chatTitle"));
        return title && title->isVisible() && title->property("text").toString() == name;
    };
    // The number has to be seen as the title first. Otherwise the later check could not tell a
    // rename from a chat that had the name all along.
    if (!spin([&] { return titled(kStranger); }, 30000))
        return fail("the chat of the unsaved number is not open under its number");
    std::printf("walkthrough: the chat of %s is open under its number\n", qPrintable(kStranger));
    // A sync already running (the new chat's bridge change starts one) is joined by every
    // caller and may have read the backend before the push: let it end first.
    if (!waitFor(programContacts().syncContacts()))
        return fail("the contact sync running before the push did not end");

    // The contact goes straight to the backend and not through this program, so the device can
    // learn of it only by syncing. Its value is the stranger's number exactly as the chat shows
    // it, with a new uid for each run.
    const nlohmann::json pushed = callByPostgrestJs(
        base, "v1_contacts_push",
        {{"p_org", programWorkspaces().currentOrganisation().uid.toStdString()},
         {"p_contacts", {{{"uid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                          {"name", kStrangerName.toStdString()},
                          {"channels", {{{"channel_type", "tel"}, {"value", kStranger.toStdString()}, {"is_primary", true}}}}}}}});
    // One contact was sent, so a list with one entry is expected back.
    if (!pushed.is_array() || pushed.size() != 1)
        return fail("the workspace contact for the number was not pushed");
    // The refresh of the collection screens asks the book for this sync.
    if (!waitFor(programContacts().syncContacts()))
        return fail("the contact book did not sync");
    // The route is not touched between the push and this check, so the title has to change in the
    // chat that is already open.
    if (!spin([&] { return titled(kStrangerName); }, 20000)) {
        // From here on the step has failed, and what follows collects the reasons. It prints the
        // title, the contacts stored for the number, the contacts that match the room's members,
        // and then every member with or without an identifier. Together they show at which link
        // the name was lost.
        QQuickItem* title = find(window, QStringLiteral("chatTitle"));
        std::printf("walkthrough: the chat is titled \"%s\"; this device holds [%s]\n",
                    title ? qPrintable(title->property("text").toString()) : "",
                    qPrintable(programDatabaseRows(QStringLiteral("SELECT c.name || '|' || i.value FROM supabase_contacts c JOIN "
                                                                  "supabase_contact_identifiers i ON i.contact_id = c.id WHERE i.value "
                                                                  "LIKE '%2079460321%'"))
                                   .join(QStringLiteral(", "))));
        const QString quoted = QString(room).replace(QLatin1Char('\''), QStringLiteral("''"));
        std::printf("walkthrough: joined [%s] in workspace %s\n",
                    qPrintable(programDatabaseRows(
                                   QStringLiteral("SELECT ci.user_id || '|' || sci.scheme || '|' || sc.name || '|' || sc.org_uid FROM "
                                                  "chat_room_member_identifiers ci JOIN supabase_contact_identifiers sci ON "
                                                  "sci.scheme = ci.scheme AND sci.value = ci.value JOIN supabase_contacts sc ON "
                                                  "sc.id = sci.contact_id WHERE ci.room_id = '%1'")
                                       .arg(quoted))
                                   .join(QStringLiteral(", "))),
                    qPrintable(programWorkspaces().currentOrganisation().uid));
        // The left joins keep members that have no identifier or bridge and print "-" for what is
        // absent, where the inner joins above leave such members out.
        std::printf("walkthrough: its members [%s]\n",
                    qPrintable(programDatabaseRows(
                                   QStringLiteral("SELECT m.user_id || '|' || coalesce(ci.scheme, '-') || ':' || coalesce(ci.value, '-') "
                                                  "|| '|' || coalesce(r.bot_id, '-') || '|' || coalesce(b.network, '-') FROM "
                                                  "chat_room_members m LEFT JOIN chat_room_member_identifiers ci ON ci.room_id = "
                                                  "m.room_id AND ci.user_id = m.user_id LEFT JOIN chat_rooms r ON r.room_id = "
                                                  "m.room_id LEFT JOIN chat_bridges b ON b.bridge_bot = r.bot_id WHERE m.room_id = '%1'")
                                       .arg(quoted))
                                   .join(QStringLiteral(", "))));
        // Leaving the chat and opening it again tells two faults apart: a name that is known but
        // did not reach the open title, and a name that is not found at all. The step fails in
        // both cases.
        program.router().go(QStringLiteral("/home/chat"));
        spin([&] { return !titled(kStranger); }, 5000);
        program.router().go(QStringLiteral("/home/chat/") + QString::fromUtf8(QUrl::toPercentEncoding(room)));
        const bool reopened = spin([&] { return titled(kStrangerName); }, 10000);
        std::printf("walkthrough: opened again, the chat is %s\n", reopened ? "renamed" : "still not renamed");
        return fail("the open chat was not renamed by the workspace contact");
    }
    std::printf("walkthrough: after the sync the open chat of %s is %s\n", qPrintable(kStranger), qPrintable(kStrangerName));
    idle(window);
    return shotsBothThemes(window, out, QStringLiteral("fills-6-member-renamed"));
}

} // namespace

void scriptExtraction(const QString& model, const QString& name, const QJsonObject& arguments)
{
    // The arguments travel as compact JSON text inside a list of one string and not as a nested
    // object. The call's id is made from the tool's name, so draft_records gets
    // call_draft_records.
    const QJsonObject call{{QStringLiteral("id"), QStringLiteral("call_") + name},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("arguments"),
                            QJsonArray{QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}};
    homeserver(model, "POST", QStringLiteral("/_test/scripts"),
               {{QStringLiteral("format"), QStringLiteral("openai")},
                {QStringLiteral("key"), QStringLiteral("extract_records")},
                {QStringLiteral("reply"), QJsonObject{{QStringLiteral("tool_calls"), QJsonArray{call}}}}});
}

std::int64_t countOf(const std::string& sql, const QString& arg)
{
    // The argument is bound to the statement's one placeholder, so it needs no quoting here.
    auto select = programDatabase().appConnection()()->select(sql, {database::Value(arg)});
    spin([&] { return select.isReady(); });
    // The first column of the first row is read without a test for rows, so the statement must be
    // one that gives a row even when nothing matches, as SELECT COUNT(*) does. A query that failed
    // or did not end gives -1, which no real count can be.
    return select.isReady() && !select.hasError() ? select.result()[0].at(0).toInt() : -1;
}

bool contactsFromChatsRun(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs,
                          const collection::Collection& orders, const QDir& out)
{
    QElapsedTimer took;
    took.start();
    const QString model = qEnvironmentVariable("PELLUM_WALKTHROUGH_MODEL_URL");
    // Clara's number is written without a country code. The country has to be set before the first
    // fill, so that 020 7946 0185 can be read as the +44 number checked below.
    program.root().settingsStore().local().setPreferredCountry(QStringLiteral("GB"));
    // Empty on purpose: the first annaSays call then creates the chat and stores its id here for
    // the second.
    QString room;
    const QString first = annaSays(hs, room, QStringLiteral("Two boxes of the grey tiles for Clara Whitfield please, "
                                                             "she is on %1")
                                                 .arg(kClaraNational),
                                   20 * 60 * 1000);
    if (first.isEmpty()
        || !fillDrafting(model, orders, room, first,
                         {{QStringLiteral("name"), kClara}, {QStringLiteral("phone"), kClaraNational}}, 1,
                         utils::nowInstant() - std::chrono::hours(1)))
        return false;

    // Waiting for the origin record as well as the number avoids going on with a row that is not
    // complete. A null or absent origin_record is not a string and so keeps the wait going, and it
    // is read as a string below without another test.
    const nlohmann::json clara = backendContact(base, kClara, [](const nlohmann::json& row) {
        return row.value("origin_record", nlohmann::json()).is_string() && channelsHolding(row, kClaraNumber) == 1;
    });
    if (clara.is_null())
        return fail("the backend does not hold Clara with her +44 number and an origin record");
    const QString uid = QString::fromStdString(clara.value("uid", std::string()));
    const QString record = QString::fromStdString(clara["origin_record"].get<std::string>());
    std::printf("walkthrough: postgrest-js reads %s on the backend (%s), origin record %s\n", qPrintable(kClara),
                clara.value("source", std::string()).c_str(), qPrintable(record));
    // The origin record is read from the backend to prove the link in both directions: the contact
    // names the order, and the contact field of that order must hold the contact's uid.
    const QJsonObject stored = homeserver(base, "GET", QStringLiteral("/__test/record?uid=") + record, {});
    const collection::SchemaFieldPtr person = fieldOf(orders, collection::FieldType::contact);
    bool named = false;
    for (const QJsonValue& value : stored.value(QStringLiteral("values")).toArray())
        named = named
                || (value.toObject().value(QStringLiteral("field")).toString() == person->uid()
                    && value.toObject().value(QStringLiteral("value")).toObject().value(QStringLiteral("string")).toString() == uid);
    if (!named)
        return fail("Clara's origin record is not the drafted order that names her");
    // The first entry is the source "ai" with needs_sync at 0, meaning that nothing is left to
    // send. The list is compared whole, so a second number or a stored national form would fail.
    const QStringList device{QStringLiteral("ai|0"), QStringLiteral("tel|") + kClaraNumber};
    if (!spin([&] { return deviceContact(uid) == device; }, 20000))
        return std::printf("walkthrough: this device holds [%s]\n", qPrintable(deviceContact(uid).join(QStringLiteral(", ")))),
               fail("this device does not hold Clara as a synced AI contact with her +44 number");
    std::printf("walkthrough: the sqlite3 shell reads her here as [%s]\n", qPrintable(device.join(QStringLiteral(", "))));

    if (!chipShowsClara(window, program, orders, record, uid) || !shotsBothThemes(window, out, QStringLiteral("fills-4-drafted-contact")))
        return false;
    const int wide = window->width();
    // The same record is opened once more in a window 560 wide, where it has to appear as a page
    // of its own.
    window->resize(560, window->height());
    const bool narrow = chipShowsClara(window, program, orders, record, uid, true)
                        && shotsBothThemes(window, out, QStringLiteral("fills-4b-drafted-contact-560"));
    // The width is restored before the result is looked at, so a failure does not leave the window
    // narrow.
    window->resize(wide, window->height());
    if (!narrow)
        return false;

    // A later message gives her e-mail; two orders drafted from it add it to her once.
    const QString later = annaSays(hs, room, QStringLiteral("Clara (%1) would like the invoices sent to %2").arg(kClaraNational, kClaraMail), 0);
    // This fill looks back five minutes. The first message was dated 20 minutes ago and falls
    // outside, while the new one is dated now, so the two drafts come from the later message
    // alone.
    if (later.isEmpty()
        || !fillDrafting(model, orders, room, later,
                         {{QStringLiteral("name"), kClara}, {QStringLiteral("phone"), kClaraNational}, {QStringLiteral("email"), kClaraMail}},
                         2, utils::nowInstant() - std::chrono::minutes(5)))
        return false;
    // Identifiers are listed in stored order, so the e-mail has to follow the number that was
    // there before. A second copy from the second order would add a fourth entry and fail the
    // comparison.
    const QStringList withMail{QStringLiteral("ai|0"), QStringLiteral("tel|") + kClaraNumber, QStringLiteral("email|") + kClaraMail};
    if (!spin([&] { return deviceContact(uid) == withMail; }, 20000))
        return std::printf("walkthrough: this device holds [%s]\n", qPrintable(deviceContact(uid).join(QStringLiteral(", ")))),
               fail("the later orders did not add Clara's e-mail once");
    // The backend is checked separately, because a channel could be single on this device and
    // still have been sent twice.
    if (backendContact(base, kClara, [](const nlohmann::json& row) { return channelsHolding(row, kClaraMail) == 1; }).is_null())
        return fail("the backend does not hold Clara's e-mail once");
    std::printf("walkthrough: two later orders added %s to her once, here and on the backend\n", qPrintable(kClaraMail));
    if (!strangerRenamed(window, program, base, hs, out))
        return false;
    std::printf("walkthrough: the people named in chats took %lld ms\n", static_cast<long long>(took.elapsed()));
    return true;
}

} // namespace pellum::test::walkthrough
