// The forward menu's room picker on scripted chat reads (paging, searches that overtake
// each other, selection, a failed page) and the sequential forward that stops at the
// first failure.
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/forward/ForwardMessages.h"
#include "features/chat/forward/ForwardRoomPicker.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>

using namespace pellum;
using namespace pellum::test;

namespace {

chat::ChatRoom room(const QString& id, const QString& name)
{
    chat::ChatRoom::Fields f;
    f.name = name;
    return chat::ChatRoom(id, std::move(f));
}

// Holds searches back until a test answers them, while fetches of rooms are answered at once. The
// ports capture the fixture, so the picker is declared last and destroyed first.
class ForwardRoomPickerTest : public ::testing::Test
{
protected:
    ForwardRoomPickerTest()
    {
        // 45 rooms make two full pages of 20 and a last one of 5.
        for (int i = 1; i <= 45; ++i)
            all.push_back(room(QStringLiteral("!r%1").arg(i), QStringLiteral("Room %1").arg(i)));
        chatui::ForwardRoomPorts ports;
        ports.searchRoomIds = [this](const QString& query) {
            Completer<std::vector<QString>> done;
            // Keeps a copy of the completer, which shares its future with the one handed out. The
            // test can so complete searches later and in any order.
            searches.push_back({query, done});
            return done.future();
        };
        ports.fetchRoomsByIds = [this](const QSet<QString>& ids) {
            ++fetches;
            if (failFetch)
                return Future<std::map<QString, chat::ChatRoom>>::failed(std::make_exception_ptr(std::runtime_error("offline")));
            // The map is sorted by id as text, where !r10 comes before !r2. The order of the
            // search result is therefore lost here, and the picker has to restore it from the ids
            // it was given.
            std::map<QString, chat::ChatRoom> found;
            for (const auto& r : all)
                if (ids.contains(r.id()))
                    found.emplace(r.id(), r);
            return Future<std::map<QString, chat::ChatRoom>>::ready(std::move(found));
        };
        picker = std::make_unique<chatui::ForwardRoomPicker>(std::move(ports));
    }

    //! Answers the search for \a query with the rooms whose name contains it.
    void answer(std::size_t which)
    {
        // which counts the searches from 0 in the order the picker started them. The match ignores
        // case and outer spaces, so "Room 4" finds Room 4 and Rooms 40 to 45.
        std::vector<QString> ids;
        for (const auto& r : all)
            if (r.displayName().contains(searches[which].first.trimmed(), Qt::CaseInsensitive))
                ids.push_back(r.id());
        searches[which].second.complete(ids);
        settle();
    }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < picker->rowCount(); ++i)
            out << picker->data(picker->index(i), chatui::ForwardRoomPicker::NameRole).toString();
        return out;
    }

    // The rooms that both answer() and the fetch port read; a test may replace them before it
    // starts a search.
    std::vector<chat::ChatRoom> all;
    std::vector<std::pair<QString, Completer<std::vector<QString>>>> searches;
    int fetches = 0;
    bool failFetch = false;
    std::unique_ptr<chatui::ForwardRoomPicker> picker;
};

TEST_F(ForwardRoomPickerTest, FortyFiveChatsArriveTwentyAtATimeAsTheListNearsItsEnd)
{
    picker->search();
    EXPECT_TRUE(picker->initialLoading());
    EXPECT_TRUE(picker->showsRecentHeading());
    answer(0);
    EXPECT_EQ(picker->rowCount(), 20);
    EXPECT_TRUE(picker->hasMore());
    EXPECT_FALSE(picker->initialLoading());
    // Scrolled, but more than 56 from the end: nothing more.
    picker->scrolled(100, 157);
    settle();
    EXPECT_EQ(picker->rowCount(), 20);
    // One step further leaves 157 - 101 = 56, which is enough to load the next page; 157 - 100 =
    // 57 was not.
    picker->scrolled(101, 157);
    settle();
    EXPECT_EQ(picker->rowCount(), 40);
    picker->scrolled(500, 500);
    settle();
    EXPECT_EQ(picker->rowCount(), 45);
    EXPECT_FALSE(picker->hasMore());
    // At the very end again, but with hasMore false: this must not start a fourth fetch. The three
    // counted below are the pages of 20, 20 and 5.
    picker->scrolled(500, 500);
    settle();
    EXPECT_EQ(fetches, 3);
    EXPECT_EQ(names().front(), QStringLiteral("Room 1"));
    EXPECT_EQ(names().back(), QStringLiteral("Room 45"));
}

