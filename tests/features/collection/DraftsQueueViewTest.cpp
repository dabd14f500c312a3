// The autopilot's drafts queue as QML draws it over the drafts of the temporary store: the
// list, and a draft opened alone, beside its chats, with its chats in its place or under
// their sheet, each view of the draft given the queue's own scope; the chats put in the
// record's place go away with Escape or the mouse's back button; a bulk approval or
// rejection that drains the queue closes it once, and a rejection asks its reason beside
// the reject control and decides only what the queue lists.
#include "core/themes/ThemeMetrics.h"
#include "features/autopilot/review/ReviewActions.h"
#include "features/collection/state/CollectionScope.h"
#include "services/review/ReviewService.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QtPlugin>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/QQmlPropertyMap>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Draws a real AutopilotDraftsPanel in a QML window and checks which items it makes, which scope
// they share and which records its bulk buttons decide. show() builds a host out of fakes, hands
// it and a property map to the QML as context objects, and keeps pointers to the window and the
// queue item. The fakes answer from members a test sets before it clicks, write decided drafts
// back to the store as reviewed, then call the collection listener so that the queue reads its
// rows again. A test therefore stores its drafts, calls show(), waits for rows or layout to
// settle, and only then acts.
Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotTabsPlugin)

namespace pellum::test {
namespace drafts_queue_view_test {

using namespace collection;

// chats: -1 leaves the choice to the queue, 0 and 1 are the host's choice.
const char* kQueueQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.AutopilotTabs
Window {
    width: testCase.width
    height: 800
    visible: true
    AutopilotDraftsPanel {
        objectName: "queue"
        anchors.fill: parent
        collectionHost: testHost
        collectionUid: "c1"
        recordUids: testCase.limit.length > 0 ? testCase.limit : undefined
        openDraftUid: testCase.draft
        openDraftRowUid: testCase.draft
        shownAsPage: testCase.page
        dualPane: testCase.dual ? true : undefined
        chatsWanted: testCase.chats < 0 ? undefined : testCase.chats === 1
        closeQueueAction: function () { testCase.closed = testCase.closed + 1 }
    }
}
)";

// One set-up of the window. The tests fill it by position, so a new member belongs at the end:
// {800, "r2", false, -1, false} is a width of 800 with r2 open, no forced dual pane, chats left to
// the queue, and not a page.
struct Shown
{
    int width = 900;
    // Empty shows the list. The same uid feeds both openDraftUid and openDraftRowUid.
    const char* draft = "";
    // False reaches the QML as undefined, so it leaves the choice to the queue and does not forbid
    // two panes.
    bool dual = false;
    // The default 0 refuses the chats; a test of the queue's own choice has to pass -1.
    int chats = 0;
    bool page = false;
    //! The records the queue is limited to; empty for all.
    QStringList limit = {};
};

// The lambdas given to the host capture this fixture and read its members when they are called, so
// a test can change an answer between two clicks.
class DraftsQueueViewTest : public ScopeTest
{
protected:
    //! The host of the queue: r2 opens beside its chats; bulk approvals go through the
    //! review controls, which accept what `m_waiting` holds and store it reviewed.
    std::unique_ptr<CollectionFeatureHost> makeHost()
    {
        CollectionFeatureHost::Ports hostPorts = onlineHostPorts(ports());
        RecordViewPorts& view = hostPorts.recordView;
        // Answers for whatever uid is asked, stored or not, and still says unreviewed after
        // markReviewed() has run. What leaves the queue is decided by the store's rows, not by
        // this answer.
        view.visible = [](QString uid) {
            Record::Make make = recordData(uid, QStringLiteral("c1"), QStringLiteral("org-1"), {}, 1700000000);
            make.reviewed = false;
            make.createdByUid = QStringLiteral("u1");
            return Future<std::optional<Record>>::ready(Record::make(std::move(make)));
        };
        view.stateOf = [](QString) { return Future<std::optional<RecordReviewState>>::ready(std::nullopt); };
        // Drops the listener, so the record view hears of no change through this port; the tests
        // announce changes through m_collectionListener.
        view.setCollectionListener = [](const std::string&, std::function<void()>) {};
        view.save = [](Record record, QSet<QString>) { return Future<Record>::ready(record); };
        view.deleteRecord = [](Record) { return Future<void>::ready(); };
        view.review.acceptAll = [](ReviewRequest) { return Future<bool>::ready(true); };
        view.review.decline = [](ReviewRequest) { return Future<bool>::ready(true); };
        // Only r2 opens with chats. This is why the cases with chats at -1 differ between r1 and
        // r2 at the same width.
        hostPorts.screen.opensWithChats = [](const Record& record) { return record.uid() == QLatin1String("r2"); };
        hostPorts.bars.review = reviewActions();
        return std::make_unique<CollectionFeatureHost>(std::move(hostPorts));
    }

