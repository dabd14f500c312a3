// A draft's chats through the real program and the backend and homeserver stand-ins: a
// room's newest messages (an image, a PDF, a vCard and a notice among them) reach the
// program by sync, 240 earlier ones of the same day are written as a back-fill would, a
// seeded draft links three of the synced ones, and the collection screen opens it beside
// its chats in conversation mode at the first linked message; the find bar steps 1 to 3 of
// 3 and wraps; the image is attached to the draft's file field from its menu, and the object
// the backend stores, fetched with curl, is byte for byte (cmp) the homeserver's media; go to
// message opens the chat at that message in a dialog; a selection over two sections is
// copied one message a line (read back with xclip on an X display, else from the program's
// clipboard), and a mouse drag inside one message copies just the characters dragged
// over; the context around the linked messages is drawn; plain mode shows the linked messages alone; on the narrow shell the record
// page lays the draft chats sheet over the record view and go to message opens a sheet;
// light and dark, wide and narrow.
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "features/chat/layouts/ChatWindowState.h"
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
#include "tests/support/QuickItems.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlExpression>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>

#include "tests/app/ProgramPlugins.h"

namespace {

using namespace pellum;
using namespace pellum::test::walkthrough;
using pellum::test::findItem;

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
    auto select = programDatabase().appConnection()()->select(sql, {database::Value(arg)});
    spin([&] { return select.isReady(); });
    return select.hasError() ? -1 : select.result()[0].at(0).toInt();
}

//! The newest stretch of the room, which the first sync brings (the stand-in's timeline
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

//! The day before, older than what the first sync brings, written to the store as a
//! back-fill would: \a count messages 2 minutes apart from \a startMs.
bool importEarlier(const QString& roomId, const QString& carol, const QString& dave, qint64 startMs, int count)
{
    std::vector<std::vector<database::Value>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({database::Value(QStringLiteral("$early%1").arg(i)), database::Value(roomId),
                        database::Value(i % 3 == 0 ? dave : carol),
                        database::Value(QStringLiteral("Earlier message %1 of the day: sizes, colours and the delivery window.").arg(i + 1)),
                        database::Value(static_cast<std::int64_t>(startMs + qint64(i) * 120000))});
    auto done = programDatabase().appConnection()()->executeMany(
        "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status) "
        "VALUES (?, ?, ?, ?, 'text', ?, 'delivered')",
        std::move(rows));
    spin([&] { return done.isReady(); }, 60000);
    return done.isReady() && !done.hasError();
}

//! The first column of the first row \a sql gives for \a arg; empty when none.
QString textOf(const std::string& sql, const QString& arg)
{
    auto select = programDatabase().appConnection()()->select(sql, {database::Value(arg)});
    spin([&] { return select.isReady(); });
    return select.hasError() || select.result().empty() ? QString()
                                                        : QString::fromStdString(select.result()[0].at(0).toText());
}

