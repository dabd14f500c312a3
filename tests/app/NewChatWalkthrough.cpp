// New chats and seen-by through the real program against the local stand-ins: a new user
// links the simulated phone; the new-chat picker, opened as on the chat list, checks the
// number of a contact of the phone as reachable, and a tap has the bridge stand-in create
// the chat, which arrives through sync and opens; an unknown number shows as not found; the
// narrow window shows the picker as a page. A message sent into a bridged group is read by
// its simulated members, and the seen-by list lists them newest first.
// Usage: new_chat_walkthrough [out-dir]
#include "app/bindings/ChatScreenHosts.h"
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "features/chat/new_chat/ContactPickerController.h"
#include "features/chat/new_chat/ContactPickerModal.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatSendSupport.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatService.h"
#include "services/database/service/DatabaseService.h"
#include "testing/homeserver/bridge/PhoneNetwork.h"
#include "tests/app/HomeserverStandIn.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;
namespace phone = pellum::homeserver::bridge;

phone::PhoneShape phoneShape()
{
    phone::PhoneShape shape;
    shape.seed = 41;
    shape.contacts = 30;
    shape.chats = 10;
    shape.messagesPerChat = 2;
    return shape;
}

//! A contact of the simulated phone without a chat yet, as the bridge makes the phone.
QString contactWithoutChat()
{
    phone::PhoneShape shape = phoneShape();
    const auto now = QDateTime::currentMSecsSinceEpoch();
    // Generated twice: the first pass is used just for the phone's own number, which is then set
    // in the shape for the second. Both passes share one `now`, so their time base is identical.
    shape.number = phone::generatePhone(shape, now).number;
    phone::Phone generated = phone::generatePhone(shape, now);
    // Takes the first match in generated order. The bridge is not asked, so a chat made during the
    // run does not count here.
    for (const auto& contact : generated.contacts)
        if (!generated.directChatWith(contact.number))
            return QString::fromStdString(contact.number);
    // An empty string means that the generated contacts have a direct chat already.
    return {};
}

// Runs one query on the program's own connection and waits for it. \a args fill the question marks
// in order. A failed query gives no rows, just as a query without matches does, so polling callers
// take both as "not there yet".
database::Rows select(const char* sql, std::vector<database::Value> args = {})
{
    auto selected = programDatabase().appConnection()()->select(sql, std::move(args));
    spin([&] { return selected.isReady(); });
    return selected.hasError() ? database::Rows{} : selected.result();
}

//! Shows the picker opened from the chat list, once its contacts are loaded.
chat::ContactPickerController* openPicker()
{
    // The modal belongs to the program's chat hosts; its picker() is null while no picker is open.
    auto& modal = *programChatHosts().contactPicker;
    modal.openFrom(QStringLiteral("chat_list"));
    // The null test comes first because the picker may not exist yet on the early rounds. On a
    // timeout the comma drops the value of fail() and null is returned.
    if (!spin([&] { return modal.picker() && !modal.picker()->isLoading(); }, 20000))
        return fail("the contact picker did not open"), nullptr;
    return modal.picker();
}

//! Types \a text and waits for the typed number's check to end.
bool typeNumber(chat::ContactPickerController* picker, const QString& text)
{
    // A result alone is not enough, since one from an earlier query could still be set; the typed
    // number must match the text as well. True means the check ended, not that the number is
    // reachable: that is told by the result's mxid.
    picker->setQuery(text);
    return spin([&] { return picker->typedNumber() == text.trimmed() && picker->newNumberResult().has_value(); }, 30000)
           || fail("the typed number was not checked");
}