    // Fakes of the approve and reject controls. Both decisions store the record as reviewed, which
    // takes its row off the list of drafts, and report it back in the outcome.
    std::shared_ptr<const autopilot::ReviewActions> reviewActions()
    {
        autopilot::ReviewActionsPorts p;
        p.accept = [this](QStringList changes, QString, QVariantMap, QStringList records, bool) {
            review::ReviewAccept outcome;
            // Records and changes are treated alike here: both are marked reviewed and reported as
            // accepted.
            for (const QString& uid : records + changes) {
                markReviewed(uid);
                outcome.accepted.insert(uid);
            }
            // Called once, after the loop, so that the rows are read again with all the writes in
            // place and not halfway through a bulk approval.
            if (m_collectionListener)
                m_collectionListener();
            return Future<review::ReviewAccept>::ready(outcome);
        };
        p.decline = [this](QStringList changes, QString method, QVariantMap, QStringList records) {
            // Keeps the arguments as the control passed them, before the store changes, so a test
            // can check that an unlisted draft was not sent.
            m_declined.push_back({method, records, changes});
            review::ReviewDecline outcome;
            // Only records are written back; the changes are merely kept in m_declined for the
            // test to look at.
            for (const QString& uid : records) {
                markReviewed(uid);
                outcome.records.insert(uid);
            }
            if (m_collectionListener)
                m_collectionListener();
            return Future<review::ReviewDecline>::ready(outcome);
        };
        // Ignores the collection and returns m_waiting as it stands at the call. It may differ
        // from the rows on show, which is how the tests separate what waits from what the queue
        // lists.
        p.unreviewedIn = [this](QString) {
            autopilot::ReviewActionsPorts::Waiting waiting;
            waiting.records = m_waiting;
            return Future<autopilot::ReviewActionsPorts::Waiting>::ready(waiting);
        };
        p.hasRootView = [] { return true; };
        // Says yes to every question, but waits for onConfirm first, so the caller gets its true
        // only after the decision has been carried out. The lambda is a coroutine and captures
        // nothing: what it needs after a suspension lies in its own parameters.
        p.confirm = [](autopilot::ReviewQuestion, std::function<Future<void>()> onConfirm) -> Future<bool> {
            if (onConfirm)
                co_await onConfirm();
            co_return true;
        };
        // The anchor is noted even when the answer is a dismissal, so the size of m_anchors counts
        // the times the picker was opened.
        p.pickReason = [this](std::optional<QRectF> anchor) {
            m_anchors.push_back(anchor);
            return Future<std::optional<autopilot::DeclineReasonAnswer>>::ready(m_reasonAnswer);
        };
        // Texts come back as their keys, and plurals as the key and the count, such as "key 2", so
        // no translation is needed.
        p.text = [](QString key, QStringList) { return key; };
        p.plural = [](QString key, int count) { return key + QLatin1Char(' ') + QString::number(count); };
        return std::make_shared<const autopilot::ReviewActions>(std::move(p));
    }

