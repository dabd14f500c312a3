// The seen-by list over scripted pages: the seen test, paging at the offset of the members
// shown, the end of paging, failed reads and the opening counter. The list model runs
// under QAbstractItemModelTester.
#include "features/chat/message_info/MessageInfoController.h"

#include "core/errors/Errors.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pellum::chat {
namespace {

using pellum::test::settle;

// A fixed instant in UTC. The read times in the paging and seen tests are offsets from it, so
// their results do not depend on the day or time zone of the run.
const QDateTime kMessageTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// Builds a joined member. Even `n` gets a display name and odd `n` has none, so one list covers
// both title cases: reader(0) is titled "User 0", reader(1) falls back to "@user1:hs".
ChatRoomMemberPtr reader(int n, std::optional<QDateTime> readAt, bool isPrivate = false)
{
    ChatRoomMember::Fields fields;
    fields.roomId = QStringLiteral("!room:hs");
    fields.userId = QStringLiteral("@user%1:hs").arg(n);
    fields.membership = QStringLiteral("join");
    if (n % 2 == 0)
        fields.name = QStringLiteral("User %1").arg(n);
    fields.lastReadTs = std::move(readAt);
    fields.lastReadIsPrivate = isPrivate;
    return std::make_shared<const ChatRoomMember>(std::move(fields));
}

//! The store's reading order: `rows` as the page query returns them, 30 a page.
struct SeenByStore
{
    // Served in the order the test gives them; seenByPage slices and does not sort, so a test that
    // relies on newest first has to push them that way.
    std::vector<ChatRoomMemberPtr> rows;
    // One entry for each page request, failed ones included, so its size tells how many reads the
    // list made and its values where they began.
    std::vector<int> offsets;
    bool failing = false;
    // nullopt stands for a message that the store does not hold.
    std::optional<QDateTime> messageTime = kMessageTime;
    //! Where the lists count their openings; none: nothing is counted.
    ChatUsage* usage = nullptr;

    // The callbacks capture `this`, so the store must outlive the controller made from them; the
    // tests declare it first. `failing`, `messageTime` and `rows` are looked up on each call,
    // while `usage` is copied here and has to be set before ports() is called.
    MessageInfoPorts ports()
    {
        MessageInfoPorts p;
        p.messageTime = [this](QString roomId, QString eventId) {
            EXPECT_EQ(roomId, QStringLiteral("!room:hs"));
            EXPECT_EQ(eventId, QStringLiteral("$event"));
            return Future<std::optional<QDateTime>>::ready(messageTime);
        };
        p.seenByPage = [this](QString, int offset) {
            // Recorded before the failure check, so that a test can tell a failed read from one
            // that was never made.
            offsets.push_back(offset);
            if (failing)
                return Future<MemberPage>::failed(std::make_exception_ptr(RecoverableError("database locked")));
            MemberPage page;
            // The end is clamped to the rows there are. With 40 rows, offset 0 gives rows 0 to 29
            // and more to come (40 > 30); offset 30 gives rows 30 to 39 and no more. An offset
            // past the end gives an empty page.
            const int end = std::min<int>(static_cast<int>(rows.size()), offset + ChatMemberListDataAccess::kPageSize);
            for (int i = offset; i < end; ++i)
                page.members.append(rows[static_cast<std::size_t>(i)]);
            // Counts stored rows, whether or not they have seen the message, so it can be true
            // when no later row would be shown.
            page.hasMore = static_cast<int>(rows.size()) > offset + ChatMemberListDataAccess::kPageSize;
            return Future<MemberPage>::ready(std::move(page));
        };
        p.usage = usage;
        return p;
    }
};

// A started list over `store` with its model under test. The constructor returns after settle(),
// so a test sees the state the first page left behind.
struct SeenByRig
{
    explicit SeenByRig(SeenByStore& store)
    {
        controller = std::make_unique<MessageInfoController>(store.ports());
        // Attached before start(), so the row changes of the first page are checked too. In Fatal
        // mode a broken model rule ends the run instead of only logging.
        tester = std::make_unique<QAbstractItemModelTester>(controller.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The room and event are set before start(), since the message time and the first page are
        // looked up for them.
        controller->setProperty("roomId", QStringLiteral("!room:hs"));
        controller->setProperty("eventId", QStringLiteral("$event"));
        controller->start();
        settle();
    }
    std::unique_ptr<MessageInfoController> controller;
    // Declared after the controller and so destroyed before it, while the model it watches is
    // still alive.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Both ports are required: a list given ports without one fails at construction naming it;
// one that QML makes takes its engine's ports at its start, and reads nothing without one.
//! A list as QML makes it in an engine given \a ports, started.
std::unique_ptr<MessageInfoController> startedByQml(QQmlEngine& engine, MessageInfoPorts ports)
{
    ui::QmlProgramObjects::providePorts<MessageInfoController>(engine, std::move(ports));
    // The constructor without ports is the one QML uses, so nothing can fail for a missing port at
    // this point.
    auto made = std::make_unique<MessageInfoController>();
    // An object made in C++ belongs to no engine. Giving it the root context ties it to this one,
    // which it needs before start() to find the ports provided above.
    QQmlEngine::setContextForObject(made.get(), engine.rootContext());
    made->setProperty("roomId", QStringLiteral("!room:hs"));
    made->setProperty("eventId", QStringLiteral("$event"));
    made->start();
    settle();
    return made;
}

// Runs each missing port through both ways of making a list: the C++ constructor throws an error
// naming the port, while the QML way starts quietly and stays empty. The last part is the control,
// with both ports set and one reader shown.
TEST(MessageInfoControllerTest, ARequiredPortLeftUnsetFailsNamingIt)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*unset)(MessageInfoPorts&);
    };
    const Case cases[] = {
        {"messageTime", [](MessageInfoPorts& p) { p.messageTime = nullptr; }},
        {"seenByPage", [](MessageInfoPorts& p) { p.seenByPage = nullptr; }},
    };
    for (const Case& c : cases) {
        SeenByStore store;
        // This reader would count, so an empty list below can only come from the missing port.
        store.rows = {reader(0, kMessageTime)};
        MessageInfoPorts ports = store.ports();
        c.unset(ports);
        try {
            // Takes `ports` as an lvalue, which leaves them usable for the QML case that follows.
            MessageInfoController controller(ports);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("MessageInfoController: required ports unset: ") + c.name);
        }