//! The image message attached to the draft's file field from its menu: the record's value
//! names the stored copy, the push carries it, and the object fetched with curl from the
//! backend's storage is byte for byte the homeserver's media, fetched as Carol.
bool attachImage(collection::RecordChatsListState* chats, const QString& base, const QString& hs, const QString& draft,
                 const QString& fileField, const QString& image)
{
    const int row = int(chats->shownIds().indexOf(image));
    QString entry;
    for (const QVariant& item : chats->menuFor(row)) {
        const QVariantMap m = item.toMap();
        if (m.value(QStringLiteral("action")).toString() == QLatin1String("attach") &&
            m.value(QStringLiteral("fieldUid")).toString() == fileField &&
            m.value(QStringLiteral("disabledReason")).toString().isEmpty())
            entry = fileField;
    }
    if (row < 0 || entry.isEmpty())
        return fail("the image's menu offers no attach to the file field");
    const int pushesBefore = int(recordPushes(base).size());
    chats->choose(row, QStringLiteral("attach"), entry);
    QJsonObject file;
    if (!spin([&] {
            const QJsonArray files = QJsonDocument::fromJson(
                                         textOf("SELECT json FROM collection_record_field_values WHERE entity = ? AND field = '" +
                                                    fileField.toStdString() + "'",
                                                draft)
                                             .toUtf8())
                                         .object()
                                         .value(QStringLiteral("files"))
                                         .toArray();
            file = files.isEmpty() ? QJsonObject() : files.last().toObject();
            return !file.value(QStringLiteral("path")).toString().isEmpty();
        }, 60000))
        return fail("the attached image did not reach the record's file field");
    const QString path = file.value(QStringLiteral("path")).toString();
    const QString bucket = file.value(QStringLiteral("bucket")).toString();
    std::printf("walkthrough: the image was attached as %s/%s\n", qPrintable(bucket), qPrintable(path));
    if (!spin([&] {
            const QStringList pushes = recordPushes(base).mid(pushesBefore);
            return std::any_of(pushes.begin(), pushes.end(),
                               [&](const QString& body) { return body.contains(fileField) && body.contains(path); });
        }, 120000))
        return fail("the record with the attached image was not pushed");

    QTemporaryDir dir;
    const QString stored = dir.filePath(QStringLiteral("stored"));
    const QString media = dir.filePath(QStringLiteral("media"));
    if (!spin([&] {
            return runTool(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), stored,
                                                     base + QStringLiteral("/storage/v1/object/public/%1/%2").arg(bucket, path)}) == 0;
        }, 120000))
        return fail("curl could not fetch the stored image from the backend");
    const QString mxc = textOf("SELECT media_url FROM chat_events WHERE id = ?", image);
    const QJsonObject login = homeserver(hs, "POST", QStringLiteral("/_matrix/client/v3/login"),
                                         {{QStringLiteral("type"), QStringLiteral("m.login.password")},
                                          {QStringLiteral("identifier"), QJsonObject{{QStringLiteral("type"), QStringLiteral("m.id.user")},
                                                                                    {QStringLiteral("user"), QStringLiteral("carol")}}},
                                          {QStringLiteral("password"), QStringLiteral("carol-pw")}});
    const QString token = login.value(QStringLiteral("access_token")).toString();
    if (!mxc.startsWith(QLatin1String("mxc://")) || token.isEmpty())
        return fail("no media address for the image, or Carol could not sign in");
    if (runTool(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + token,
                                          QStringLiteral("-o"), media,
                                          hs + QStringLiteral("/_matrix/client/v1/media/download/") + mxc.mid(6)}) != 0)
        return fail("curl could not fetch the image from the homeserver");
    if (QFileInfo(media).size() == 0 || runTool(QStringLiteral("cmp"), {stored, media}) != 0)
        return fail("the stored image is not the homeserver's media");
    std::printf("walkthrough: cmp: the %lld bytes in storage are the homeserver's media\n", QFileInfo(stored).size());
    return true;
}

//! The list's delegate of row \a row once it is laid out in view, else null.
QQuickItem* rowItem(QQuickItem* listView, int row)
{
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    return item;
}

void centreRow(QQuickItem* listView, int row)
{
    QQmlExpression centre(qmlContext(listView), listView,
                          QStringLiteral("positionViewAtIndex(%1, ListView.Center)").arg(row));
    centre.evaluate();
}

//! The share of \a item's pixels in \a frame that differ from \a background.
double drawnShare(const QImage& frame, QQuickItem* item, QRgb background)
{
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal dpr = frame.devicePixelRatio();
    const QRect pixels = QRect(QPoint(int(box.left() * dpr), int(box.top() * dpr)),
                               QPoint(int(box.right() * dpr) - 1, int(box.bottom() * dpr) - 1))
                             .intersected(frame.rect());
    if (pixels.isEmpty())
        return 0;
    qint64 differing = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            differing += frame.pixel(x, y) != background ? 1 : 0;
    return double(differing) / double(qint64(pixels.width()) * pixels.height());
}