    //! The draft \a uid (r<n>, numbered n) becomes a reviewed record.
    void markReviewed(const QString& uid)
    {
        // Drops the leading letter: "r2" gives 2. A uid without a number after its first letter
        // would give 0.
        const std::int64_t seqNo = uid.mid(1).toLongLong();
        Record::Make make = recordData(uid, QStringLiteral("c1"), QStringLiteral("org-1"), {}, 1700000000 + seqNo);
        make.seqNo = seqNo;
        make.id = seqNo;
        make.reviewed = true;
        make.createdByUid = QStringLiteral("u1");
        // Waits for the write, so a listener called after this method finds the reviewed row. The
        // method itself announces nothing.
        await(repo().records().applyServerRow(Record::make(std::move(make)), true));
    }

    //! Makes the queue's window for \a shown; false (with the reason) when it fails.
    ::testing::AssertionResult show(const Shown& shown)
    {
        m_host = makeHost();
        m_engine = std::make_unique<QQmlEngine>();
        m_theme.giveTo(*m_engine);
        m_testCase = std::make_unique<QQmlPropertyMap>();
        // The map is filled before the window is made because the bindings read it during
        // creation. A missing "limit" would be undefined, and reading its length would fail.
        m_testCase->insert(QStringLiteral("width"), shown.width);
        m_testCase->insert(QStringLiteral("draft"), QString::fromLatin1(shown.draft));
        m_testCase->insert(QStringLiteral("dual"), shown.dual);
        m_testCase->insert(QStringLiteral("chats"), shown.chats);
        m_testCase->insert(QStringLiteral("page"), shown.page);
        m_testCase->insert(QStringLiteral("limit"), shown.limit);
        // Counts the closes: the QML's closeQueueAction adds one, and closed() reads it back from
        // the map.
        m_testCase->insert(QStringLiteral("closed"), 0);
        // Context properties do not take ownership; the host and the map stay with the fixture and
        // must live as long as the window's bindings use them.
        m_engine->rootContext()->setContextProperty(QStringLiteral("testHost"), m_host.get());
        m_engine->rootContext()->setContextProperty(QStringLiteral("testCase"), m_testCase.get());
        std::string error;
        m_root = makeScopeWindow(*m_engine, kQueueQml, nullptr, error);
        if (!m_root)
            return ::testing::AssertionFailure() << error;
        // Both pointers are borrowed from the tree that m_root owns, and change with the next
        // show().
        m_window = qobject_cast<QQuickWindow*>(m_root.get());
        m_queue = m_window ? findItem(m_window->contentItem(), QStringLiteral("queue")) : nullptr;
        if (!m_queue)
            return ::testing::AssertionFailure() << "no queue";
        return ::testing::AssertionSuccess();
    }

    void TearDown() override
    {
        // The window goes first, as its bindings still read the host and its items belong to the
        // engine; the host goes last of the three.
        m_root.reset();
        m_engine.reset();
        m_host.reset();
        ScopeTest::TearDown();
    }

    // Null until the queue has a scope, so a first wait has to test the pointer before it asks for
    // rows.
    CollectionScopeState* scope() const
    {
        return qobject_cast<CollectionScopeState*>(m_queue->property("scopeState").value<QObject*>());
    }
    QString layout() const { return m_queue->property("draftLayout").toString(); }
    int closed() const { return m_testCase->value(QStringLiteral("closed")).toInt(); }