// Picks a contact without a chat, since a contact with one would not show that the bridge creates
// a room. The steps depend on each other: the tap needs the finished check, and the room id is
// read from the route the tap leads to.
bool newChatByNumber(QQuickWindow* window, app::Program& program, const QDir& out)
{
    const QString number = contactWithoutChat();
    if (number.isEmpty())
        return fail("the phone has no contact without a chat");
    chat::ContactPickerController* picker = openPicker();
    if (!picker || !typeNumber(picker, number))
        return false;
    // The result can be dereferenced here because typeNumber() returned true, which requires it to
    // be set. An empty mxid is the answer for a number that cannot be reached.
    if (!picker->newNumberResult()->mxid)
        return fail("the contact's number did not show as reachable");
    idle(window);
    if (!shot(window, out, QStringLiteral("new-chat-1-reachable")))
        return false;
    std::printf("walkthrough: %s reachable as %s\n", qPrintable(number), qPrintable(*picker->newNumberResult()->mxid));

    // The picker goes away once the chat opens, so the wait asks the modal again and the local
    // pointer is not used after this call. Matrix room ids begin with "!", which tells an opened
    // room from the bare chat route.
    picker->openTypedNumber();
    auto& modal = *programChatHosts().contactPicker;
    if (!spin([&] { return !modal.picker() && program.router().location().startsWith(QStringLiteral("/home/chat/!")); },
              60000))
        return fail("the created chat did not open");
    // Cuts the 11 characters of the prefix: "/home/chat/!abc:host" becomes "!abc:host".
    const QString roomId = program.router().location().mid(QStringLiteral("/home/chat/").size());
    // The route alone would not prove that the room arrived, so the local store must hold exactly
    // one row for it.
    if (select("SELECT room_id FROM chat_rooms WHERE room_id = ?", {database::Value(roomId)}).size() != 1)
        return fail("the opened room is not in the store");
    std::printf("walkthrough: the bridge made %s, which arrived through sync and opened\n", qPrintable(roomId));
    idle(window);
    return shot(window, out, QStringLiteral("new-chat-2-opened"));
}

bool unknownNumber(QQuickWindow* window, const QDir& out)
{
    // The number keeps its inner spaces: typeNumber() compares with the trimmed text, and trimming
    // takes whitespace off the ends only.
    chat::ContactPickerController* picker = openPicker();
    if (!picker || !typeNumber(picker, QStringLiteral("+1 555 0100 999")))
        return false;
    // The check has ended with a result, but that result must carry no mxid.
    if (picker->newNumberResult()->mxid)
        return fail("an unknown number showed as reachable");
    // The controller's result can be ahead of the scene, so the visible notice is waited for
    // separately.
    if (!spin([&] { QQuickItem* i = find(window, QStringLiteral("identifierNotFound")); return i && i->isVisible(); }))
        return fail("the unknown number does not say it is not found");
    idle(window);
    if (!shot(window, out, QStringLiteral("new-chat-3-not-found")))
        return false;
    // No chat opens for this number, so the picker is closed here before the next scene opens its
    // own.
    programChatHosts().contactPicker->close();
    return true;
}

// Resizes before opening, so the picker is laid out for the narrow window from the start. The wide
// size has to be back at the end, because the first pass of seenBy() works in the wide window.
bool narrowPage(QQuickWindow* window, const QDir& out)
{
    const QSize wide = window->size();
    window->resize(420, 820);
    idle(window);
    chat::ContactPickerController* picker = openPicker();
    if (!picker || !typeNumber(picker, contactWithoutChat()))
        return false;
    // The back button marks the page form; it must be visible, not merely present in the item
    // tree.
    if (!spin([&] { QQuickItem* i = find(window, QStringLiteral("pickerBack")); return i && i->isVisible(); }))
        return fail("the narrow window does not show the picker as a page");
    idle(window);
    // The outcome is kept rather than returned at once, so the picker is closed and the window
    // restored even when the picture fails.
    const bool taken = shot(window, out, QStringLiteral("new-chat-4-page"));
    programChatHosts().contactPicker->close();
    window->resize(wide);
    idle(window);
    return taken;
}

//! A group chat of the linked phone, once its members are in the store.
QString bridgedGroup()
{
    QString group;
    // Rooms and members may arrive at different times, so the query repeats until a group with a
    // bridge account has at least three member rows. After 90 seconds the string is still empty,
    // which the caller tests. With several matches, whichever row the database returns first is
    // taken.
    spin([&] {
        const auto rows = select("SELECT r.room_id FROM chat_rooms r WHERE r.type = 'group' AND r.bridge_account_id IS NOT NULL "
                                 "AND (SELECT COUNT(*) FROM chat_room_members m WHERE m.room_id = r.room_id) >= 3 LIMIT 1");
        if (!rows.empty())
            group = rows[0].at(0).toQString();
        return !group.isEmpty();
    }, 90000);
    return group;
}

//! The message's row, once the window shows it.
QQuickItem* rowOf(QQuickWindow* window, const QString& eventId)
{
    // Depth-first search over the visual tree with an explicit stack; the child pushed last is
    // looked at first.
    std::vector<QQuickItem*> open{window->contentItem()};
    while (!open.empty()) {
        QQuickItem* item = open.back();
        open.pop_back();
        // Other items may carry the same eventId, so the row is told apart by also having a
        // spaceAbove property. A missing property reads as an empty string, hence \a eventId must
        // not be empty.
        if (item->isVisible() && item->property("eventId").toString() == eventId && item->inherits("QQuickItem")
            && item->property("spaceAbove").isValid())
            return item;
        for (QQuickItem* child : item->childItems())
            open.push_back(child);
    }
    return nullptr;
}

