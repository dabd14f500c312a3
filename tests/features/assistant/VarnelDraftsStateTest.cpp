// A conversation's drafts view: its records and changes grouped by collection, read again on
// every notification of what it follows (one read at a time and one more after a burst), the
// groups kept in the places they first took, and the pane closed once nothing is left.
#include "features/assistant/state/VarnelDraftsState.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::assistant::test {
namespace varnel_drafts_state_test {

using dorvik::varnel::test::collectionNamed;
using dorvik::varnel::test::ordersOrLeads;
using dorvik::varnel::test::tablePlural;
using dorvik::varnel::test::tableText;
using ::pellum::test::settle;
using Entry = VarnelDraftsState::Entry;
using Group = VarnelDraftsState::Group;
using Item = VarnelDraftsState::Item;

// An Item is filled by position: time, uid of the change, collection, whether it is an added
// record, and the record. A draft has no change uid and is not marked as added.
Item draft(const char* record, const char* collection, qint64 at)
{
    return {at, std::nullopt, QString::fromLatin1(collection), false, QString::fromLatin1(record)};
}

// Carries two ids. The record's becomes the row, while the change's goes into the group's changes,
// so for c1 on r1 the group has the row r1 and the change c1.
Item change(const char* uid, const char* record, const char* collection, qint64 at)
{
    return {at, QString::fromLatin1(uid), QString::fromLatin1(collection), false, QString::fromLatin1(record)};
}

Item added(const char* record, const char* collection, qint64 at)
{
    return {at, std::nullopt, QString::fromLatin1(collection), true, QString::fromLatin1(record)};
}

// groupsOf() is checked alone, without a state or ports, as what it returns follows from the items
// it is given.
TEST(VarnelDraftsGroups, GroupsByCollectionNewestFirstAndNeverListsARecordToDecideAsAdded)
{
    struct Case
    {
        const char* name;
        std::vector<Item> items;
        //! Per group: collection, rows, records, changes, added.
        std::vector<std::array<QStringList, 5>> groups;
    };
    // In the second case leads comes first because its r2 has time 3 and the newest of orders has
    // 2. In the third, r1 and r2 were accepted but have changes c1 and c2, so they are rows and
    // not added, whichever item came first. In the last, r1 is given twice and listed once.
    const std::vector<Case> cases{
        {"nothing", {}, {}},
        {"the collection of the newest item first, rows newest first",
         {draft("r1", "orders", 1), draft("r2", "leads", 3), draft("r3", "orders", 2)},
         {{QStringList{"leads"}, {"r2"}, {"r2"}, {}, {}}, {QStringList{"orders"}, {"r3", "r1"}, {"r3", "r1"}, {}, {}}}},
        {"an accepted record with a pending change is a row, whether read before or after",
         {added("r1", "orders", 5), change("c1", "r1", "orders", 1), change("c2", "r2", "orders", 9), added("r2", "orders", 1)},
         {{QStringList{"orders"}, {"r2", "r1"}, {}, {"c2", "c1"}, {}}}},
        {"added records without a change stay added, each once",
         {added("r1", "orders", 2), added("r1", "orders", 2), draft("r2", "orders", 1)},
         {{QStringList{"orders"}, {"r2"}, {"r2"}, {}, {"r1"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Group> groups = VarnelDraftsState::groupsOf(c.items);
        // An ASSERT, because the loop below indexes both lists by the same number.
        ASSERT_EQ(groups.size(), c.groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(groups[g].collection, c.groups[g][0].value(0));
            EXPECT_EQ(groups[g].rows, c.groups[g][1]);
            EXPECT_EQ(groups[g].records, c.groups[g][2]);
            EXPECT_EQ(groups[g].changes, c.groups[g][3]);
            EXPECT_EQ(groups[g].added, c.groups[g][4]);
        }
    }
}

// Plays the store behind a VarnelDraftsState. A test holds back or answers each read of the
// drafts, and calls notify to say that something changed.
class VarnelDraftsStateTest : public ::testing::Test
{
public:
    VarnelDraftsState::Ports ports()
    {
        VarnelDraftsState::Ports p;
        // Each read waits on its drafts until the test answers; the rest answer at once.
        p.unreviewed = [this](QString conversation) {
            // Noted for each read, so a test can tell which conversation a read was made for.
            conversations << conversation;
            reads.push_back(std::make_shared<Completer<std::vector<Entry>>>());
            return reads.back()->future();
        };
        // The reviewed and pending lists are copied when the port is called, so a test sets them
        // before the read that should find them.
        p.reviewed = [this](QString) { return Future<std::vector<Entry>>::ready(reviewed); };
        p.pendingChanges = [this](QString) { return Future<std::vector<Entry>>::ready(pending); };
        // Keeps the callback it is given and hands back the function that ends the following. That
        // function empties notify, which is how a test sees that the state let go.
        p.follow = [this](std::function<void()> changed) -> std::function<void()> {
            notify = changed;
            return [this] { notify = {}; };
        };
        // Knows Orders and Leads. An entry of another collection, such as "gone", has no
        // collection to be shown under.
        p.collection = ordersOrLeads;
        p.looking = [this](const QString& conversation) { return conversation == lookingIn; };
        p.texts = AssistantTexts{[](const QString& key) { return tableText(key); },
                                 [](const QString& key, qint64 count) { return tablePlural(key, count); },
                                 {}};
        return p;
    }

    // Settles after completing the read, so the state has taken the answer in before the test goes
    // on. at() throws if the state has not asked for that read, where [] would be undefined.
    void answer(std::size_t read, std::vector<Entry> drafts)
    {
        reads.at(read)->complete(std::move(drafts));
        settle();
    }

    // A draft is its own record, so the record defaults to the uid. A change names another one:
    // entry("c1", "orders", 5, "r9") is change c1 on record r9. The order of the fields in an
    // Entry differs from the order of these parameters.
    static Entry entry(const char* uid, const char* collection, qint64 at, const char* record = nullptr)
    {
        return {QString::fromLatin1(uid), QString::fromLatin1(collection), QString::fromLatin1(record ? record : uid), at};
    }

    // One text for each row of the model, such as "orders/rows" or "leads/added", so one
    // comparison covers which tables there are and their order.
    static QStringList tables(const VarnelDraftsState& state)
    {
        QStringList out;
        for (int row = 0; row < state.rowCount(); ++row) {
            const QModelIndex at = state.index(row);
            out << state.data(at, VarnelDraftsState::CollectionRole).toString() + QLatin1Char('/')
                       + state.data(at, VarnelDraftsState::KindRole).toString();
        }
        return out;
    }

    QStringList conversations;
    std::vector<std::shared_ptr<Completer<std::vector<Entry>>>> reads;
    std::vector<Entry> reviewed;
    std::vector<Entry> pending;
    QString lookingIn;
    // Empty while no state follows. Calling it then would throw, so it is of use only between a
    // state's construction and its end.
    std::function<void()> notify;
};

// Groups made from scratch have the newest collection first, but a pane already open must not move
// its tables about while the user reads, so the order first shown wins.
TEST_F(VarnelDraftsStateTest, FollowsDraftsRecordedAfterItOpenedKeepingTheGroupsInPlace)
{
    VarnelDraftsState state(ports());
    state.setFocusCollection(QStringLiteral("orders"));
    // Setting the conversation starts the first read, which is why the focus collection is set
    // before it.
    state.setConversationId(QStringLiteral("conv"));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(conversations.value(0), QLatin1String("conv"));
    answer(0, {entry("r1", "orders", 1)});
    ASSERT_TRUE(state.isRead());
    EXPECT_EQ(tables(state), (QStringList{"orders/rows"}));

    // The read's next drafts reach the review after the pane opened: it reads again, a new
    // collection going to the end even though its draft is the newest.
    QSignalSpy inserted(&state, &QAbstractItemModel::rowsInserted);
    // Both spies start after the first read, so they see only how the second one is applied. A
    // reset would also give the right tables, but a view would have to build them all anew.
    QSignalSpy reset(&state, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(notify);
    notify();
    ASSERT_EQ(reads.size(), 2u);
    // l1 has time 9, newer than anything in orders, and would put leads first in a fresh grouping.
    // Here leads goes below orders, while inside orders the new r2 still comes before r1.
    answer(1, {entry("r1", "orders", 1), entry("r2", "orders", 2), entry("l1", "leads", 9)});
    EXPECT_EQ(tables(state), (QStringList{"orders/rows", "leads/rows"}));
    EXPECT_EQ(state.groups().front().rows, (QStringList{"r2", "r1"}));
    EXPECT_EQ(inserted.count(), 1) << "the new group's table is inserted, the old one stays";
    EXPECT_EQ(reset.count(), 0);
    // The three rows are r1, r2 and l1, spread over two groups.
    EXPECT_EQ(state.rowsToDecide(), 3);
    EXPECT_EQ(state.groupsToDecide(), 2);
    EXPECT_EQ(state.focusRow(), 0);
}

TEST_F(VarnelDraftsStateTest, ABurstOfNotificationsReadsTwiceAtMost)
{
    VarnelDraftsState state(ports());
    state.setConversationId(QStringLiteral("conv"));
    ASSERT_EQ(reads.size(), 1u);
    // All hundred arrive while read 0 is still open. They must be remembered, as that read may
    // have missed what they announce, but one later read covers them all.
    for (int i = 0; i < 100; ++i)
        notify();
    EXPECT_EQ(reads.size(), 1u) << "one read at a time";
    answer(0, {entry("r1", "orders", 1)});
    ASSERT_EQ(reads.size(), 2u) << "one more once it ended";
    answer(1, {entry("r1", "orders", 1), entry("r2", "orders", 2)});
    // The second answer starts no third read: the hundred notifications were used up by the one
    // that followed the first.
    EXPECT_EQ(reads.size(), 2u);
    EXPECT_EQ(state.rowsToDecide(), 2);
}

// A failure must neither empty the pane nor leave the state thinking a read is still under way,
// which would hold back the reads that later notifications ask for.
TEST_F(VarnelDraftsStateTest, AFailedReadKeepsTheGroupsAndTheNextNotificationReadsAgain)
{
    VarnelDraftsState state(ports());
    state.setConversationId(QStringLiteral("conv"));
    answer(0, {entry("r1", "orders", 1)});
    notify();
    reads.at(1)->completeError(std::runtime_error("offline"));
    settle();
    EXPECT_EQ(tables(state), (QStringList{"orders/rows"}));
    // The failed read has ended, so this one starts a read at once, and its answer adds r2 to the
    // r1 kept from before.
    notify();
    ASSERT_EQ(reads.size(), 3u);
    answer(2, {entry("r1", "orders", 1), entry("r2", "orders", 2)});
    EXPECT_EQ(state.rowsToDecide(), 2);
}

// An empty answer has two meanings: nothing has come yet, or nothing is left. Drafts shown
// earlier, or a pane opened as the list, make it the second, and only then is closing asked for.
TEST_F(VarnelDraftsStateTest, ShowsOrClosesByWhatWasShownAndHowItOpened)
{
    struct Case
    {
        const char* name;
        bool openedAsList;
        std::vector<std::vector<Entry>> reads;
        int closes;
    };
    // Each inner list is the answer to one read. The second case shows r1 and then nothing, which
    // closes. The last one has an entry, but its collection is not held, so no group is made and,
    // as nothing was shown, the pane stays.
    const std::vector<Case> cases{
        {"nothing yet, opened from a card: it stays", false, {{}, {}}, 0},
        {"everything decided after drafts showed: it closes", false, {{entry("r1", "orders", 1)}, {}}, 1},
        {"reopened from one draft with nothing left: it closes at once", true, {{}}, 1},
        {"only a collection the store does not hold: nothing to show", false, {{entry("x1", "gone", 1)}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the reads of the case before must go for the index below
        // to start at 0 again.
        reads.clear();
        VarnelDraftsState state(ports());
        QSignalSpy closes(&state, &VarnelDraftsState::closeRequested);
        // Set before the conversation, because that call starts the read whose answer may already
        // ask to close.
        state.setOpenedAsList(c.openedAsList);
        state.setConversationId(QStringLiteral("conv"));
        for (std::size_t read = 0; read < c.reads.size(); ++read) {
            // The conversation started read 0; each later one needs a notification.
            if (read > 0)
                notify();
            ASSERT_EQ(reads.size(), read + 1);
            answer(read, c.reads[read]);
        }
        EXPECT_EQ(closes.count(), c.closes);
        if (c.closes == 0) {
            EXPECT_TRUE(state.isRead());
            EXPECT_EQ(state.groupCount(), 0);
        }
    }
}

// A change of conversation does not start a second read beside the open one. The old answer is
// awaited, dropped, and then followed by a read for the new conversation.
TEST_F(VarnelDraftsStateTest, ASlowReadOfTheConversationBeforeIsNotApplied)
{
    VarnelDraftsState state(ports());
    state.setConversationId(QStringLiteral("first"));
    state.setConversationId(QStringLiteral("second"));
    ASSERT_EQ(reads.size(), 1u);
    answer(0, {entry("r1", "orders", 1)});
    EXPECT_FALSE(state.isRead()) << "the first conversation's drafts never show for the second";
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(conversations.value(1), QLatin1String("second"));
    answer(1, {entry("l1", "leads", 1)});
    EXPECT_EQ(tables(state), (QStringList{"leads/rows"}));
}

TEST_F(VarnelDraftsStateTest, ARowDecidesOnlyItsChangeOrItsDraftAndTheBarTakesEveryGroup)
{
    // Both lists have to be there before the conversation is set, since the read takes its copies
    // of them. r9 is in both: accepted at time 1 and with a change c1 at time 5.
    pending = {entry("c1", "orders", 5, "r9")};
    reviewed = {entry("r9", "orders", 1), entry("a1", "leads", 1)};
    lookingIn = QStringLiteral("conv");
    VarnelDraftsState state(ports());
    state.setConversationId(QStringLiteral("conv"));
    // The change at 5 is newer than l1 at 3, so orders leads. r9 is a row there because of its
    // change, so orders has no added table, while a1 has no change and gets one under leads.
    answer(0, {entry("r1", "orders", 2), entry("l1", "leads", 3)});
    EXPECT_EQ(tables(state), (QStringList{"orders/rows", "leads/rows", "leads/added"})) << "the newest item is the change";
    EXPECT_TRUE(state.looking());
    // The two lists keep deciding a row exact: r9 gives the change c1 and no record, r1 the record
    // and no change.
    const QVariantMap changed = state.rowItems(QStringLiteral("orders"), QStringLiteral("r9"));
    EXPECT_EQ(changed.value("changes").toStringList(), QStringList{"c1"});
    EXPECT_TRUE(changed.value("records").toStringList().isEmpty());
    const QVariantMap drafted = state.rowItems(QStringLiteral("orders"), QStringLiteral("r1"));
    EXPECT_EQ(drafted.value("records").toStringList(), QStringList{"r1"});
    EXPECT_TRUE(drafted.value("changes").toStringList().isEmpty());
    // The records follow the order of the groups, not their times: r1 at 2 comes before l1 at 3
    // because orders is the first group, whose collection is also the one named. r9 is there
    // through c1 alone.
    const QVariantMap all = state.decideAll();
    EXPECT_EQ(all.value("collection").toString(), QLatin1String("orders"));
    EXPECT_EQ(all.value("records").toStringList(), (QStringList{"r1", "l1"}));
    EXPECT_EQ(all.value("changes").toStringList(), QStringList{"c1"});
    EXPECT_EQ(state.group(QStringLiteral("leads")).value("counts").toString(), QStringLiteral("1 record in draft · 1 added"));
    EXPECT_EQ(state.group(QStringLiteral("orders")).value("name").toString(), QLatin1String("Orders"));
    // Show more keeps to its table.
    state.showAll(QStringLiteral("orders"), QStringLiteral("rows"));
    EXPECT_TRUE(state.data(state.index(0), VarnelDraftsState::ShowAllRole).toBool());
    EXPECT_FALSE(state.data(state.index(1), VarnelDraftsState::ShowAllRole).toBool());
}

// The inner scope ends the state while the fixture lives on. A callback left behind would call
// into a state that no longer exists.
TEST_F(VarnelDraftsStateTest, StopsFollowingWhenItGoes)
{
    {
        VarnelDraftsState state(ports());
        EXPECT_TRUE(notify);
    }
    EXPECT_FALSE(notify);
}

// testHeight and testDrafts are context properties that DraftsWindow sets before it creates this
// window. The fake host gives the view the test's own state, so the test can answer its reads, and
// closeAction leaves a mark in closed for the test to look at.
const char* kViewQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Assistant
Window {
    width: 480
    height: testHeight
    visible: true
    property bool closed: false
    QtObject {
        id: fakeHost
        readonly property string conversationId: "conv"
        function makeDraftsView(owner) { return testDrafts }
        function makeFillPanel(owner) { return null }
        function t(key) { return key }
    }
    VarnelDraftsView {
        anchors.fill: parent
        host: fakeHost
        conversationId: "conv"
        collectionUid: "leads"
        closeAction: function () { closed = true }
    }
}
)";

//! The view drawn over the state: pinned headers per group, tables sized before their rows
//! arrive (no more than a page), the bar of all groups, and the pane closed once nothing is
//! left.
//! The view in a window \a height high over a state of the fixture, after a first read of
//! 30 drafts of Orders, the newest, and \a leads drafts of Leads, the focus collection.
struct DraftsWindow
{
    // A constructor cannot use ASSERT, which returns from the function with a value gtest allows
    // only in void functions. A failure is therefore recorded and window set to null, and each
    // test checks window before going on.
    DraftsWindow(VarnelDraftsStateTest& test, int height, int leads = 1)
        : state(std::make_unique<VarnelDraftsState>(test.ports()))
    {
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Set before the component is created, since its bindings and makeDraftsView() look these
        // names up. The engine does not own the state; the unique_ptr does.
        engine.rootContext()->setContextProperty(QStringLiteral("testDrafts"), state.get());
        engine.rootContext()->setContextProperty(QStringLiteral("testHeight"), height);
        QQmlComponent component(&engine);
        component.setData(kViewQml, QUrl(QStringLiteral("qrc:/varnel-drafts-view-test.qml")));
        root.reset(component.create());
        window = qobject_cast<QQuickWindow*>(root.get());
        // Exactly one read must be open by now: the view itself has to have given the state its
        // conversation, as nothing here does.
        if (!window || !QTest::qWaitForWindowExposed(window) || test.reads.size() != 1) {
            ADD_FAILURE() << "the view did not show and read: " << component.errorString().toStdString();
            window = nullptr;
            return;
        }
        // The drafts of Orders have times 100 to 129 and those of Leads start at 0, so Orders is
        // the newer group and stands on top even though Leads has the focus.
        std::vector<Entry> drafts;
        for (int i = 0; i < 30; ++i)
            drafts.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("orders"), QStringLiteral("r%1").arg(i), qint64(100 + i)});
        for (int i = 0; i < leads; ++i)
            drafts.push_back({QStringLiteral("l%1").arg(i), QStringLiteral("leads"), QStringLiteral("l%1").arg(i), qint64(i)});
        test.answer(0, drafts);
    }

    ::pellum::test::ScopedTheme theme;
    // Declared before the engine and the root, so it is destroyed after them and the view does not
    // outlive its state. The root comes after the engine for the same reason.
    std::unique_ptr<VarnelDraftsState> state;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
};

TEST_F(VarnelDraftsStateTest, TheViewShowsAGroupPerCollectionTheBarOfAllAndClosesWhenNothingIsLeft)
{
    // At 1600 high there is room for one page of Orders, 1144, and the start of Leads under it, so
    // both headers can show without scrolling.
    DraftsWindow view(*this, 1600);
    ASSERT_TRUE(view.window);
    QQuickItem* content = view.window->contentItem();
    std::unique_ptr<QObject>& root = view.root;

    // Walks the whole tree and counts the visible headers. The walk is a std::function because it
    // calls itself by name, which a lambda held in auto cannot do here.
    const auto headers = [&] {
        int count = 0;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("varnelDraftsGroupHeader") && item->isVisible())
                ++count;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(content);
        return count;
    };
    ASSERT_TRUE(::pellum::test::spinUntil([&] { return headers() >= 2; })) << "a header per group, " << headers() << " shown";
    QQuickItem* orders = ::pellum::test::findItem(content, QStringLiteral("varnelDraftsTable_orders"));
    ASSERT_TRUE(orders);
    QQuickItem* records = ::pellum::test::findItem(orders, QStringLiteral("varnelDraftsRecords"));
    ASSERT_TRUE(records);
    // 44 * 25 + 44 is 1144. All 30 rows would need 220 more, so the height shows that the table is
    // sized for a page of 25 and not for the whole group.
    EXPECT_EQ(records->height() + 2, 44 * 25 + 44) << "one page of 30 rows before they arrive";
    QQuickItem* bar = ::pellum::test::findItem(content, QStringLiteral("varnelDraftsDecideAll"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    // 30 drafts of Orders and 1 of Leads, so the bar counts over both groups.
    EXPECT_EQ(::pellum::test::findItem(bar, QStringLiteral("varnelDraftsDecideAllCount"))->property("text").toString(),
              QLatin1String("31 records in draft"));
    // The item may be missing or just hidden; either way it is not seen while there are drafts.
    QQuickItem* nothing = ::pellum::test::findItem(content, QStringLiteral("varnelDraftsNothing"));
    EXPECT_TRUE(!nothing || !nothing->isVisible());

    // Every draft decided: the pane goes.
    notify();
    ASSERT_EQ(reads.size(), 2u);
    // Drafts were shown before, so this empty answer means that nothing is left, and the state's
    // request to close has to travel through the view to closeAction.
    answer(1, {});
    EXPECT_TRUE(::pellum::test::spinUntil([&] { return root->property("closed").toBool(); }));
}

TEST_F(VarnelDraftsStateTest, TheViewScrollsTheFocusGroupIntoViewOnce)
{
    // One page of Orders is already higher than the 700 of the window, so Leads starts out of
    // sight. Its 30 drafts give the list enough below that point to scroll it up.
    DraftsWindow view(*this, 700, 30);
    ASSERT_TRUE(view.window);
    QQuickItem* list = ::pellum::test::findItem(view.window->contentItem(), QStringLiteral("varnelDraftsList"));
    ASSERT_TRUE(list);
    QQuickItem* leads = nullptr;
    // Looked up anew on each try, as the table may not exist yet, and a contentY above 0 shows
    // that the list has moved.
    ASSERT_TRUE(::pellum::test::spinUntil([&] {
        leads = ::pellum::test::findItem(view.window->contentItem(), QStringLiteral("varnelDraftsTable_leads"));
        return leads && list->property("contentY").toDouble() > 0;
    })) << "Leads stands below the 30 rows of Orders";
    // Its header (56 high) about 0.3 of the list's height down, the table under it.
    const double top = leads->mapToItem(list, QPointF(0, 0)).y();
    EXPECT_GT(top, list->height() * 0.3);
    EXPECT_LT(top, list->height() * 0.5);
    // A later read leaves the list where the user has it.
    const double scrolled = list->property("contentY").toDouble();
    // The same drafts again plus l30, so the second read does change something: a row joins the
    // very group that had the focus.
    std::vector<Entry> more;
    for (int i = 0; i < 31; ++i)
        more.push_back({QStringLiteral("l%1").arg(i), QStringLiteral("leads"), QStringLiteral("l%1").arg(i), qint64(i)});
    for (int i = 0; i < 30; ++i)
        more.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("orders"), QStringLiteral("r%1").arg(i), qint64(100 + i)});
    notify();
    answer(1, more);
    // 31 and 30 make 61. This shows that the second read was applied; without it, an unmoved list
    // would prove nothing.
    EXPECT_EQ(view.state->rowsToDecide(), 61);
    EXPECT_EQ(list->property("contentY").toDouble(), scrolled);
}

} // namespace varnel_drafts_state_test
} // namespace pellum::assistant::test