//! The context around the linked messages is drawn, faded, like the rest of the chat: a
//! receded row's bubble shows its text on the screen.
bool contextRowsDrawn(QQuickWindow* window, QQuickItem* listView, collection::RecordChatsListState* chats)
{
    const auto firstReceded = [chats] {
        for (int row = 0; row < chats->rowCount(); ++row)
            if (chats->data(chats->index(row), collection::RecordChatsListState::RecededRole).toBool()
                && chats->data(chats->index(row), collection::RecordChatsListState::KindRole).toString()
                       == QLatin1String("message"))
                return row;
        return -1;
    };
    int receded = firstReceded();
    if (receded < 0)
        return fail("the conversation has no context rows");
    centreRow(listView, receded);
    QPointer<QQuickItem> row;
    QPointer<QQuickItem> bubble;
    const auto laidOut = [&] {
        QQuickItem* item = rowItem(listView, receded);
        row = item ? findItem(item, QStringLiteral("recordChatMessageRow")) : nullptr;
        bubble = row ? row->property("bubble").value<QQuickItem*>() : nullptr;
        return bubble && bubble->width() > 0;
    };
    if (!spin(laidOut, 10000))
        return fail("a context row did not lay out");
    idle(window);
    // The list may have made its delegates again while the window settled (the rows around
    // the linked messages arriving): the row is brought into view and found again.
    for (int again = 0; (!row || !bubble) && again < 3; ++again) {
        receded = firstReceded();
        if (receded < 0)
            return fail("the conversation lost its context rows");
        centreRow(listView, receded);
        if (spin(laidOut, 10000))
            idle(window);
    }
    if (!row || !bubble)
        return fail("a context row did not lay out again");
    const QImage frame = window->grabWindow();
    if (!row || !bubble)
        return fail("a context row went while its frame was taken");
    // The row's own edge is the chat's background, outside the bubble.
    const QPointF edge = row->mapToScene(QPointF(2, row->height() / 2));
    const QRgb background = frame.pixel(int(edge.x() * frame.devicePixelRatio()), int(edge.y() * frame.devicePixelRatio()));
    const double share = drawnShare(frame, bubble, background);
    std::printf("walkthrough: a context row's bubble draws %.1f %% of its pixels apart from the background\n", share * 100);
    return share > 0.05 || fail("a context row around the linked messages is not drawn");
}

//! A mouse drag inside the text of \a eventId's message from its 6th to its 14th
//! character selects just those, and Ctrl+C copies them.
bool selectInsideOneMessage(QQuickWindow* window, QQuickItem* listView, collection::RecordChatsListState* chats,
                            const QString& eventId, const QDir& out)
{
    const int row = int(chats->shownIds().indexOf(eventId));
    chats->select(row, row);
    const QString whole = chats->selectedText();
    chats->clearSelection();
    if (row < 0 || whole.size() < 20)
        return fail("the message to select in has no text");
    centreRow(listView, row);
    QQuickItem* edit = nullptr;
    if (!spin([&] {
            QQuickItem* item = rowItem(listView, row);
            edit = item ? findItem(item, QStringLiteral("recordChatSelectableText")) : nullptr;
            return edit && edit->width() > 0 && edit->property("length").toInt() >= 20;
        }, 10000))
        return fail("the message's text has no character positions");
    idle(window);
    const auto pointOf = [&](int character) {
        QRectF at;
        QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, character));
        return edit->mapToScene(QPointF(at.x() + 0.5, at.y() + at.height() / 2)).toPoint();
    };
    const QPoint from = pointOf(6);
    const QPoint to = pointOf(14);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(window, from + (to - from) * step / 8);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    const QString expected = whole.mid(6, 8);
    if (!spin([&] { return edit->property("selectedText").toString() == expected; }, 5000))
        return std::printf("walkthrough: the text shows \"%s\" selected\n",
                           qPrintable(edit->property("selectedText").toString())),
               fail("the drag did not select the characters dragged over");
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    const char* how = "";
    QString copied;
    spin([&] { return (copied = clipboardText(&how)) == expected; }, 10000);
    if (copied != expected)
        return std::printf("walkthrough: copied \"%s\", not \"%s\"\n", qPrintable(copied), qPrintable(expected)),
               fail("Ctrl+C did not copy the part of the message selected");
    std::printf("walkthrough: a drag inside one message selected and copied \"%s\" (read back from %s)\n",
                qPrintable(copied), how);
    idle(window);
    shot(window, out, QStringLiteral("record-chats-04-selection-in-a-message"));
    chats->clearSelection();
    return spin([&] { return edit->property("selectedText").toString().isEmpty(); }, 5000)
           || fail("clearing the selection left the text selected");
}