TEST_F(ForwardRoomPickerTest, OnlyTheLastSearchReachesTheListAndNothingMatchedSaysSo)
{
    picker->search();
    answer(0);
    // Two searches are now open, number 1 for "Room 4" and number 2 for "Room 44". The first would
    // give seven rows and the second gives one, so a stale answer that got through would be seen.
    picker->setSearchText(QStringLiteral("Room 4"));
    picker->setSearchText(QStringLiteral("Room 44"));
    EXPECT_FALSE(picker->showsRecentHeading());
    // The newer answer first, then the stale one: the stale one is dropped.
    answer(2);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Room 44")});
    answer(1);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Room 44")});

    picker->setSearchText(QStringLiteral("nobody"));
    // The previous rows stay until the new search answers.
    EXPECT_EQ(picker->rowCount(), 1);
    // No room name contains the text, so the search succeeds with no ids. Only then are the old
    // rows removed.
    answer(3);
    EXPECT_EQ(picker->rowCount(), 0);
    EXPECT_FALSE(picker->initialLoading()) << "the no-results text, not a spinner";
    EXPECT_FALSE(picker->hasMore());
}

TEST_F(ForwardRoomPickerTest, OneChatIsSelectedAtATimeAndASearchClearsIt)
{
    picker->search();
    answer(0);
    picker->toggle(QStringLiteral("!r2"));
    EXPECT_EQ(picker->selectedRoomId(), QStringLiteral("!r2"));
    picker->toggle(QStringLiteral("!r3"));
    EXPECT_EQ(picker->selectedRoomId(), QStringLiteral("!r3"));
    // Rows count from 0, so row 1 is !r2, which must have lost its mark, and row 2 is !r3.
    EXPECT_FALSE(picker->data(picker->index(1), chatui::ForwardRoomPicker::SelectedRole).toBool());
    EXPECT_TRUE(picker->data(picker->index(2), chatui::ForwardRoomPicker::SelectedRole).toBool());
    EXPECT_EQ(picker->selectedRoom()->id(), QStringLiteral("!r3"));
    // Toggling the selected room again clears the selection. The id below, which belongs to no
    // listed room, must not become the selection either.
    picker->toggle(QStringLiteral("!r3"));
    EXPECT_EQ(picker->selectedRoomId(), QString());
    picker->toggle(QStringLiteral("!unknown"));
    EXPECT_EQ(picker->selectedRoomId(), QString());
    picker->toggle(QStringLiteral("!r1"));
    // The search is never answered here, so the selection has to go as soon as the text changes
    // and not when the new rows arrive.
    picker->setSearchText(QStringLiteral("Room"));
    EXPECT_EQ(picker->selectedRoomId(), QString());
}

TEST_F(ForwardRoomPickerTest, AFailedPageEndsLoadingAndOffersARetry)
{
    // The search itself succeeds and the fetch of its rooms fails, so the picker knows the ids but
    // has no rows.
    failFetch = true;
    picker->search();
    answer(0);
    EXPECT_TRUE(picker->loadFailed());
    EXPECT_FALSE(picker->loadingMore());
    EXPECT_FALSE(picker->initialLoading());
    failFetch = false;
    // No second search is answered in this test, so the rows can come only from fetching the page
    // again with the ids already found.
    picker->retry();
    settle();
    EXPECT_FALSE(picker->loadFailed());
    EXPECT_EQ(picker->rowCount(), 20);
}

TEST_F(ForwardRoomPickerTest, BlankNamesAreLeftToTheViewAndColoursComeFromTheId)
{
    all = {room(QStringLiteral("!blank"), QStringLiteral("   ")), room(QStringLiteral("!empty"), QString())};
    picker->search();
    searches[0].second.complete({QStringLiteral("!blank"), QStringLiteral("!empty")});
    settle();
    ASSERT_EQ(picker->rowCount(), 2);
    // A name of nothing but spaces comes out empty, just like a missing one, so the view has a
    // single case to handle. The colour seed is the room's id and works without a name.
    EXPECT_EQ(picker->data(picker->index(0), chatui::ForwardRoomPicker::NameRole).toString(), QString());
    EXPECT_EQ(picker->data(picker->index(1), chatui::ForwardRoomPicker::ColourSeedRole).toString(), QStringLiteral("!empty"));
}