//! A right click on the message's row, then its information in the message's menu.
bool fromContextMenu(QQuickWindow* window, const QString& eventId)
{
    QQuickItem* row = nullptr;
    // The lambda stores the row it found, so the pointer can be used after the wait.
    if (!spin([&] { return (row = rowOf(window, eventId)) != nullptr; }, 30000))
        return fail("the sent message's row did not show");
    // On the bubble itself: the row's other parts (the footline, the hover strip) take
    // their own clicks.
    QQuickItem* bubble = nullptr;
    // Searches inside this row only, so another message's bubble cannot be hit; the loop stops at
    // the first visible one.
    std::vector<QQuickItem*> open{row};
    while (!open.empty() && !bubble) {
        QQuickItem* item = open.back();
        open.pop_back();
        if (item->objectName() == QLatin1String("textBubble") && item->isVisible())
            bubble = item;
        for (QQuickItem* child : item->childItems())
            open.push_back(child);
    }
    // Without a bubble the click lands 60 px from the row's right edge and 12 px above its bottom:
    // in a row of 600 by 80 that is (540, 68), before mapping to the scene.
    const QPointF centre = bubble ? bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2))
                                  : row->mapToScene(QPointF(row->width() - 60, row->height() - 12));
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, centre.toPoint());
    QQuickItem* entry = nullptr;
    if (!spin([&] { entry = find(window, QStringLiteral("messageMenu_info")); return entry && entry->isVisible(); }, 10000))
        return fail("the message's menu did not offer its information");
    // The menu has to settle before its entry's position is read, or the click could go where the
    // entry was a moment ago.
    idle(window);
    const QPointF at = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    return true;
}