//! Go to message on \a eventId: the chat window opens on its room at that message, in the
//! dialog (wide) or the sheet (narrow) named \a popup; then it is closed.
bool goToMessage(QQuickWindow* window, collection::RecordChatsListState* chats, const QString& roomId,
                 const QString& eventId, const QDir& out, const QString& shotName)
{
    chats->choose(int(chats->shownIds().indexOf(eventId)), QStringLiteral("goToMessage"));
    QQuickItem* chatWindow = nullptr;
    chatui::ChatWindowState* state = nullptr;
    if (!spin([&] {
            chatWindow = find(window, QStringLiteral("recordChatsChatWindow"));
            state = chatWindow ? qobject_cast<chatui::ChatWindowState*>(chatWindow->property("state").value<QObject*>()) : nullptr;
            return state && state->loaded() && state->roomId() == roomId && state->initialEventId() == eventId;
        }, 30000))
        return fail("go to message did not open the chat window on the message's room");
    if (!spin([&] { return state->highlightedEventId() == eventId; }, 15000))
        return std::printf("walkthrough: highlighted \"%s\"\n", qPrintable(state->highlightedEventId())),
               fail("the chat did not open at the message");
    std::printf("walkthrough: go to message opened the chat at the message\n");
    if (!shotsBothThemes(window, out, shotName))
        return false;
    QMetaObject::invokeMethod(chatWindow, "back");
    return spin([&] { return find(window, QStringLiteral("recordChatsChatWindow")) == nullptr; }, 10000) ||
           fail("the chat window did not close");
}

bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("chats.record@example.com"), QStringLiteral("cora chats"),
                           QStringLiteral("cora_chats")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const QString me = programChat().userId().value_or(QString());
    const QString localpart = me.mid(1).section(QLatin1Char(':'), 0, 0);
    // Carol with a password, so that the walkthrough can fetch her media as she would.
    homeserver(hs, "POST", QStringLiteral("/_test/users"),
               {{QStringLiteral("username"), QStringLiteral("carol")}, {QStringLiteral("password"), QStringLiteral("carol-pw")},
                {QStringLiteral("displayname"), QStringLiteral("Carol")}});
    const qint64 yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(14, 0)).toMSecsSinceEpoch();
    const qint64 dayBefore = QDateTime(QDate::currentDate().addDays(-2), QTime(8, 0)).toMSecsSinceEpoch();
    const QJsonObject seeded = homeserver(hs, "POST", QStringLiteral("/_test/rooms"),
                                          {{QStringLiteral("creator"), QStringLiteral("carol")},
                                           {QStringLiteral("name"), QStringLiteral("Tile orders")},
                                           {QStringLiteral("members"), QJsonArray{localpart, QStringLiteral("dave")}},
                                           {QStringLiteral("events"), newest(yesterday)}});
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
    if (!importEarlier(roomId, QStringLiteral("@carol:") + server, QStringLiteral("@dave:") + server, dayBefore, kMessages))
        return fail("the earlier messages could not be written");
    std::printf("walkthrough: the room's newest messages reached the program by sync, %d of the day before them\n",
                kMessages);

    // The draft links two messages of yesterday and one of the day before: two sections.
    const QString early = QStringLiteral("$early%1").arg(kMessages / 2);
    const std::optional<QString> user = programSignedInUser();
    const QString organisation = programWorkspaces().currentOrganisation().uid;
    const QJsonObject seed{{"organisation", organisation}, {"user", user.value_or(QString())}, {"name", QStringLiteral("Orders")},
                           {"records", 30}, {"drafts", 1}, {"files", false}, {"room", roomId},
                           {"draft_chats", QJsonArray{text, pdf, early}}};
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
    if (!shown.contains(text) || !shown.contains(image) || !shown.contains(early) || shown.size() > 20 + 15 + 1 + 15)
        return fail("the conversation is not the window around the linked messages");
    // The screen lays a skeleton over everything while a refresh resolves the collection
    // again; the pictures wait for the panel to show.
    spin([&] {
        QQuickItem* main = find(window, QStringLiteral("collectionMain"));
        return main && main->isVisible() && panel->isVisible();
    }, 30000);
    idle(window);
    if (!shotsBothThemes(window, out, QStringLiteral("record-chats-01-conversation")))
        return false;
    auto* listView = list->property("view").value<QQuickItem*>();
    if (!listView || !contextRowsDrawn(window, listView, chats))
        return false;

    // 1 of 3, 2 of 3, 3 of 3 and round to 1.
    QStringList steps;
    for (const int expected : {1, 2, 0}) {
        navigator->next();
        spin([&] { return navigator->position() == expected; }, 5000);
        steps << QString::number(navigator->position() + 1);
    }
    if (steps != QStringList{"2", "3", "1"})
        return std::printf("walkthrough: steps %s\n", qPrintable(steps.join(","))), fail("the find bar did not wrap");
    std::printf("walkthrough: the find bar stepped 1, 2, 3 of 3 and wrapped to 1\n");

    // The unlinked image of the conversation goes to the draft's file field.
    if (!attachImage(chats, base, hs, draft, uid + QStringLiteral("-file"), image))
        return false;
    idle(window);
    shot(window, out, QStringLiteral("record-chats-02-attached"));
    if (!goToMessage(window, chats, roomId, text, out, QStringLiteral("record-chats-03-go-to-message")))
        return false;

    // A selection from the last message of yesterday's section to the first of the day
    // before's is copied, one message a line.
    int boundary = -1;
    for (int row = 1; row < chats->rowCount() && boundary < 0; ++row)
        if (chats->data(chats->index(row), collection::RecordChatsListState::SectionKeyRole) !=
            chats->data(chats->index(row - 1), collection::RecordChatsListState::SectionKeyRole))
            boundary = row;
    if (boundary < 0)
        return fail("the conversation has one section only");
    chats->select(boundary - 1, boundary);
    chats->copySelection();
    const char* how = "";
    QString copied;
    spin([&] {
        copied = clipboardText(&how);
        return copied.contains(QLatin1String("Earlier message"));
    }, 10000);
    const QStringList lines = copied.split(QLatin1Char('\n'));
    if (lines.size() != 2 || !lines.back().startsWith(QLatin1String("Earlier message")) || lines.front().startsWith(QLatin1String("Earlier")))
        return std::printf("walkthrough: copied \"%s\"\n", qPrintable(copied)),
               fail("the selection over two sections was not copied one message a line");
    std::printf("walkthrough: a selection over two sections copied as two lines, read back from %s\n", how);
    idle(window);
    shot(window, out, QStringLiteral("record-chats-04-selection"));
    chats->clearSelection();
    if (!selectInsideOneMessage(window, listView, chats, text, out))
        return false;

    // Plain mode shows the linked messages alone: the three, and the image, whose message
    // the attach linked to the record.
    panel->setProperty("showAll", false);
    if (!spin([&] {
            const QStringList linked = chats->shownIds();
            return linked.size() == 4 && linked.contains(image) && linked.contains(early);
        }, 10000))
        return std::printf("walkthrough: plain mode shows %s\n", qPrintable(chats->shownIds().join(QLatin1Char(' ')))),
               fail("plain mode does not show the linked messages alone");
    idle(window);
    shot(window, out, QStringLiteral("record-chats-05-plain"));
    panel->setProperty("showAll", true);
    if (!spin([&] { return chats->shownIds().size() >= shown.size(); }, 10000))
        return fail("conversation mode did not come back");

    // Narrow: the record page lays the draft chats sheet over the record view.
    window->resize(480, 860);
    QQuickItem* sheet = nullptr;
    QQuickItem* sheetList = nullptr;
    if (!spin([&] {
            sheet = find(window, QStringLiteral("draftChatsSheet"));
            sheetList = sheet ? find(window, QStringLiteral("recordChatsList")) : nullptr;
            QQuickItem* view = find(window, QStringLiteral("recordView"));
            return sheetList && view && view->isVisible() && sheet->isAncestorOf(view) && sheet->isAncestorOf(sheetList);
        }, 30000))
        return fail("the narrow record page does not lay the chats sheet over the record view");
    auto* sheetChats = qobject_cast<collection::RecordChatsListState*>(sheetList->property("listState").value<QObject*>());
    if (!sheetChats || !spin([&] { return sheetChats->hasSections() && sheetChats->showAll(); }, 30000))
        return fail("the sheet's chats did not open in conversation mode");
    idle(window, 1500);
    if (!shotsBothThemes(window, out, QStringLiteral("record-chats-06-narrow-sheet")))
        return false;
    if (!goToMessage(window, sheetChats, roomId, text, out, QStringLiteral("record-chats-07-narrow-go-to-message")))
        return false;
    window->resize(1440, 900);
    idle(window);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 580000}});
}