TEST(ForwardMessagesTest, AFailureStopsTheRestAndShowsTheErrorOnce)
{
    // One run of forwarding three events: which one is refused, whether the view still exists, and
    // what must be counted and shown.
    struct Case {
        int failAt; // -1: none
        bool viewAlive;
        int forwarded;
        std::vector<std::string> shown;
        int failures;
    };
    // In the second case $1 goes through, $2 is refused and $3 is never tried, so one is forwarded
    // and a single error is shown. In the two cases without a view the forwarding and the failure
    // count stay the same, but no message appears.
    for (const Case& c : {Case{-1, true, 3, {"ok chat.forwarded"}, 0}, Case{1, true, 1, {"error chat.forward_failed"}, 1},
                          Case{0, false, 0, {}, 1}, Case{-1, false, 3, {}, 0}}) {
        SCOPED_TRACE(c.failAt);
        std::vector<QString> sent;
        std::vector<std::string> shown;
        int counted = 0;
        int failures = 0;
        chatui::ForwardPorts ports;
        ports.forwardEvent = [&](const chat::ChatRoom&, const chat::ChatEvent& e) {
            // The number of attempts so far is the index of the current event, since the refused
            // attempt is recorded as well. That is why sent ends with failAt + 1 entries after a
            // failure.
            if (int(sent.size()) == c.failAt) {
                sent.push_back(QStringLiteral("failed ") + e.id());
                return Future<void>::failed(std::make_exception_ptr(std::runtime_error("refused")));
            }
            sent.push_back(e.id());
            return Future<void>::ready();
        };
        ports.messageForwarded = [&](const chat::ChatRoom&, const chat::ChatEvent&) { ++counted; };
        ports.actionFailed = [&] { ++failures; };
        ports.viewAlive = [&] { return c.viewAlive; };
        ports.showSuccess = [&](const QString& key) { shown.push_back("ok " + key.toStdString()); };
        ports.showError = [&](const QString& key) { shown.push_back("error " + key.toStdString()); };
        std::vector<chat::ChatEvent> events;
        for (const char* id : {"$1", "$2", "$3"}) {
            chat::ChatEvent::Fields f;
            f.id = QString::fromLatin1(id);
            events.emplace_back(std::move(f));
        }
        const int forwarded = await(chatui::ForwardMessages::forwardAll(ports, room(QStringLiteral("!t"), QStringLiteral("T")), events));
        EXPECT_EQ(forwarded, c.forwarded);
        EXPECT_EQ(counted, c.forwarded);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(int(sent.size()), c.failAt < 0 ? 3 : c.failAt + 1) << "nothing after the failure is sent";
    }
}

//! Stands for the chat window's state: pickers over 45 chats, and a record of forwards.
class FakeForwardState : public QObject
{
    Q_OBJECT
public:
    // Called by QML through its name. Unlike in the fixture above, searches and fetches are
    // answered at once, so the menu fills without help from the test.
    Q_INVOKABLE QObject* createForwardPicker()
    {
        chatui::ForwardRoomPorts ports;
        ports.searchRoomIds = [](const QString& query) {
            std::vector<QString> ids;
            for (int i = 1; i <= 45; ++i)
                if (QStringLiteral("Room %1").arg(i).contains(query.trimmed()))
                    ids.push_back(QStringLiteral("!r%1").arg(i));
            return Future<std::vector<QString>>::ready(ids);
        };
        ports.fetchRoomsByIds = [](const QSet<QString>& ids) {
            std::map<QString, chat::ChatRoom> found;
            for (const QString& id : ids)
                found.emplace(id, room(id, QStringLiteral("Room ") + id.mid(2)));
            return Future<std::map<QString, chat::ChatRoom>>::ready(found);
        };
        auto* picker = new chatui::ForwardRoomPicker(std::move(ports));
        // The picker has no parent, so it is given to the QML engine, which deletes it once no
        // script refers to it any longer.
        QQmlEngine::setObjectOwnership(picker, QQmlEngine::JavaScriptOwnership);
        return picker;
    }
    Q_INVOKABLE void forwardSelection(QObject* picker) { forwardedTo << qobject_cast<chatui::ForwardRoomPicker*>(picker)->selectedRoomId(); }

