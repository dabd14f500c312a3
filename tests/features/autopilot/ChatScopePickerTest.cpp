// The chat picker over a fake chat list: its pages, its ticks in pick order, its answers,
// a failed page tried again; and the watch panel picking chats through it.
#include "features/autopilot/picker/ChatScopePicker.h"
#include "features/autopilot/state/AutopilotWatchPanelModel.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <memory>

namespace pellum::test {
namespace {

using autopilot::ChatScopePicker;
using autopilot::PickedRoom;

// Ids look like "!r3:x" for 3. The fake `fetchRooms` cuts the number back out from between the two
// leading characters and the colon, so both must change together.
QString roomId(int i)
{
    return QStringLiteral("!r%1:x").arg(i);
}

class ChatScopePickerTest : public ::testing::Test
{
protected:
    //! A chat list of \a count chats; the chat list knows all but \a unknown.
    void chats(int count, QSet<QString> unknown = {})
    {
        // Replaces the whole list, so call it before `picker()`, whose start already asks for the
        // first page.
        ids.clear();
        for (int i = 1; i <= count; ++i)
            ids.push_back(roomId(i));
        m_unknown = std::move(unknown);
    }

    autopilot::ChatScopePickerPorts ports()
    {
        // The ports capture the fixture and read its fields at the time of the call, so a test can
        // change `failPages` between pages. The picker must not outlive the fixture.
        autopilot::ChatScopePickerPorts p;
        p.roomIds = [this] { return Future<std::vector<QString>>::ready(ids); };
        p.fetchRooms = [this](QSet<QString> wanted) -> Future<std::map<QString, PickedRoom>> {
            // Noted before the failure check, so a page that fails counts as asked for too.
            asked.push_back(wanted.size());
            // Counts down, so a value of 1 fails the first page and lets the retry through.
            if (failPages > 0) {
                --failPages;
                return Future<std::map<QString, PickedRoom>>::failed(std::make_exception_ptr(std::runtime_error("offline")));
            }
            std::map<QString, PickedRoom> out;
            // An unknown id is left out of the answer without an error: 20 wanted ids with one
            // unknown give 19 rooms.
            for (const QString& id : wanted)
                if (!m_unknown.contains(id))
                    out.emplace(id, PickedRoom{id, QStringLiteral("Chat ") + id.mid(2, id.indexOf(QLatin1Char(':')) - 2),
                                               QStringLiteral("https://hs.example/") + id,
                                               QVariantMap{{QStringLiteral("Authorization"), QStringLiteral("Bearer t")}}});
            return Future<std::map<QString, PickedRoom>>::ready(out);
        };
        p.confirmLabel = [](int count) { return QStringLiteral("add %1").arg(count); };
        return p;
    }

    // Returns a started picker whose first page has already arrived or failed. The chats in
    // `initial` count as picked before the first tick.
    std::unique_ptr<ChatScopePicker> picker(std::vector<PickedRoom> initial = {})
    {
        auto made = std::make_unique<ChatScopePicker>(ports(), QStringLiteral("Picked chats"), std::move(initial));
        made->start();
        settle();
        return made;
    }

    static QStringList idsOf(const std::vector<PickedRoom>& rooms)
    {
        QStringList out;
        for (const PickedRoom& room : rooms)
            out << room.id;
        return out;
    }
    // The place of a chat among the ticks, counted from 1; 0 for a listed chat that is not ticked,
    // and -1 when no loaded row has that id.
    static int orderOf(const ChatScopePicker& p, const QString& id)
    {
        for (int row = 0; row < p.rowCount(); ++row)
            if (p.data(p.index(row), ChatScopePicker::RoomIdRole).toString() == id)
                return p.data(p.index(row), ChatScopePicker::OrderRole).toInt();
        return -1;
    }