        // A new engine for each case, so that ports provided for the one before cannot be picked
        // up.
        QQmlEngine engine;
        EXPECT_EQ(startedByQml(engine, std::move(ports))->count(), 0) << c.name;
        EXPECT_TRUE(store.offsets.empty()) << c.name << ": no page is read";
    }

    SeenByStore store;
    store.rows = {reader(0, kMessageTime)};
    QQmlEngine engine;
    EXPECT_EQ(startedByQml(engine, store.ports())->count(), 1) << "with both ports its engine was given it reads the readers";
}

// Pins the edge of the seen test: a read at exactly the message's time counts and one a
// millisecond earlier does not. A private read does not count even when it is later.
TEST(MessageInfoControllerTest, OnlyPublicReadsAtOrAfterTheMessageCount)
{
    struct Case
    {
        const char* what;
        std::optional<QDateTime> readAt;
        bool isPrivate;
        bool seen;
    };
    const Case cases[] = {
        {"equal time", kMessageTime, false, true},
        {"later", kMessageTime.addSecs(60), false, true},
        {"earlier", kMessageTime.addMSecs(-1), false, false},
        {"private, later", kMessageTime.addSecs(60), true, false},
        {"no read", std::nullopt, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageInfoController::hasSeen(*reader(1, c.readAt, c.isPrivate), kMessageTime), c.seen) << c.what;
}

TEST(MessageInfoControllerTest, NobodySeenShowsAnEmptyListAfterTheFirstPage)
{
    RecordingChatUsage usage;
    SeenByStore store;
    store.usage = &usage;
    // One read is late enough but private, the other public but five seconds too early. The page
    // has two rows and neither is a reader.
    store.rows = {reader(1, kMessageTime.addSecs(5), true), reader(2, kMessageTime.addSecs(-5))};
    SeenByRig rig(store);
    EXPECT_EQ(rig.controller->count(), 0);
    EXPECT_FALSE(rig.controller->isLoadingPage());
    EXPECT_FALSE(rig.controller->hasMore());
    EXPECT_EQ(usage.lines(), QStringList{QStringLiteral("count seenByOpened 1")});
    // A second start() must neither read the page again nor add to the list.
    rig.controller->start();
    EXPECT_EQ(store.offsets.size(), 1u) << "started once";
}

// Exactly one full page: 30 > 30 is false, so the store reports no more and scrolling to the very
// end asks for nothing.
TEST(MessageInfoControllerTest, ThirtyReadersAndNoThirtyFirstRowReadOnePage)
{
    SeenByStore store;
    for (int n = 0; n < 30; ++n)
        store.rows.push_back(reader(n, kMessageTime.addSecs(100 - n)));
    SeenByRig rig(store);
    EXPECT_EQ(rig.controller->count(), 30);
    EXPECT_FALSE(rig.controller->hasMore());
    rig.controller->scrolled(2000, 2000, 300);
    settle();
    EXPECT_EQ(store.offsets, std::vector<int>{0});
    const QModelIndex first = rig.controller->index(0);
    EXPECT_EQ(first.data(MessageInfoController::TitleRole).toString(), QStringLiteral("User 0"));
    const QModelIndex second = rig.controller->index(1);
    EXPECT_EQ(second.data(MessageInfoController::TitleRole).toString(), QStringLiteral("@user1:hs"));
    EXPECT_EQ(second.data(MessageInfoController::InitialsNameRole).toString(), QStringLiteral("?"));
}

// Follows 70 rows through three reads. Offset 0 gives 30 readers; offset 30 gives rows 30 to 59,
// of which 15 are readers, making 45; offset 45 gives rows 45 to 69 with no reader, and paging
// stops.
TEST(MessageInfoControllerTest, TheNextPageIsReadAtTheOffsetOfTheMembersShownNearTheEnd)
{
    SeenByStore store;
    // The store's order: 45 public readers newest first, 20 public reads of older
    // messages, then 5 private reads.
    for (int n = 0; n < 45; ++n)
        store.rows.push_back(reader(n, kMessageTime.addSecs(1000 - n)));
    for (int n = 45; n < 65; ++n)
        store.rows.push_back(reader(n, kMessageTime.addSecs(-n)));
    for (int n = 65; n < 70; ++n)
        store.rows.push_back(reader(n, kMessageTime.addSecs(500), true));
    SeenByRig rig(store);
    ASSERT_EQ(rig.controller->count(), 30);
    ASSERT_TRUE(rig.controller->hasMore());

    // 1000 px remain below the position, more than the 300 px viewport.
    rig.controller->scrolled(1000, 2000, 300);
    settle();
    EXPECT_EQ(store.offsets.size(), 1u) << "not within one viewport of the end yet";
    // 2000 - 1700 leaves 300 px, exactly one viewport, which is near enough to read on.
    rig.controller->scrolled(1700, 2000, 300);
    settle();
    ASSERT_EQ(store.offsets.size(), 2u);
    EXPECT_EQ(store.offsets[1], 30);
    EXPECT_EQ(rig.controller->count(), 45);
    ASSERT_TRUE(rig.controller->hasMore());

    rig.controller->scrolled(4000, 4000, 300);
    settle();
    ASSERT_EQ(store.offsets.size(), 3u);
    EXPECT_EQ(store.offsets[2], 45) << "the members shown, not the 60 rows read";
    EXPECT_EQ(rig.controller->count(), 45);
    EXPECT_FALSE(rig.controller->hasMore()) << "that page yielded no reader";
    rig.controller->scrolled(4000, 4000, 300);
    settle();
    EXPECT_EQ(store.offsets.size(), 3u);
    EXPECT_EQ(rig.controller->members().front()->userId(), QStringLiteral("@user0:hs")) << "newest reader first";
}

// Rows 30 to 39 would count, so a second read would show up as ten members. The empty first page
// has to end paging although the store reports more (40 > 30).
TEST(MessageInfoControllerTest, APageWithoutReadersEndsPaging)
{
    SeenByStore store;
    for (int n = 0; n < 30; ++n)
        store.rows.push_back(reader(n, kMessageTime.addSecs(-10)));
    for (int n = 30; n < 40; ++n)
        store.rows.push_back(reader(n, kMessageTime.addSecs(10)));
    SeenByRig rig(store);
    EXPECT_EQ(rig.controller->count(), 0);
    EXPECT_FALSE(rig.controller->hasMore()) << "the store said more, but the page yielded nobody";
    rig.controller->scrolled(0, 0, 300);
    settle();
    EXPECT_EQ(store.offsets.size(), 1u);
}

// After a failure the list stays in its loading state, and scrolling does not try again: the one
// recorded offset is the failed read.
TEST(MessageInfoControllerTest, AFailedReadKeepsTheLoadingRowAndReadsNoMore)
{
    SeenByStore store;
    store.failing = true;
    SeenByRig rig(store);
    EXPECT_TRUE(rig.controller->isLoadingPage());
    rig.controller->scrolled(0, 0, 300);
    settle();
    EXPECT_EQ(store.offsets.size(), 1u);
    EXPECT_EQ(rig.controller->count(), 0);
}

TEST(MessageInfoControllerTest, AMessageMissingFromTheStoreHasNoReaders)
{
    SeenByStore store;
    store.messageTime = std::nullopt;
    // A read at the message's time would count if the page were read, so the empty offsets show
    // that the missing message stops the list before that.
    store.rows = {reader(1, kMessageTime)};
    SeenByRig rig(store);
    EXPECT_TRUE(store.offsets.empty());
    EXPECT_FALSE(rig.controller->hasMore());
    EXPECT_FALSE(rig.controller->isLoadingPage());
}

// Only the clock follows the locale. In German the hour turns to 15:05 while the month stays the
// English "Jan".
TEST(MessageInfoControllerTest, ReadTimesTakeTheLocalesClockAndAnEnglishDate)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDateTime local(QDate(2026, 1, 7), QTime(15, 5));
    EXPECT_EQ(MessageInfoController::readTimeText(local, us), QStringLiteral("3:05 PM, Jan 7"));
    const QDateTime morning(QDate(2026, 12, 24), QTime(9, 30));
    EXPECT_EQ(MessageInfoController::readTimeText(morning, us), QStringLiteral("9:30 AM, Dec 24"));
    EXPECT_EQ(MessageInfoController::readTimeText(local, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("15:05, Jan 7"));
}

} // namespace
} // namespace pellum::chat