    QStringList forwardedTo;
};

TEST(ForwardMenuViewTest, APopoverOfChatsWhoseSendButtonForwardsIntoTheSelectedOne)
{
    ScopedTheme theme;
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    theme.giveTo(engine);
    ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    FakeForwardState state;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Pellum.Features.Chat\n"
                      "ApplicationWindow { id: win; width: 1200; height: 800; visible: true; property var state\n"
                      " property alias menu: menu\n ForwardMessageMenu { id: menu; windowState: win.state } }",
                      QUrl());
    // The state is passed as an initial property, so the menu's windowState binding has its value
    // from the start and not only after creation.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue<QObject*>(&state)}})));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QObject* menu = window->property("menu").value<QObject*>();
    // The parameter of an untyped QML function is a QVariant, so the point has to be wrapped in
    // one for the call to match.
    QMetaObject::invokeMethod(menu, "open", Q_ARG(QVariant, QVariant::fromValue(QPointF(100, 120))));
    settle();
    QObject* popover = window->findChild<QObject*>(QStringLiteral("forwardPopover"));
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->property("visible").toBool());
    EXPECT_DOUBLE_EQ(popover->property("width").toDouble(), 340);
    QQuickItem* rooms = findItem(window->contentItem(), QStringLiteral("forwardRooms"));
    ASSERT_TRUE(rooms);
    EXPECT_EQ(rooms->height(), 320);
    // 20 of the 45 chats: opening the menu loads the first page and no more.
    EXPECT_EQ(rooms->property("count").toInt(), 20);
    QQuickItem* send = findItem(rooms->parentItem(), QStringLiteral("forwardSend"));
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isVisible());

    // A tap on the first chat selects it; the send button forwards there and closes.
    QQuickItem* first = nullptr;
    // The view's content item may hold other items besides the rows, and child order need not be
    // the order on screen. So the first chat is the forwardRoom item with the smallest y.
    for (QQuickItem* item : rooms->property("contentItem").value<QQuickItem*>()->childItems())
        if (item->objectName() == QLatin1String("forwardRoom") && (!first || item->y() < first->y()))
            first = item;
    ASSERT_TRUE(first);
    // The click needs window coordinates, so the middle of the row is mapped to the scene. This
    // goes through real mouse handling, unlike a call by name.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, first->mapToScene({first->width() / 2, first->height() / 2}).toPoint());
    settle();
    EXPECT_TRUE(send->isVisible());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, send->mapToScene({send->width() / 2, send->height() / 2}).toPoint());
    settle();
    EXPECT_EQ(state.forwardedTo, QStringList{QStringLiteral("!r1")});
    EXPECT_FALSE(popover->property("visible").toBool());

    // Opened at a button by the bottom-right corner, it stays inside the window once filled.
    QMetaObject::invokeMethod(menu, "open", Q_ARG(QVariant, QVariant::fromValue(QPointF(1150, 790))));
    settle();
    ASSERT_TRUE(popover->property("visible").toBool());
    // The popover moves up once its list has filled it, which a loaded machine may draw a
    // few passes of the event loop later.
    const auto bottom = [&] { return popover->property("y").toDouble() + popover->property("height").toDouble(); };
    // The result is not used, because the expectations below repeat both conditions and report the
    // actual values when the five seconds run out.
    spinUntil([&] { return popover->property("height").toDouble() > 320 && bottom() <= 800 - 8; },
              std::chrono::seconds(5));
    EXPECT_GT(popover->property("height").toDouble(), 320);
    // Opened at x 1150, a width of 340 would reach 1490 in a window of 1200. To keep 8 from the
    // edge the popover has to move left to 852 or less.
    EXPECT_LE(popover->property("x").toDouble() + 340, 1200 - 8);
    EXPECT_LE(bottom(), 800 - 8);
}

} // namespace

#include "ForwardRoomPickerTest.moc"
