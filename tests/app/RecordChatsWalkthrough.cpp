// A draft's chats through the real program and the backend and homeserver stand-ins: a
// room's newest messages (an image, a PDF, a vCard and a notice among them) reach the
// program by sync, 240 earlier ones of the same day are written as a back-fill would, a
// seeded draft links three of the synced ones, and the collection
// screen opens it beside its chats in conversation mode at the first linked message; the
// find bar steps 1 to 3 of 3 and wraps; a selection of two messages is copied one a line;
// plain mode shows the linked messages alone; light and dark, wide and narrow.
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"
#include "features/collection/views/RecordChatsListState.h"
#include "features/collection/views/RecordChatsNavigator.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/Connection.h"
#include "services/database/service/DatabaseService.h"
#include "services/organisation/service/OrganisationService.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

namespace {

using namespace pellum;
using namespace pellum::test::walkthrough;

constexpr int kMessages = 240;

QByteArray postJson(const QString& url, const QJsonObject& body)
{
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = net.post(request, QJsonDocument(body).toJson());
    spin([&] { return reply->isFinished(); }, 120000);
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}

std::int64_t countOf(const std::string& sql, const QString& arg)
{
    auto select = database::DatabaseService::instance().appConnection()()->select(sql, {database::Value(arg)});
    spin([&] { return select.isReady(); });
    return select.hasError() ? -1 : select.result()[0].at(0).toInt();
}

bool shotsBothThemes(QQuickWindow* window, const QDir& out, const QString& name)
{
    themes::Theme* theme = ui::ThemeForeign::create(nullptr, nullptr);
    bool ok = true;
    for (const bool dark : {false, true}) {
        theme->setDark(dark);
        idle(window, 1200);
        ok = shot(window, out, name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))) && ok;
    }
    theme->setDark(false);
    idle(window);
    return ok;
}

//! The newest stretch of the day, which the first sync brings (the stand-in's timeline
//! holds 20 events): Carol and Dave take turns, with an image at 5, a PDF at 14, a vCard
//! at 16 and a notice at 18.
QJsonArray newest(qint64 startMs)
{
    QJsonArray events;
    for (int i = 0; i < 20; ++i) {
        QJsonObject e{{QStringLiteral("sender"), i % 3 == 0 ? QStringLiteral("dave") : QStringLiteral("carol")},
                      {QStringLiteral("ts"), startMs + qint64(i) * 150000}};
        if (i == 5) {
            e.insert(QStringLiteral("id"), QStringLiteral("img"));
            e.insert(QStringLiteral("kind"), QStringLiteral("image"));
            e.insert(QStringLiteral("body"), QStringLiteral("../../delivery-photo.png"));
        } else if (i == 14) {
            e.insert(QStringLiteral("id"), QStringLiteral("pdf"));
            e.insert(QStringLiteral("kind"), QStringLiteral("file"));
            e.insert(QStringLiteral("body"), QStringLiteral("invoice-2291.pdf"));
        } else if (i == 16) {
            e.insert(QStringLiteral("kind"), QStringLiteral("vcard"));
        } else if (i == 18) {
            e.insert(QStringLiteral("kind"), QStringLiteral("notice"));
            e.insert(QStringLiteral("body"), QStringLiteral("Carol changed the room name"));
        } else {
            e.insert(QStringLiteral("id"), QStringLiteral("t%1").arg(i));
            e.insert(QStringLiteral("kind"), QStringLiteral("text"));
            e.insert(QStringLiteral("body"),
                     i == 10 ? QStringLiteral("Order 2291: twelve boxes of the blue tiles, delivered Thursday before noon.")
                             : QStringLiteral("Message %1 of the order thread, about boxes, dates and who pays the van.").arg(i));
        }
        events.append(e);
    }
    return events;
}