    void clickOn(QQuickItem* item)
    {
        // Presses the middle of the item through the window, in scene coordinates. The event takes
        // the normal delivery path, so an item lying on top would get it instead.
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    struct Declined
    {
        QString method;
        QStringList records;
        QStringList changes;
    };

    // The uids the approve and reject controls are told are still waiting.
    QSet<QString> m_waiting;
    //! What the reason picker answers; none: it was dismissed.
    std::optional<autopilot::DeclineReasonAnswer> m_reasonAnswer = autopilot::DeclineReasonAnswer{};
    //! Where the reason picker was asked to open, one entry a time it opened.
    std::vector<std::optional<QRectF>> m_anchors;
    // One entry for each decline call, in the order of the calls.
    std::vector<Declined> m_declined;
    ScopedTheme m_theme;
    std::unique_ptr<CollectionFeatureHost> m_host;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQmlPropertyMap> m_testCase;
    std::unique_ptr<QObject> m_root;
    QQuickWindow* m_window = nullptr;
    QQuickItem* m_queue = nullptr;
};

// Each case opens a new window over the same two stored drafts. The cases at 800 and 799 mark the
// border: r2, which opens with its chats, has them beside it at 800 and stands alone at 799, where
// chats asked for by the host take the record's place.
TEST_F(DraftsQueueViewTest, AnOpenedDraftShowsInTheLayoutOfItsWidthOverTheQueuesScope)
{
    storeOne(QStringLiteral("r1"), 1, false, QStringLiteral("u1"));
    storeOne(QStringLiteral("r2"), 2, false, QStringLiteral("u1"));
    const struct
    {
        const char* name;
        Shown shown;
        const char* layout;
        // Whether the chats stand beside the record. It is false for "chats" and "sheet" too,
        // since those layouts show no item named draftsQueueChats.
        bool chats;
    } cases[] = {
        {"the list", {900, "", false, 0, false}, "list", false},
        {"alone", {700, "r1", false, 0, false}, "record", false},
        {"beside its chats", {1000, "r2", true, 1, false}, "sideBySide", true},
        {"beside the chats it opens with", {800, "r2", false, -1, false}, "sideBySide", true},
        {"opening with its chats at 799, not chosen", {799, "r2", false, -1, false}, "record", false},
        {"chats chosen at 799", {799, "r1", false, 1, false}, "chats", false},
        {"as a page, opening with its chats", {1000, "r2", false, -1, true}, "sheet", false},
        {"as a page, without chats to open with", {1000, "r1", false, -1, true}, "record", false},
        {"a draft not on the page, which has rows", {900, "r9", false, 0, false}, "list", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(show(c.shown));
        QQuickItem* content = m_window->contentItem();
        // The rows come first: the case of r9 expects the list because the page has rows and r9 is
        // not one of them, which cannot be judged on an empty page.
        ASSERT_TRUE(eventually([&] { return scope() && scope()->rowCount() == 2; })) << "both drafts in the queue";
        ASSERT_TRUE(eventually([&] { return layout() == QLatin1String(c.layout); })) << layout().toStdString();
        const QLatin1String expected(c.layout);
        if (expected == QLatin1String("list")) {
            EXPECT_NE(findVisibleItem(content, QStringLiteral("draftsQueueTable")), nullptr);
            // findItem, unlike findVisibleItem, also finds hidden items, so this checks that no
            // record view was made at all, not just that it is out of sight.
            EXPECT_EQ(findItem(content, QStringLiteral("draftsQueueRecord")), nullptr);
            continue;
        }
        if (expected == QLatin1String("chats")) {
            EXPECT_NE(findVisibleItem(content, QStringLiteral("draftsQueueChatsInstead")), nullptr);
            EXPECT_EQ(findItem(content, QStringLiteral("draftsQueueRecord")), nullptr) << "the chats stand in its place";
            continue;
        }
        // Checks both ways: the sheet exists in the "sheet" layout and is missing from the two
        // others that get this far.
        EXPECT_EQ(findItem(content, QStringLiteral("draftsQueueSheet")) != nullptr, expected == QLatin1String("sheet"));
        QQuickItem* record = nullptr;
        ASSERT_TRUE(eventually([&] { return (record = findVisibleItem(content, QStringLiteral("draftsQueueRecord"))) != nullptr; }));
        auto* recordScope = qobject_cast<CollectionScope*>(record->property("scope").value<QObject*>());
        ASSERT_NE(recordScope, nullptr) << "the record view is given the queue's scope";
        // Compares pointers. A second scope with equal rows would fail, since selection and
        // changes would not be shared with the queue.
        EXPECT_EQ(recordScope->state(), scope());
        EXPECT_EQ(record->property("recordUid").toString(), QString::fromLatin1(c.shown.draft));
        QQuickItem* chats = findVisibleItem(content, QStringLiteral("draftsQueueChats"));
        EXPECT_EQ(chats != nullptr, c.chats);
        if (chats) {
            EXPECT_EQ(qobject_cast<CollectionScope*>(chats->property("scope").value<QObject*>()), recordScope)
                << "the chats beside it read the same scope";
        }
    }
}

// Both ways run on one window: each round opens the chats again and must end in the record layout,
// from which the next round starts.
TEST_F(DraftsQueueViewTest, ChatsInTheRecordsPlaceGoAwayWithEscapeOrTheMouseBackButton)
{
    storeOne(QStringLiteral("r1"), 1, false, QStringLiteral("u1"));
    ASSERT_TRUE(show({700, "r1", false, -1, false}));
    ASSERT_TRUE(eventually([&] { return layout() == QLatin1String("record"); })) << layout().toStdString();
    const struct
    {
        const char* name;
        std::function<void()> back;
    } ways[] = {
        {"Escape", [&] { QTest::keyClick(m_window, Qt::Key_Escape); }},
        {"the mouse's back button",
         [&] { QTest::mouseClick(m_window, Qt::BackButton, {}, QPoint(m_window->width() / 2, m_window->height() / 2)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Called by name, as the method belongs to the QML item; invokeMethod returns false if
        // there is no such method.
        ASSERT_TRUE(QMetaObject::invokeMethod(m_queue, "openChats"));
        ASSERT_TRUE(eventually([&] { return layout() == QLatin1String("chats"); })) << layout().toStdString();
        // A key press goes to the item with active focus, and activation arrives later than the
        // request, so the press waits for a focus item.
        m_window->requestActivate();
        ASSERT_TRUE(eventually([&] { return m_window->activeFocusItem() != nullptr; }));
        way.back();
        EXPECT_TRUE(eventually([&] { return layout() == QLatin1String("record"); })) << layout().toStdString();
        EXPECT_EQ(m_queue->property("draftShown").toBool(), true) << "the draft stays open";
    }
}

// The two approvals run in one window: the first leaves r2 and must not close the queue, the
// second empties it and must close it exactly once.
TEST_F(DraftsQueueViewTest, AnApprovalThatDrainsTheQueueClosesItOnceAndOneThatLeavesRowsDoesNot)
{
    storeOne(QStringLiteral("r1"), 1, false, QStringLiteral("u1"));
    storeOne(QStringLiteral("r2"), 2, false, QStringLiteral("u1"));
    ASSERT_TRUE(show({900, "", false, 0, false}));
    ASSERT_TRUE(eventually([&] { return scope() && scope()->rowCount() == 2; }));
    QQuickItem* approve = nullptr;
    ASSERT_TRUE(eventually([&] { return (approve = findVisibleItem(m_window->contentItem(), QStringLiteral("draftsQueueApproveAll"))); }));

    // Only r1 waited when the approval asked; r2 stays on the list, and so does the queue.
    m_waiting = {QStringLiteral("r1")};
    clickOn(approve);
    ASSERT_TRUE(eventually([&] { return scope()->rowCount() == 1; }));
    // A wrong close could come in an event still queued, so a few rounds are run before the zero
    // is believed.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(closed(), 0) << "rows are left";

    m_waiting = {QStringLiteral("r2")};
    // A button takes no second press within its guard after the last one.
    QTest::qWait(themes::ThemeMetrics().pressGuardMs() + 50);
    clickOn(approve);
    // Waits for more than 0 and not for exactly 1, so that a double close is caught by the last
    // check and not hidden in a timeout.
    ASSERT_TRUE(eventually([&] { return scope()->rowCount() == 0 && closed() > 0; }))
        << "the drained queue closes: " << scope()->rowCount() << " rows, closed " << closed();
    // The rows are read again (as another device's change would make them): no second close.
    m_collectionListener();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(closed(), 1);
}

TEST_F(DraftsQueueViewTest, ARejectionAsksItsReasonBesideTheRejectControlAndDecidesOnlyTheListedDrafts)
{
    // r2 waits too, but the queue lists only r1, as the assistant's queue of one
    // conversation would.
    storeOne(QStringLiteral("r1"), 1, false, QStringLiteral("u1"));
    storeOne(QStringLiteral("r2"), 2, false, QStringLiteral("u1"));
    m_waiting = {QStringLiteral("r1"), QStringLiteral("r2")};
    ASSERT_TRUE(show({900, "", false, 0, false, {QStringLiteral("r1")}}));
    ASSERT_TRUE(eventually([&] { return scope() && scope()->rowCount() == 1 && scope()->totalCount() == 1; }));
    QQuickItem* reject = nullptr;
    ASSERT_TRUE(eventually([&] { return (reject = findVisibleItem(m_window->contentItem(), QStringLiteral("draftsQueueRejectAll"))); }));
    // The control's place is read only once the window is exposed, as the rectangle is later
    // compared with the picker's anchor.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    const QRectF control = reject->mapRectToScene(QRectF(0, 0, reject->width(), reject->height()));

    // Dismissed, the picker decides nothing and the queue stays on its row.
    m_reasonAnswer = std::nullopt;
    clickOn(reject);
    ASSERT_TRUE(eventually([&] { return m_anchors.size() == 1; })) << "the reason is asked";
    ASSERT_TRUE(m_anchors[0].has_value());
    EXPECT_EQ(*m_anchors[0], control) << "beside the reject control";
    // Gives a mistaken decline or close time to arrive before the checks that nothing happened.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(m_declined.empty());
    EXPECT_EQ(scope()->rowCount(), 1);
    EXPECT_EQ(closed(), 0);

    // With a reason, only the listed draft is declined, and the drained queue closes once.
    m_reasonAnswer = autopilot::DeclineReasonAnswer{QStringLiteral("duplicate")};
    QTest::qWait(themes::ThemeMetrics().pressGuardMs() + 50);
    clickOn(reject);
    ASSERT_TRUE(eventually([&] { return m_declined.size() == 1; }));
    // The picker was asked a second time; the earlier dismissal is not remembered as an answer.
    EXPECT_EQ(m_anchors.size(), 2u);
    EXPECT_EQ(m_declined[0].method, QStringLiteral("decline_all"));
    EXPECT_EQ(m_declined[0].records, QStringList{QStringLiteral("r1")}) << "never r2, which the queue does not list";
    EXPECT_TRUE(m_declined[0].changes.isEmpty());
    ASSERT_TRUE(eventually([&] { return scope()->rowCount() == 0 && closed() > 0; }))
        << scope()->rowCount() << " rows, closed " << closed();
    m_collectionListener();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(closed(), 1);
}

// r2 opens beside its chats because the host says so, and is then reviewed as if elsewhere. The
// open record must not depend on its row still being on the page.
TEST_F(DraftsQueueViewTest, ADraftAcceptedOffThePageKeepsItsRecordAndLayout)
{
    storeOne(QStringLiteral("r1"), 1, false, QStringLiteral("u1"));
    storeOne(QStringLiteral("r2"), 2, false, QStringLiteral("u1"));
    ASSERT_TRUE(show({1000, "r2", false, -1, false}));
    ASSERT_TRUE(eventually([&] { return layout() == QLatin1String("sideBySide"); })) << layout().toStdString();
    markReviewed(QStringLiteral("r2"));
    // markReviewed() only writes to the store; without this call the queue would not learn that r2
    // has gone.
    m_collectionListener();
    ASSERT_TRUE(eventually([&] { return scope()->rowCount() == 1; })) << "r2 left the page";
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Checked after the extra event rounds, so a layout that falls back late is caught as well.
    EXPECT_EQ(layout(), QStringLiteral("sideBySide")) << "its chats stay beside it";
    QQuickItem* record = findVisibleItem(m_window->contentItem(), QStringLiteral("draftsQueueRecord"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->property("recordUid").toString(), QStringLiteral("r2"));
}

} // namespace drafts_queue_view_test
} // namespace pellum::test