    std::vector<QString> ids;
    // How many ids each page asked for, in call order.
    std::vector<qsizetype> asked;
    int failPages = 0;

private:
    QSet<QString> m_unknown;
};

TEST_F(ChatScopePickerTest, TheChatsComeTwentyAtATimeAsTheListNearsItsEndInTheChatListsOrder)
{
    // 45 ids make pages of 20, 20 and 5. With the third chat unknown, the row count goes 19, 39,
    // 44.
    chats(45, {roomId(3)});
    auto p = picker();
    EXPECT_EQ(p->rowCount(), 19) << "a chat the list does not know is left out";
    EXPECT_EQ(p->data(p->index(0), ChatScopePicker::RoomIdRole).toString(), roomId(1));
    // The unknown chat leaves no gap: rows 0 to 2 hold chats 1, 2 and 4.
    EXPECT_EQ(p->data(p->index(2), ChatScopePicker::RoomIdRole).toString(), roomId(4));
    EXPECT_EQ(p->data(p->index(2), ChatScopePicker::AvatarUrlRole).toString(), QStringLiteral("https://hs.example/") + roomId(4));
    EXPECT_EQ(p->data(p->index(2), ChatScopePicker::AvatarHeadersRole).toMap().value(QStringLiteral("Authorization")),
              QStringLiteral("Bearer t"))
        << "each picture with its own headers, which the avatar sends only to the homeserver";
    EXPECT_TRUE(p->hasMore());
    p->scrolled(100, 400);
    settle();
    EXPECT_EQ(p->rowCount(), 19) << "far from the end";
    // Against the same 400, a position of 100 loaded nothing and 350 loads the next page.
    p->scrolled(350, 400);
    settle();
    EXPECT_EQ(p->rowCount(), 39);
    p->scrolled(800, 800);
    settle();
    EXPECT_EQ(p->rowCount(), 44);
    EXPECT_FALSE(p->hasMore());
    // After the last page, asking for more sends no request, which the three sizes below confirm.
    p->loadMore();
    settle();
    // These are ids asked for, not rows gained, so the first page counts 20 although it showed 19.
    EXPECT_EQ(asked, (std::vector<qsizetype>{20, 20, 5}));
}

TEST_F(ChatScopePickerTest, TicksKeepThePickOrderAfterTheChatsPickedAtTheStart)
{
    chats(5);
    // The chat picked beforehand holds place 1, so the three ticks that follow take places 2, 3
    // and 4.
    auto p = picker({PickedRoom{roomId(4), QStringLiteral("Chat r4"), {}, {}}});
    EXPECT_EQ(p->confirmLabel(), QStringLiteral("add 1"));
    p->toggle(roomId(2));
    p->toggle(roomId(1));
    p->toggle(roomId(5));
    EXPECT_EQ(orderOf(*p, roomId(4)), 1);
    EXPECT_EQ(orderOf(*p, roomId(5)), 4);
    // A second toggle takes the tick away and closes the gap: chat 1 moves from 3 to 2 and chat 5
    // from 4 to 3.
    p->toggle(roomId(2));
    EXPECT_EQ(orderOf(*p, roomId(2)), 0);
    EXPECT_EQ(orderOf(*p, roomId(1)), 2) << "later ticks move up";
    EXPECT_EQ(p->confirmLabel(), QStringLiteral("add 3"));
    p->toggle(QStringLiteral("!unlisted:x"));
    EXPECT_EQ(p->pickedCount(), 3) << "only listed chats are ticked";

    Future<std::optional<std::vector<PickedRoom>>> answer = p->result();
    QSignalSpy finished(p.get(), &ChatScopePicker::finished);
    p->confirm();
    ASSERT_TRUE(answer.isReady());
    ASSERT_TRUE(answer.result().has_value());
    // The answer follows the order of picking, not the list's order, which would give 1, 4, 5.
    EXPECT_EQ(idsOf(*answer.result()), (QStringList{roomId(4), roomId(1), roomId(5)}));
    // Dismissing after a confirm must not signal `finished` again, or a listener would handle the
    // same question twice.
    p->dismiss();
    EXPECT_EQ(finished.count(), 1) << "one answer";
}

TEST_F(ChatScopePickerTest, NothingIsAnsweredForAnEmptyConfirmAndNoneForDismissalOrGoingAway)
{
    chats(3);
    auto p = picker();
    Future<std::optional<std::vector<PickedRoom>>> answer = p->result();
    // With no pick, confirm leaves the question open, so the dismissal after it can still settle
    // the answer as none.
    p->confirm();
    EXPECT_FALSE(answer.isReady()) << "confirm waits for a pick";
    p->dismiss();
    ASSERT_TRUE(answer.isReady());
    EXPECT_FALSE(answer.result().has_value());

    auto gone = picker();
    Future<std::optional<std::vector<PickedRoom>>> unanswered = gone->result();
    gone->toggle(roomId(1));
    // Destroying the picker settles the future, so whoever waits on it is not left hanging. The
    // tick made before does not turn into an answer.
    gone.reset();
    ASSERT_TRUE(unanswered.isReady());
    EXPECT_FALSE(unanswered.result().has_value());
}

TEST_F(ChatScopePickerTest, AFailedPageOffersToTryAgain)
{
    chats(30);
    // Must be set before `picker()`, which loads the first page itself.
    failPages = 1;
    auto p = picker();
    EXPECT_TRUE(p->loadFailed());
    EXPECT_EQ(p->rowCount(), 0);
    // Scrolling does not get past a failure; the count of requests stays at 1 until `retry()`.
    p->scrolled(0, 0);
    settle();
    EXPECT_EQ(asked.size(), 1u) << "no page while failed until retried";
    p->retry();
    settle();
    EXPECT_FALSE(p->loadFailed());
    // The retry loads the same first page: 20 of the 30 chats, with 10 still to come.
    EXPECT_EQ(p->rowCount(), 20);
}

class WatchPanelPickerTest : public AutopilotPageFixture
{
protected:
    // Builds the host on first use and hands out the same one afterwards. The fixture owns it, and
    // as a member of the derived class it is destroyed before the base fixture's members.
    autopilot::AutopilotHost& pickingHost()
    {
        if (!m_host) {
            autopilot::AutopilotPagePorts p = pagePorts();
            p.chatRoomIds = [] {
                // The list's order is g1, d1, g2, so picking g2 before d1 can show that pick order
                // wins.
                return Future<std::vector<QString>>::ready({QStringLiteral("!g1:x"), QStringLiteral("!d1:x"), QStringLiteral("!g2:x")});
            };
            p.fetchRooms = [](QSet<QString> wanted) {
                std::map<QString, PickedRoom> out;
                for (const QString& id : wanted)
                    out.emplace(id, PickedRoom{id, id, {}, {}});
                return Future<std::map<QString, PickedRoom>>::ready(out);
            };
            m_host = std::make_unique<autopilot::AutopilotHost>(activity(), std::move(p));
        }
        return *m_host;
    }