//! The earlier part of the same day, older than what the first sync brings, written to the
//! store as a back-fill would: \a count messages 2 minutes apart from \a startMs.
bool importEarlier(const QString& roomId, const QString& carol, const QString& dave, qint64 startMs, int count)
{
    std::vector<std::vector<database::Value>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({database::Value(QStringLiteral("$early%1").arg(i)), database::Value(roomId),
                        database::Value(i % 3 == 0 ? dave : carol),
                        database::Value(QStringLiteral("Earlier message %1 of the day: sizes, colours and the delivery window.").arg(i + 1)),
                        database::Value(static_cast<std::int64_t>(startMs + qint64(i) * 120000))});
    auto done = database::DatabaseService::instance().appConnection()()->executeMany(
        "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status) "
        "VALUES (?, ?, ?, ?, 'text', ?, 'delivered')",
        std::move(rows));
    spin([&] { return done.isReady(); }, 60000);
    return done.isReady() && !done.hasError();
}

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("chats.record@example.com"), QStringLiteral("cora chats"),
                           QStringLiteral("cora_chats")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QString me = chat::ChatService::instance().userId().value_or(QString());
    const QString localpart = me.mid(1).section(QLatin1Char(':'), 0, 0);
    const qint64 dayStart = QDateTime(QDate::currentDate().addDays(-1), QTime(8, 0)).toMSecsSinceEpoch();
    const qint64 afternoon = dayStart + qint64(kMessages) * 120000;
    const QJsonObject seeded = homeserver(hs, "POST", QStringLiteral("/_test/rooms"),
                                          {{QStringLiteral("creator"), QStringLiteral("carol")},
                                           {QStringLiteral("name"), QStringLiteral("Tile orders")},
                                           {QStringLiteral("members"), QJsonArray{localpart, QStringLiteral("dave")}},
                                           {QStringLiteral("events"), newest(afternoon)}});
    const QString roomId = seeded.value(QStringLiteral("room_id")).toString();
    const QJsonObject ids = seeded.value(QStringLiteral("events")).toObject();
    const QString image = ids.value(QStringLiteral("img")).toString();
    const QString pdf = ids.value(QStringLiteral("pdf")).toString();
    const QString text = ids.value(QStringLiteral("t10")).toString();
    if (roomId.isEmpty() || image.isEmpty() || pdf.isEmpty() ||
        !spin([&] { return countOf("SELECT COUNT(*) FROM chat_events WHERE id = ?", pdf) == 1 &&
                           countOf("SELECT COUNT(*) FROM chat_events WHERE id = ?", image) == 1 &&
                           countOf("SELECT COUNT(*) FROM chat_events WHERE id = ?", text) == 1; },
              180000))
        return fail("the room of the homeserver stand-in did not sync");
    const QString server = me.section(QLatin1Char(':'), 1);
    if (!importEarlier(roomId, QStringLiteral("@carol:") + server, QStringLiteral("@dave:") + server, dayStart, kMessages))
        return fail("the earlier messages of the day could not be written");
    std::printf("walkthrough: the room's newest messages reached the program by sync, %d more of the day before them\n",
                kMessages);

    const std::optional<QString> user = collection::CollectionService::me();
    const QString organisation = organisation::OrganisationService::instance().currentOrganisation().uid;
    const QJsonObject seed{{"organisation", organisation}, {"user", user.value_or(QString())}, {"name", QStringLiteral("Orders")},
                           {"records", 30}, {"drafts", 1}, {"files", false}, {"room", roomId},
                           {"draft_chats", QJsonArray{text, image, pdf}}};
    const QJsonObject collection = QJsonDocument::fromJson(postJson(base + QStringLiteral("/__test/seed_collection"), seed)).object();
    const QString uid = collection.value(QStringLiteral("collection")).toString();
    const QString draft = uid + QStringLiteral("-r%1").arg(collection.value(QStringLiteral("first_seq_no")).toInt() + 29);
    if (uid.isEmpty())
        return std::printf("walkthrough: %s\n", QJsonDocument(collection).toJson().constData()),
               fail("the stand-in did not seed the collection");
    // Opening the collection starts the collection service, whose first sync brings the draft.
    program.router().go(QStringLiteral("/home/collections/") + uid);
    if (!spin([&] { return countOf("SELECT COUNT(*) FROM collection_records WHERE uid = ?", draft) == 1; }, 120000))
        return std::printf("walkthrough: no %s\n", qPrintable(draft)), fail("the draft did not reach the program");

    window->resize(1440, 900);
    program.router().go(QStringLiteral("/home/collections/%1?recordId=%2").arg(uid, draft));
    QQuickItem* list = nullptr;
    if (!spin([&] { return (list = find(window, QStringLiteral("recordChatsList"))) != nullptr; }, 60000))
        return fail("the draft did not open beside its chats");
    auto* chats = qobject_cast<collection::RecordChatsListState*>(list->property("listState").value<QObject*>());
    auto* panel = find(window, QStringLiteral("recordChatsPanel"));
    if (!chats || !panel || !spin([&] { return chats->hasSections() && chats->showAll(); }, 60000))
        return fail("the chats did not open in conversation mode");
    auto* navigator = qobject_cast<collection::RecordChatsNavigator*>(list->property("navigator").value<QObject*>());
    if (!navigator || !spin([&] { return navigator->count() == 3 && navigator->position() == 0; }, 30000))
        return fail("the conversation was not revealed at the first linked message");
    const QStringList shown = chats->shownIds();
    std::printf("walkthrough: the conversation shows %d messages around 3 linked ones\n", int(shown.size()));
    if (!shown.contains(text) || shown.size() > 15 + 10 + 15 + 2)
        return fail("the conversation is not the window around the linked messages");
    if (!shotsBothThemes(window, out, QStringLiteral("record-chats-01-conversation")))
        return false;

    // 1 of 3, 2 of 3, 3 of 3 and round to 1.
    QStringList steps;
    for (int i = 0; i < 3; ++i) {
        navigator->next();
        spin([] { return false; }, 600);
        steps << QString::number(navigator->position() + 1);
    }
    if (steps != QStringList{"2", "3", "1"})
        return std::printf("walkthrough: steps %s\n", qPrintable(steps.join(","))), fail("the find bar did not wrap");
    std::printf("walkthrough: the find bar stepped 1, 2, 3 of 3 and wrapped to 1\n");

    // A selection over two messages is copied, one line each.
    const int first = int(shown.indexOf(text));
    chats->select(first - 1, first);
    chats->copySelection();
    const QString copied = QGuiApplication::clipboard()->text();
    if (!copied.contains(QLatin1String("Order 2291")) || copied.count(QLatin1Char('\n')) != 1)
        return fail("the selection was not copied one message a line");
    idle(window);
    shot(window, out, QStringLiteral("record-chats-02-selection"));
    chats->clearSelection();

    // Plain mode shows the linked messages alone.
    panel->setProperty("showAll", false);
    if (!spin([&] { return chats->shownIds().size() == 3; }, 10000))
        return fail("plain mode does not show the linked messages alone");
    idle(window);
    shot(window, out, QStringLiteral("record-chats-03-plain"));
    panel->setProperty("showAll", true);
    if (!spin([&] { return chats->shownIds().size() == shown.size(); }, 10000))
        return fail("conversation mode did not come back");

    // Narrow: the record page holds the chats instead.
    window->resize(480, 860);
    idle(window, 1500);
    shotsBothThemes(window, out, QStringLiteral("record-chats-04-narrow"));
    window->resize(1440, 900);
    idle(window);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 580000}});
}