// Sends through the service, then waits in turn for the event id, a reader's receipt and the list.
// The id is needed to find the row, and the send time to tell new receipts from old ones.
bool seenBy(QQuickWindow* window, app::Program& program, const QDir& out)
{
    const QString group = bridgedGroup();
    if (group.isEmpty())
        return fail("no bridged group with members arrived");
    // The group must be on screen, because the wide pass right-clicks the message's row there.
    program.router().go(QStringLiteral("/home/chat/") + group);
    auto& service = programChat();
    Future<std::optional<chat::ChatRoom>> room = service.queries().fetchRoom(group);
    // Three outcomes end here: the read did not finish, it failed, or it found no such room.
    if (!spin([&] { return room.isReady(); }) || room.hasError() || !room.result())
        return fail("the group could not be read");
    Future<void> sent = service.sender().sendText(*room.result(), QStringLiteral("Who has seen this?"), {});
    if (!spin([&] { return sent.isReady(); }, 30000) || sent.hasError())
        return fail("the message was not sent");
    // The message's stored row once the homeserver gave it its id, then its readers' receipts.
    QString eventId;
    qint64 sentAt = 0;
    // Matrix event ids start with "$", so the LIKE skips a row that has another kind of id. Id and
    // server time come from the same row and so belong together.
    spin([&] {
        const auto rows = select("SELECT id, server_ts FROM chat_events WHERE room_id = ? AND content = ? AND id LIKE '$%'",
                                 {database::Value(group), database::Value("Who has seen this?")});
        if (!rows.empty()) {
            eventId = rows[0].at(0).toQString();
            sentAt = rows[0].at(1).toInt();
        }
        return !eventId.isEmpty();
    }, 60000);
    if (eventId.isEmpty())
        return fail("the sent message did not come back from the homeserver");
    // Counts members who have read up to the message or beyond and whose receipt is public. With a
    // message at 1000, a member at 1000 counts and one at 999 does not.
    const char* readers = "SELECT COUNT(*) FROM chat_room_members WHERE room_id = ? AND last_read_ts >= ? "
                          "AND last_read_is_private = 0";
    // COUNT gives a row even for zero readers, so an empty result here means that the query
    // failed; it is simply tried again.
    if (!spin([&] {
            const auto rows = select(readers, {database::Value(group), database::Value(static_cast<std::int64_t>(sentAt))});
            return !rows.empty() && rows[0].at(0).toInt() >= 1;
        }, 60000))
        return fail("no simulated member's read receipt arrived");

    // Opened through the one entry point the message views use.
    QQmlEngine* engine = qmlEngine(window);
    QQmlComponent opener(engine);
    // A small QML object forwards to MessageInfoScreen.open, which makes the QML call reachable
    // from C++. It is built in the window's own engine, and a compile error shows as a null object
    // below.
    opener.setData("import QtQuick\nimport Pellum.Features.Chat\nQtObject {\n"
                   "    function open(parentItem, roomId, eventId) { return MessageInfoScreen.open(parentItem, roomId, eventId) }\n}\n",
                   QUrl(QStringLiteral("qrc:/new-chat-walkthrough.qml")));
    std::unique_ptr<QObject> calls(opener.create());
    if (!calls)
        return fail(opener.errorString().toUtf8().constData());
    // Wide first, through the message's menu, then narrow, through the direct call. The order
    // matters: the narrow size is not undone within the loop.
    for (const bool narrow : {false, true}) {
        if (narrow)
            window->resize(420, 820);
        idle(window);
        if (narrow) {
            QVariant host;
            // Functions written in QML take and return QVariant, so the arguments and the result
            // are wrapped to match the signature.
            QMetaObject::invokeMethod(calls.get(), "open", Q_RETURN_ARG(QVariant, host),
                                      Q_ARG(QVariant, QVariant::fromValue(window->contentItem())), Q_ARG(QVariant, group),
                                      Q_ARG(QVariant, eventId));
        } else if (!fromContextMenu(window, eventId)) {
            return false;
        }
        // A list that is present but empty is not enough; it needs at least one reader, as its
        // model may fill after it appears.
        if (!spin([&] { QQuickItem* list = find(window, QStringLiteral("seenByList"));
                        return list && list->isVisible() && list->property("count").toInt() >= 1; }, 20000))
            return fail("the seen-by list shows no reader");
        QQuickItem* list = find(window, QStringLiteral("seenByList"));
        std::printf("walkthrough: seen by %d (%s)\n", list->property("count").toInt(), narrow ? "sheet" : "popover");
        if (!shot(window, out, narrow ? QStringLiteral("seen-by-2-sheet") : QStringLiteral("seen-by-1-popover")))
            return false;
        // Escape closes the popover or sheet. The wait afterwards gives the old list time to go,
        // so that the second pass does not find it in place of its own.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &escape);
        QKeyEvent released(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &released);
        spin([&] { return find(window, QStringLiteral("seenByList")) == nullptr; }, 5000);
    }
    return true;
}

// The scenes need this order: an account, a chat sync, a linked phone, then the account's bridge
// in the repository. The first step that fails ends the walk.
bool walk(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs, const QDir& out)
{
    if (!newUserToChatHome(window, program, base, QStringLiteral("nina.newchat@example.com"), QStringLiteral("nina newchat"),
                           QStringLiteral("nina_newchat")))
        return false;
    if (!spin(chatConnected, 60000))
        return fail("the chat service did not sign in to the homeserver and sync");
    const phone::PhoneShape shape = phoneShape();
    // Built from phoneShape() too, so the linked phone has the contacts that contactWithoutChat()
    // looks through.
    const QJsonObject phoneBody{{QStringLiteral("seed"), static_cast<qint64>(shape.seed)},
                                {QStringLiteral("contacts"), static_cast<qint64>(shape.contacts)},
                                {QStringLiteral("chats"), static_cast<qint64>(shape.chats)},
                                {QStringLiteral("messages"), static_cast<qint64>(shape.messagesPerChat)}};
    if (!linkSimulatedPhone(hs, phoneBody, {{QStringLiteral("read_delay_ms"), 300}}))
        return false;
    chat::Bridges& bridges = programChatRepository().bridges();
    // Each round asks for a fresh sync and gives it up to 10 seconds, rather than just watching
    // the list, so an account that was not ready in one round can be found in the next.
    if (!spin([&] {
            Future<void> synced = bridges.syncBridge(bridges.whatsAppNetwork());
            spin([&] { return synced.isReady(); }, 10000);
            return !bridges.whatsAppNetwork().bridges().empty();
        }, 30000))
        return fail("the linked account did not show");
    return newChatByNumber(window, program, out) && unknownNumber(window, out) && narrowPage(window, out)
           && seenBy(window, program, out);
}

} // namespace

int main(int argc, char* argv[])
{
    return chatWalkthroughMain(argc, argv, {{walk, 280000}});
}