    std::unique_ptr<autopilot::AutopilotHost> m_host;
};

TEST_F(WatchPanelPickerTest, PickingChatsOpensThePickerAndItsAnswerBecomesTheWatchsPicks)
{
    agentOn({QStringLiteral("c1")});
    std::vector<extraction::ExtractionAgent> changed;
    autopilot::AutopilotWatchPanelModel model(pickingHost(), [&](extraction::ExtractionAgent next) { changed.push_back(next); });
    model.setInputs({*agent, QStringLiteral("c1"), autopilot::AutopilotWatchPanelState::Rooms{QStringLiteral("!g1:x"), QStringLiteral("!g2:x")},
                     {QStringLiteral("!d1:x")}, true});
    QStringList offered;
    for (const QVariant& rule : model.rules())
        offered << rule.toMap().value(QStringLiteral("value")).toString();
    EXPECT_TRUE(offered.contains(QStringLiteral("selected")) && offered.contains(QStringLiteral("except")))
        << "the panel's own picker offers the rules that pick chats";

    // A `QPointer` turns null when the picker is deleted, which the test checks; a raw pointer
    // would dangle.
    QPointer<ChatScopePicker> opened;
    QObject::connect(&model, &autopilot::AutopilotWatchPanelModel::pickerOpened, [&](ChatScopePicker* p) { opened = p; });
    model.chooseRule(QStringLiteral("except"));
    settle();
    ASSERT_TRUE(opened);
    // Texts come back as their keys here, with "#2" for the count.
    EXPECT_EQ(opened->title(), QStringLiteral("collections.autopilot.excluded_chats_title"));
    EXPECT_EQ(opened->rowCount(), 3);
    opened->toggle(QStringLiteral("!g2:x"));
    opened->toggle(QStringLiteral("!d1:x"));
    EXPECT_EQ(opened->confirmLabel(), QStringLiteral("collections.autopilot.exclude_chats#2"));
    opened->confirm();
    settle();
    // Choosing the rule and then confirming reports one change, carrying both the rule and its
    // chats.
    ASSERT_EQ(changed.size(), 1u);
    const extraction::ExtractionWatch* watch = changed[0].watchFor(QStringLiteral("c1"));
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->rule(), extraction::ExtractionWatchRule::except);
    EXPECT_EQ(watch->roomIds(), (QStringList{QStringLiteral("!g2:x"), QStringLiteral("!d1:x")}));
    // Asked outside the event loop, the picker's deletion is left to be sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(opened) << "an answered picker goes";

    // The list of changes is not cleared, so a count still at 1 after the dismissal means nothing
    // was added.
    model.chooseRule(QStringLiteral("selected"));
    settle();
    ASSERT_TRUE(opened);
    opened->dismiss();
    settle();
    EXPECT_EQ(changed.size(), 1u) << "a dismissed picker changes nothing";
}

} // namespace
} // namespace pellum::test
