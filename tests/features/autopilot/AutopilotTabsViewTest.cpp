// The autopilot page's tabs as QML draws them over the fake host: the drafts cards in their
// order with their tables, empty notes and set-up links, the collection cards two to a row,
// the history's lines, the drafts card's reject all, and the status card's progress bar by
// its thresholds.
#include "core/themes/ThemeMetrics.h"
#include "features/autopilot/review/ReviewActions.h"
#include "features/autopilot/tabs/AutopilotQueueState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "services/review/ReviewService.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QtPlugin>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQml/QQmlPropertyMap>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cmath>

// Draws the autopilot page's QML in a real window over a host with fake ports, then checks the
// items' order, sizes and visibility and what clicks on them do. A test first sets its inputs
// (collections, drafts counts, the agent, runs), then calls open(), which gives the engine its
// context properties, creates the window and finishes the pending loads once. Items are found by
// object name and awaited with spinUntil, because the QML builds and lays them out over turns of
// the event loop. The host outlives a window, so a test that opens a second one resets root first
// and meets the same host again. The progress bar's test creates its component alone, with neither
// host nor window.
Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotTabsPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)

namespace pellum::test {
namespace {

using extraction::ExtractionAgent;
using extraction::ExtractionRunMake;

// The window's width, the tab and the narrow shell are bound to testRoute, so a change of the map
// after creation reaches the shown page. The strict comparison with true makes a route without a
// narrow key count as not narrow.
const char* kTabsQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.AutopilotTabs
Window {
    width: testRoute.width
    height: 1600
    visible: true
    property alias screen: screen
    AutopilotScreen {
        id: screen
        anchors.fill: parent
        host: testHost
        tab: testRoute.tab
        narrowShell: testRoute.narrow === true
        tabs: Component { AutopilotTabs { host: testHost } }
    }
}
)";

//! The tabs over a collection host whose review controls decide the cards' drafts.
const char* kTabsWithReviewQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.AutopilotTabs
Window {
    width: testRoute.width
    height: 1600
    visible: true
    AutopilotScreen {
        anchors.fill: parent
        host: testHost
        tab: testRoute.tab
        tabs: Component { AutopilotTabs { host: testHost; collectionHost: testCollections } }
    }
}
)";

//! The program's English texts by their dotted keys, a plural as its map of forms.
QVariantMap englishTexts()
{
    // The path comes from a macro of the build. A file that does not open gives an empty map, and
    // so does text that is not a JSON object, so a caller has to check for emptiness before
    // relying on the texts.
    QFile file(QStringLiteral(PELLUM_TEXT_TABLE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An object without an "other" key is a level of nesting, and one with it is a plural that
    // stays whole. So {"a": {"b": "x", "n": {"one": "1", "other": "2"}}} becomes "a.b" with the
    // text x and "a.n" with the map of both forms.
    QVariantMap flat;
    // Held in a std::function captured by reference, because a lambda cannot name itself and this
    // one calls itself for nested objects.
    std::function<void(const QJsonObject&, const QString&)> walk = [&](const QJsonObject& object, const QString& prefix) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            // For a value that is no object this is an empty object, so the test of its keys below
            // is harmless for plain texts.
            const QJsonObject inner = it->toObject();
            if (it->isObject() && !inner.contains(QStringLiteral("other")))
                walk(inner, prefix + it.key() + QLatin1Char('.'));
            else
                flat.insert(prefix + it.key(), it->toVariant());
        }
    };
    walk(QJsonDocument::fromJson(file.readAll()).object(), {});
    return flat;
}

//! The shown items under \a card (not inside a scrolling view's content) that stand past
//! the card's start or end edge, by their names or types and where they end.
QStringList pastTheEdge(QQuickItem* card)
{
    // Both rectangles are taken in scene coordinates, so an item nested at any depth compares
    // directly with the card, whatever its parents' offsets are.
    const QRectF edges = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            // Skipping an item here skips its whole subtree too: what stands under a hidden,
            // transparent or zero-sized parent is not measured.
            if (!child->isVisible() || child->opacity() <= 0 || child->width() <= 0 || child->height() <= 0)
                continue;
            const QRectF at = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
            // Half a pixel is allowed for rounding in the layout: with a card from 10 to 190, a
            // child ending at 190.4 passes and one ending at 191 is listed. Top and bottom are not
            // compared.
            if (at.left() < edges.left() - 0.5 || at.right() > edges.right() + 0.5)
                out << QStringLiteral("%1 %2..%3 of %4..%5")
                           .arg(child->objectName().isEmpty() ? QString::fromLatin1(child->metaObject()->className())
                                                               : child->objectName())
                           .arg(at.left()).arg(at.right()).arg(edges.left()).arg(edges.right());
            // What a scrolling view holds past its edge is scrolled to, not cut.
            if (!child->inherits("QQuickFlickable"))
                walk(child);
        }
    };
    // The walk starts with the card's children, so the card itself is not measured against its
    // surroundings. A caller that cares whether the card fits the page checks that separately.
    walk(card);
    return out;
}

// Adds to the page fixture a QML engine, a window made from a snippet, and records of what the
// page saved or declined. The route map and both hosts reach the QML as context properties owned
// by the fixture, so the snippets hold no data of their own.
class AutopilotTabsViewTest : public AutopilotPageFixture
{
protected:
    void SetUp() override
    {
        route.insert(QStringLiteral("tab"), QString());
        route.insert(QStringLiteral("width"), 900);
        // Four collections with c3 watched are the default, and a test that gives drafts to c1 and
        // c2 thereby has each kind of card: with drafts, watched but empty, and not set up.
        collections = {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4")};
        agentOn({QStringLiteral("c3")});
    }

    // Makes the host on the first call and returns the same one afterwards, so what a test asks of
    // it before open() is still there when the page is created. The ports are taken at that first
    // call.
    autopilot::AutopilotHost& tabsHost()
    {
        if (!m_tabsHost) {
            autopilot::AutopilotPagePorts ports = pagePorts();
            // Records the agent and answers with a future that is already complete, so a save
            // succeeds without a further step by the test. The record holds the agent as the page
            // handed it over, which is what the set-up tests inspect.
            ports.saveAgent = [this](ExtractionAgent next) {
                saved.push_back(next);
                return Future<ExtractionAgent>::ready(next);
            };
            // A name derived from the uid lets a test tell from a shown text which collection a
            // dialog is about, as with "Name of c4".
            ports.collectionName = [](QString uid) { return QStringLiteral("Name of ") + uid; };
            m_tabsHost = std::make_unique<autopilot::AutopilotHost>(activity(), std::move(ports));
        }
        return *m_tabsHost;
    }

    // Creates a window from a snippet and leaves it in root and window. Its assertions return from
    // this method alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    // The engine is reused when a test opens more than once.
    void open(const QString& tab, int width = 900, const char* qml = kTabsQml, bool narrow = false)
    {
        // The route's values and the context properties go in before the component is created,
        // because the snippets' bindings read them while the objects are being built.
        route.insert(QStringLiteral("tab"), tab);
        route.insert(QStringLiteral("width"), width);
        route.insert(QStringLiteral("narrow"), narrow);
        theme.giveTo(engine);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), &tabsHost());
        engine.rootContext()->setContextProperty(QStringLiteral("testRoute"), &route);
        QQmlComponent component(&engine);
        // The snippet is compiled from memory, and the URL serves as its base and as the name
        // shown in error messages. If an import or the syntax fails, create() gives null and the
        // assertion below prints the component's errors.
        component.setData(qml, QUrl(QStringLiteral("qrc:/autopilot-tabs-test.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
        // The loads finish after the window exists, so the first page of a test goes from loading
        // to loaded, while later ones open over loaded data. A test that completes the loads
        // itself with its own values sets the flag beforehand, and this step is skipped.
        if (!loadsFinished)
            finishLoads();
        loadsFinished = true;
    }

    //! The window's root item, over the content and the popups' overlay.
    QQuickItem* top() const
    {
        QQuickItem* content = window->contentItem();
        return content->parentItem() ? content->parentItem() : content;
    }
    // Waits up to five seconds for a visible item and gives null when none comes. Asking it for
    // something expected to be absent would cost the full wait, so the tests check absence with
    // findVisibleItem directly.
    QQuickItem* shown(const QString& name)
    {
        QQuickItem* found = nullptr;
        spinUntil([&] { return (found = findVisibleItem(top(), name)) != nullptr; },
                  std::chrono::seconds(5));
        return found;
    }
    //! The visible items named \a name under \a under, in the order they stand from the top.
    std::vector<QQuickItem*> allShown(QQuickItem* under, const QString& prefix)
    {
        // The walk includes the starting item and goes on below a match, so a prefix has to be one
        // that no inner part of a card or line also begins with. The trailing underscore in names
        // like "draftsCard_" separates the card from its own "draftsCardTable".
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            // A hidden item ends the walk of its branch, since its children are not visible
            // either.
            if (!item->isVisible())
                return;
            if (item->objectName().startsWith(prefix))
                out.push_back(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(under);
        // Tree order need not be the order on screen, so the items are sorted by their top edge in
        // the scene. The horizontal position takes no part in it.
        std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return out;
    }

    //! A collection host with no collections whose review controls ask the reason picker
    //! (answering \c reasonAnswer), and decline what the review service holds waiting.
    void giveReviewHost()
    {
        // Call this before opening kTabsWithReviewQml, whose binding reads testCollections while
        // the window is created. The ports answer with ready futures, so a click on a review
        // control runs through to its recorded decline without the test completing anything.
        autopilot::ReviewActionsPorts p;
        p.accept = [](QStringList, QString, QVariantMap, QStringList, bool) {
            return Future<review::ReviewAccept>::ready(review::ReviewAccept{});
        };
        // Each call becomes one line of the method, a space and the uids, records before changes,
        // such as "decline_all r1,r2". The outcome reports the given records as declined, which
        // makes the decline a full success for the caller.
        p.decline = [this](QStringList changes, QString method, QVariantMap, QStringList records) {
            declined.push_back(method + QLatin1Char(' ') + (records + changes).join(QLatin1Char(',')));
            review::ReviewDecline outcome;
            for (const QString& uid : records)
                outcome.records.insert(uid);
            return Future<review::ReviewDecline>::ready(outcome);
        };
        // Looked up when asked, so a test can fill the map before or after this call. A collection
        // that is not in the map has an empty set, which means nothing waits there.
        p.unreviewedIn = [this](QString collection) {
            autopilot::ReviewActionsPorts::Waiting out;
            out.records = waiting.value(collection);
            return Future<autopilot::ReviewActionsPorts::Waiting>::ready(out);
        };
        p.hasRootView = [] { return true; };
        // Answers yes at once and does not run the function it is given, so a question put through
        // this port neither opens a dialog nor stops a test.
        p.confirm = [](autopilot::ReviewQuestion, std::function<Future<void>()>) { return Future<bool>::ready(true); };
        // Keeps where the picker was asked to stand and answers with the value reasonAnswer has at
        // that moment. A test can therefore dismiss the first question and answer the second
        // without building the host again.
        p.pickReason = [this](std::optional<QRectF> anchor) {
            anchors.push_back(anchor);
            return Future<std::optional<autopilot::DeclineReasonAnswer>>::ready(reasonAnswer);
        };
        p.text = [](QString key, QStringList) { return key; };
        p.plural = [](QString key, int count) { return key + QLatin1Char(' ') + QString::number(count); };
        // The rest of the host is connected but empty: no collections, no records and no review
        // states. The cards under test take their contents from the autopilot host, and this one
        // supplies the review controls.
        collection::CollectionFeatureHost::Ports ports;
        ports.isConnected = [] { return true; };
        ports.watchConnectivity = [](QObject*, std::function<void()>) {};
        ports.text = [](QString key, QString) { return key; };
        ports.syncs.collections = [] { return Future<bool>::ready(true); };
        ports.scope.collections = [] { return std::vector<collection::Collection>{}; };
        ports.scope.countEntities = [](collection::EntityQuery) { return Future<int>::ready(0); };
        ports.scope.getEntities = [](collection::EntityQuery) {
            return Future<std::vector<collection::Record>>::ready({});
        };
        ports.scope.reviewStatesOf = [](QStringList) {
            return Future<QHash<QString, collection::RecordReviewState>>::ready({});
        };
        // The actions take the ports over by move, so they have to be fully filled in before this
        // line.
        ports.bars.review = std::make_shared<const autopilot::ReviewActions>(std::move(p));
        collectionHost = std::make_unique<collection::CollectionFeatureHost>(std::move(ports));
        engine.rootContext()->setContextProperty(QStringLiteral("testCollections"), collectionHost.get());
    }

    ScopedTheme theme;
    QQmlEngine engine;
    QQmlPropertyMap route;
    std::unique_ptr<collection::CollectionFeatureHost> collectionHost;
    // The uids of the records that wait for review, by the collection's uid; it is what a reject
    // all finds to decline.
    QHash<QString, QSet<QString>> waiting;
    // No value stands for a picker that was dismissed, a value for the reason that was chosen.
    std::optional<autopilot::DeclineReasonAnswer> reasonAnswer;
    // One entry for each time a reason was asked, so its size also tells whether a click got as
    // far as the question.
    std::vector<std::optional<QRectF>> anchors;
    //! Each decline as its method and the uids it declined.
    QStringList declined;
    // Declared after the engine, the route and the collection host, and so destroyed before them:
    // the window's bindings do not outlive these objects.
    std::unique_ptr<QObject> root;
    // A view of root that does not own it. It is valid from a successful open() until root is
    // reset, and the next open() sets it anew.
    QQuickWindow* window = nullptr;
    // The agents handed to the save port, oldest first. A save passes the whole agent, so a test
    // can also check that the other watches came through unchanged.
    std::vector<ExtractionAgent> saved;
    bool loadsFinished = false;

private:
    std::unique_ptr<autopilot::AutopilotHost> m_tabsHost;
};

// With 2 drafts in c1, 9 in c2, c3 watched and c4 neither, the cards should stand as c2, c1, c3,
// c4: more drafts first, then the watched collection without any, then the one to set up. The
// second half sets up c4 from its card.
TEST_F(AutopilotTabsViewTest, TheDraftsTabOrdersItsCardsAndSizesTheirTables)
{
    unreviewed = {{QStringLiteral("c1"), 2}, {QStringLiteral("c2"), 9}};
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("drafts")));
    QQuickItem* tab = shown(QStringLiteral("draftsTab"));
    ASSERT_NE(tab, nullptr);
    // The order is read once four cards are visible, since a partly built list would give a
    // shorter order and fail for the wrong reason.
    ASSERT_TRUE(spinUntil([&] { return allShown(tab, QStringLiteral("draftsCard_")).size() == 4; },
                          std::chrono::seconds(5)));
    QStringList order;
    for (QQuickItem* card : allShown(tab, QStringLiteral("draftsCard_")))
        order << card->objectName().mid(QStringLiteral("draftsCard_").size());
    EXPECT_EQ(order, (QStringList{"c2", "c1", "c3", "c4"}));
    EXPECT_NE(shown(QStringLiteral("draftsAiNotice")), nullptr);

    // The table's height does not grow in proportion to the drafts: 2 of them take 132 and 9 take
    // 220. Without drafts it is 0, and either the empty note or the set-up link stands in its
    // place, depending on whether the collection is watched.
    const struct
    {
        const char* card;
        double table;
        bool pill;
        bool emptyNote;
        bool setUp;
    } cases[] = {
        {"draftsCard_c2", 220, true, false, false},
        {"draftsCard_c1", 132, true, false, false},
        {"draftsCard_c3", 0, false, true, false},
        {"draftsCard_c4", 0, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        QQuickItem* card = shown(QString::fromLatin1(c.card));
        ASSERT_NE(card, nullptr);
        // Looked up whether visible or not, because the table of a card without drafts is expected
        // to exist with a height of 0.
        QQuickItem* table = findItem(card, QStringLiteral("draftsCardTable"));
        ASSERT_NE(table, nullptr);
        EXPECT_DOUBLE_EQ(table->height(), c.table);
        EXPECT_EQ(findVisibleItem(card, QStringLiteral("draftsCountPill")) != nullptr, c.pill);
        EXPECT_EQ(findVisibleItem(card, QStringLiteral("draftsEmptyNote")) != nullptr, c.emptyNote);
        EXPECT_EQ(findVisibleItem(card, QStringLiteral("draftsSetUp")) != nullptr, c.setUp);
        // The link to view all belongs to cards with drafts, so it shares the pill's expectation.
        EXPECT_EQ(findVisibleItem(card, QStringLiteral("draftsViewAll")) != nullptr, c.pill);
    }
    QQuickItem* setUp = findVisibleItem(shown(QStringLiteral("draftsCard_c4")), QStringLiteral("draftsSetUp"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    clickCentre(window, setUp);
    QQuickItem* confirm = shown(QStringLiteral("setupConfirm"));
    ASSERT_NE(confirm, nullptr) << "the set-up dialog opens";
    EXPECT_EQ(shown(QStringLiteral("setupCollectionName"))->property("text").toString(), QStringLiteral("Name of c4"));
    EXPECT_TRUE(saved.empty()) << "nothing saved before confirm";
    // A click goes to the centre of the button as it is laid out now, so the dialog has to have
    // given it a width and enabled it first. An earlier click would miss it or be ignored.
    ASSERT_TRUE(spinUntil([&] { return confirm->width() > 0 && confirm->isEnabled(); }, std::chrono::seconds(5)));
    clickCentre(window, confirm);
    ASSERT_TRUE(spinUntil([&] { return saved.size() == 1; }, std::chrono::seconds(5)));
    EXPECT_TRUE(saved[0].reads(QStringLiteral("c4")));
    EXPECT_TRUE(saved[0].reads(QStringLiteral("c3"))) << "the other watch kept";
    // Searched from the window's top item because the dialog is not part of the tab's own content.
    // The wait allows for the time it takes to close after the save.
    EXPECT_TRUE(spinUntil([&] { return findVisibleItem(top(), QStringLiteral("setupConfirm")) == nullptr; },
                          std::chrono::seconds(5)))
        << "closed once saved";
}

// Three collections make two rows at a width of 900, the second filled up with an empty cell, and
// three rows of one card at 700 with no cell to fill.
TEST_F(AutopilotTabsViewTest, TheCollectionsTabStandsTwoCardsOfEqualHeightARowWhenWide)
{
    const struct
    {
        const char* name;
        int width;
        std::size_t rows;
        std::size_t emptyCells;
    } cases[] = {
        {"wide", 900, 2, 1},
        {"narrow", 700, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        collections = {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")};
        // The earlier window goes before the next is made, so the searches by name cannot meet
        // cards of the previous width.
        root.reset();
        ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("collections"), c.width));
        QQuickItem* tab = shown(QStringLiteral("collectionsTab"));
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(spinUntil([&] { return allShown(tab, QStringLiteral("collectionsRow")).size() == c.rows; },
                              std::chrono::seconds(5)));
        EXPECT_EQ(allShown(tab, QStringLiteral("collectionEmptyCell")).size(), c.emptyCells);
        // The rows hold their cards once the layout placed them in the pane's view.
        std::vector<QQuickItem*> cards;
        // The predicate assigns the vector it measures, so after the wait the pointers are those
        // of the last look, when three cards were there.
        ASSERT_TRUE(spinUntil([&] { return (cards = allShown(tab, QStringLiteral("collectionCard_"))).size() == 3; },
                              std::chrono::seconds(5)))
            << cards.size() << " cards";
        EXPECT_EQ(cards[0]->objectName(), QStringLiteral("collectionCard_c3")) << "the watched first";
        // Equal heights are a rule of cards that share a row; in the narrow case each card has a
        // row to itself and is free to differ.
        if (c.width >= 900) {
            EXPECT_DOUBLE_EQ(cards[0]->height(), cards[1]->height()) << "one row, one height";
            EXPECT_DOUBLE_EQ(cards[0]->width(), cards[1]->width());
        }
        QQuickItem* watchedSwitch = findItem(cards[0], QStringLiteral("collectionCardSwitch"));
        ASSERT_NE(watchedSwitch, nullptr);
        EXPECT_TRUE(watchedSwitch->property("value").toBool());
        EXPECT_EQ(findVisibleItem(cards[0], QStringLiteral("collectionCardSetUp")), nullptr);
        EXPECT_NE(findVisibleItem(cards[1], QStringLiteral("collectionCardSetUp")), nullptr) << "a dimmed preview";
        // Each card shows watch settings: its own, or under the set-up the ones it would start from.
        for (QQuickItem* card : cards) {
            QQuickItem* watch = findItem(card, QStringLiteral("collectionCardWatch"));
            ASSERT_NE(watch, nullptr);
            EXPECT_TRUE(watch->isVisible()) << card->objectName().toStdString() << " shows no watch settings";
            EXPECT_GT(watch->height(), 0) << card->objectName().toStdString();
        }
    }
}

// Opens both tabs at three page shapes and measures each card in two ways: that it ends within the
// page, and that its contents end within it.
TEST_F(AutopilotTabsViewTest, TheCardsKeepEverythingInsideTheirEdgesOnANarrowPage)
{
    // A 560-wide window keeps the shell's sidebar (185): the page is 375 wide. The watched
    // collection picks its chats, so its chat row holds the rule menu and the picked chip.
    texts = englishTexts();
    // The real English texts are used because their lengths decide whether a row fits. An empty
    // table would make the layout checks pass over short placeholders, so the test stops here if
    // it did not load.
    ASSERT_FALSE(texts.isEmpty());
    // The watches stand in the order of the uids given, so index 0 is c3, which gets three picked
    // chats, and index 1 is c4, which accepts automatically.
    agentOn({QStringLiteral("c3"), QStringLiteral("c4")}, [](ExtractionAgent::Make& make) {
        extraction::ExtractionWatch::Changes picks;
        picks.rule = extraction::ExtractionWatchRule::selected;
        picks.roomIds = QStringList{QStringLiteral("!g1:x"), QStringLiteral("!g2:x"), QStringLiteral("!d1:x")};
        make.collections[0] = make.collections[0].copyWith(picks);
        extraction::ExtractionWatch::Changes automatic;
        automatic.autoAccept = true;
        make.collections[1] = make.collections[1].copyWith(automatic);
    });
    unreviewed = {{QStringLiteral("c1"), 30}, {QStringLiteral("c2"), 2}};
    // The third field has three states: wrapped, on one line, or not checked when it has no value.
    // The last is for a width where both layouts are right.
    const struct
    {
        const char* name;
        int width;
        bool narrow;
        //! Whether the approval's chips and the card's decisions take a line of their own;
        //! either way in the narrow shell, whose page has smaller margins.
        std::optional<bool> wrapped;
    } cases[] = {
        {"a page of 375 in the narrow shell", 375, true, std::nullopt},
        {"a page of 375 beside the sidebar", 375, false, true},
        {"a wide page", 1100, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* tab : {"collections", "drafts"}) {
            SCOPED_TRACE(tab);
            const bool collectionsTab = QLatin1String(tab) == QLatin1String("collections");
            const QString prefix = collectionsTab ? QStringLiteral("collectionCard_") : QStringLiteral("draftsCard_");
            root.reset();
            ASSERT_NO_FATAL_FAILURE(open(QString::fromLatin1(tab), c.width, kTabsQml, c.narrow));
            QQuickItem* content = shown(collectionsTab ? QStringLiteral("collectionsTab") : QStringLiteral("draftsTab"));
            ASSERT_NE(content, nullptr);
            std::vector<QQuickItem*> cards;
            ASSERT_TRUE(spinUntil([&] { return (cards = allShown(content, prefix)).size() == 4; }, std::chrono::seconds(5)))
                << cards.size() << " cards";
            // The cards can be visible a few turns before their rows have settled on wrapping, so
            // the event loop runs a little longer before the edges are measured.
            QTest::qWait(50);
            for (QQuickItem* card : cards) {
                // Needed beside the next check, which compares the contents with the card's own
                // edges: a card that is too wide as a whole would hold its contents and still run
                // off the page.
                EXPECT_LE(card->mapToScene(QPointF(card->width(), 0)).x(), c.width + 0.5)
                    << card->objectName().toStdString() << " runs past the page";
                const QStringList past = pastTheEdge(card);
                EXPECT_TRUE(past.isEmpty()) << card->objectName().toStdString() << ": " << past.join(u"; ").toStdString();
            }
            // The rows that wrap on a narrow page stand on one line on a wide one.
            const QString wraps = collectionsTab ? QStringLiteral("approvalRow") : QStringLiteral("draftsCardFooter");
            // c3 is the card with picked chats and c1 the one with 30 drafts, so each holds the
            // row that has the most to fit on a line.
            QQuickItem* card = findVisibleItem(content, prefix + (collectionsTab ? QStringLiteral("c3") : QStringLiteral("c1")));
            ASSERT_NE(card, nullptr);
            QQuickItem* row = findVisibleItem(card, wraps);
            ASSERT_NE(row, nullptr);
            // In the drafts card's footer it is the second child that carries the wrapped
            // property. value(1) gives null when there is no second child, which is why the
            // pointer is asserted again below.
            if (!collectionsTab)
                row = row->childItems().value(1);
            ASSERT_NE(row, nullptr);
            if (c.wrapped) {
                EXPECT_EQ(row->property("wrapped").toBool(), *c.wrapped);
            }
            if (collectionsTab) {
                EXPECT_NE(findVisibleItem(card, QStringLiteral("watchPickedChip")), nullptr);
                EXPECT_NE(findVisibleItem(card, QStringLiteral("approvalAutomatic")), nullptr);
            } else {
                EXPECT_NE(findVisibleItem(card, QStringLiteral("draftsRejectAll")), nullptr);
            }
        }
    }
}

// Checks that a large account neither loses picks nor misses chats: c00 keeps its three picked
// ones, and c01, set up from its switch, records the 300 chats there are at that moment.
TEST_F(AutopilotTabsViewTest, OverAPhoneOf300ChatsACardPicksSomeAndASetUpFromItsSwitchSeesThemAll)
{
    collections.clear();
    // The number is padded to two digits, giving c00 to c39, so the names used below are c00 and
    // c01.
    for (int i = 0; i < 40; ++i)
        collections.push_back(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')));
    std::vector<QString> groups;
    std::vector<QString> direct;
    for (int i = 0; i < 200; ++i)
        groups.push_back(QStringLiteral("!g%1:x").arg(i));
    for (int i = 0; i < 100; ++i)
        direct.push_back(QStringLiteral("!d%1:x").arg(i));
    // The picks are taken from both lists, two groups and one direct chat, and from far down them,
    // so a card that looked at the first few chats alone would not resolve them.
    agentOn({QStringLiteral("c00")}, [](ExtractionAgent::Make& make) {
        extraction::ExtractionWatch::Changes picks;
        picks.rule = extraction::ExtractionWatchRule::selected;
        picks.roomIds = QStringList{QStringLiteral("!g7:x"), QStringLiteral("!g150:x"), QStringLiteral("!d99:x")};
        make.collections[0] = make.collections[0].copyWith(picks);
    });
    // The loads are completed here with the 300 rooms of this test. The flag set below keeps
    // open() from finishing them again with the fixture's own lists, and the page opens over data
    // that is already loaded.
    groupRooms.complete(groups);
    directRooms.complete(direct);
    initialized.complete();
    collectionsSynced.complete();
    loadsFinished = true;
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("collections"), 1100));
    QQuickItem* tab = shown(QStringLiteral("collectionsTab"));
    ASSERT_NE(tab, nullptr);
    QQuickItem* watched = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (watched = findVisibleItem(tab, QStringLiteral("collectionCard_c00"))) != nullptr; },
                          std::chrono::seconds(5)));
    EXPECT_NE(findVisibleItem(watched, QStringLiteral("watchPickedChip")), nullptr) << "three of the 300 picked";
    // There are 40 collections, and cards are made for those near the visible part, so fewer than
    // 40 exist at once.
    EXPECT_LT(allShown(tab, QStringLiteral("collectionCard_")).size(), collections.size()) << "a screen of cards made";

    QQuickItem* card = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (card = findVisibleItem(tab, QStringLiteral("collectionCard_c01"))) != nullptr; },
                          std::chrono::seconds(5)));
    EXPECT_NE(findVisibleItem(card, QStringLiteral("collectionCardSetUp")), nullptr) << "the preview of a watch of all";
    QQuickItem* toggle = findVisibleItem(card, QStringLiteral("collectionCardSwitch"));
    ASSERT_NE(toggle, nullptr);
    clickCentre(window, toggle);
    QQuickItem* confirm = shown(QStringLiteral("setupConfirm"));
    ASSERT_NE(confirm, nullptr) << "the switch of a collection not watched opens the set-up";
    // The button's own enabled property is awaited before the click, since a click on it while
    // disabled would save nothing and the wait below would run out.
    ASSERT_TRUE(spinUntil([&] { return confirm->property("enabled").toBool(); }, std::chrono::seconds(5)));
    clickCentre(window, confirm);
    ASSERT_TRUE(spinUntil([&] { return !saved.empty(); }, std::chrono::seconds(5))) << "the set-up saved nothing";
    const extraction::ExtractionWatch* added = saved.back().watchFor(QStringLiteral("c01"));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->active());
    EXPECT_EQ(added->rule(), extraction::ExtractionWatchRule::all);
    // The 200 groups and 100 direct chats together. The new watch follows the rule for all chats,
    // yet it still notes which ones existed when it was made.
    EXPECT_EQ(added->seenRooms().size(), 300) << "every chat of the phone seen when it was set up";
    const extraction::ExtractionWatch* kept = saved.back().watchFor(QStringLiteral("c00"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->roomIds().size(), 3) << "the other watch keeps its picks";
}

// Two outcomes of a tap on a card while the queue shows c2: on the name, which no control takes,
// the queue closes; on view all of c1, the queue moves to c1 and must stay there.
TEST_F(AutopilotTabsViewTest, ATapThatNoControlTakesClosesTheQueueAndACardsControlDoesItsOwnAction)
{
    unreviewed = {{QStringLiteral("c1"), 2}, {QStringLiteral("c2"), 3}};
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("drafts"), 1200));
    QQuickItem* tabs = findItem(top(), QStringLiteral("autopilotTabs"));
    ASSERT_NE(tabs, nullptr);
    // The property arrives as a plain QObject pointer, and the cast gives the state object whose
    // methods the test calls. It is null if the property holds something else, hence the
    // assertion.
    auto* queue = qobject_cast<autopilot::AutopilotQueueState*>(tabs->property("queue").value<QObject*>());
    ASSERT_NE(queue, nullptr);
    QQuickItem* card = shown(QStringLiteral("draftsCard_c1"));
    ASSERT_NE(card, nullptr);
    QQuickItem* name = findVisibleItem(card, QStringLiteral("draftsCardName"));
    QQuickItem* viewAll = findVisibleItem(card, QStringLiteral("draftsViewAll"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(viewAll, nullptr);
    ASSERT_TRUE(laidOut(viewAll));

    queue->openDrafts(QStringLiteral("c2"));
    ASSERT_EQ(queue->queueCollection(), QStringLiteral("c2"));
    // Clicked 4 pixels from the name's start and at half its height, so the tap lands on the
    // beginning of the text however wide the item is stretched.
    QTest::mouseClick(window, Qt::LeftButton, {}, name->mapToScene(QPointF(4, name->height() / 2)).toPoint());
    EXPECT_TRUE(spinUntil([&] { return queue->queueCollection().isEmpty(); }, std::chrono::seconds(5)))
        << "a tap on the card's name closes the queue";

    // Opened again because the tap above emptied the queue: the second case has to start from c2
    // for the change to c1 to show.
    queue->openDrafts(QStringLiteral("c2"));
    clickCentre(window, viewAll);
    EXPECT_TRUE(spinUntil([&] { return queue->queueCollection() == QStringLiteral("c1"); }, std::chrono::seconds(5)))
        << "view all of another card opens its queue";
    // A tap handled twice would first set c1 and then clear it, perhaps a turn later. The wait
    // gives such a late close time to happen before the value is read again.
    QTest::qWait(50);
    EXPECT_EQ(queue->queueCollection(), QStringLiteral("c1")) << "and the tap does not close it as well";
}

// Clicks the reject control of c1 twice, first with the picker dismissed and then with a reason,
// while c2 has a record waiting that neither click may touch.
TEST_F(AutopilotTabsViewTest, ACardsRejectAllAsksItsReasonBesideItsControlAndADismissalLeavesTheCardAsItWas)
{
    unreviewed = {{QStringLiteral("c1"), 2}, {QStringLiteral("c2"), 1}};
    waiting = {{QStringLiteral("c1"), {QStringLiteral("r1"), QStringLiteral("r2")}},
               {QStringLiteral("c2"), {QStringLiteral("r3")}}};
    giveReviewHost();
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("drafts"), 900, kTabsWithReviewQml));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QQuickItem* card = shown(QStringLiteral("draftsCard_c1"));
    ASSERT_NE(card, nullptr);
    QQuickItem* reject = findVisibleItem(card, QStringLiteral("draftsRejectAll"));
    QQuickItem* pill = findVisibleItem(card, QStringLiteral("draftsCountPill"));
    // Looked up hidden or not, since the flash is expected to exist without being visible until it
    // runs.
    QQuickItem* flash = findItem(card, QStringLiteral("draftsCardFlash"));
    ASSERT_NE(reject, nullptr);
    ASSERT_NE(pill, nullptr);
    ASSERT_NE(flash, nullptr);
    ASSERT_TRUE(laidOut(reject));
    // Taken before the first click and compared exactly with the anchor the picker was given. The
    // second anchor must equal it too, which also shows that the card did not move after the
    // dismissal.
    const QRectF control = reject->mapRectToScene(QRectF(0, 0, reject->width(), reject->height()));

    // Dismissed: nothing is decided, and the card keeps its count and its controls and
    // does not flash.
    reasonAnswer = std::nullopt;
    clickCentre(window, reject);
    ASSERT_TRUE(spinUntil([&] { return anchors.size() == 1; }, std::chrono::seconds(5))) << "the reason is asked";
    ASSERT_TRUE(anchors[0].has_value());
    EXPECT_EQ(*anchors[0], control) << "beside the card's reject control";
    // The checks that follow are about things that do not happen, so the event loop gets some
    // turns first; otherwise they would pass before a wrong decline had its chance.
    QTest::qWait(50);
    EXPECT_TRUE(declined.isEmpty());
    // The pointer is compared, not the name: the card must be the same item, not one made again in
    // its place.
    EXPECT_EQ(shown(QStringLiteral("draftsCard_c1")), card);
    EXPECT_TRUE(pill->isVisible());
    EXPECT_TRUE(reject->isVisible());
    EXPECT_FALSE(flash->property("flashing").toBool());
    EXPECT_FALSE(flash->isVisible());

    // With a reason, the card declines everything of its own collection that waits.
    reasonAnswer = autopilot::DeclineReasonAnswer{QStringLiteral("not_needed")};
    // Keeps the two clicks on one control further apart than the theme's press guard, with 50 ms
    // to spare, so that the second counts as a press of its own.
    QTest::qWait(themes::ThemeMetrics().pressGuardMs() + 50);
    clickCentre(window, reject);
    ASSERT_TRUE(spinUntil([&] { return declined.size() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(declined[0], QStringLiteral("decline_all r1,r2")) << "nothing of c2";
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[1], std::optional<QRectF>(control));
}

TEST_F(AutopilotTabsViewTest, TheHistoryListsTheRunsOrSaysThereAreNone)
{
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("history")));
    EXPECT_NE(shown(QStringLiteral("historyEmpty")), nullptr);
    // The empty history is shown first, then the window is dropped and three runs are added before
    // the page opens again over the same host.
    root.reset();
    for (int i = 0; i < 3; ++i)
        run(QStringLiteral("run-%1").arg(i), [this, i](ExtractionRunMake& make) {
            // Each run lasts an hour and starts an hour after the one before: run-0 began ten
            // hours ago and ended nine hours ago, run-2 began eight hours ago and ended seven
            // hours ago.
            make.startedAt = now - std::chrono::hours(10 - i);
            make.finishedAt = now - std::chrono::hours(9 - i);
            make.status = extraction::ExtractionRunStatus::done;
        });
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("history")));
    QQuickItem* list = shown(QStringLiteral("historyList"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(spinUntil([&] { return allShown(list, QStringLiteral("historyRow_")).size() == 3; },
                          std::chrono::seconds(5)));
    // Each line is its run row with 16 above and 8 below, the last one whole inside the list.
    const std::vector<QQuickItem*> rows = allShown(list, QStringLiteral("historyRow_"));
    ASSERT_EQ(rows.size(), 3u);
    QQuickItem* label = findItem(rows.back(), QStringLiteral("runRowText"));
    ASSERT_NE(label, nullptr);
    const qreal rowHeight = rows.back()->height();
    // 24 is the 16 above and the 8 below together, so the line has to be taller than its margins
    // and its text.
    EXPECT_GT(rowHeight, 24 + label->height());
    EXPECT_DOUBLE_EQ(list->height(), 3 * rowHeight);
    // The bottom of the last label in the list's coordinates has to leave at least the 8 below it,
    // which a list cut short would not.
    EXPECT_LE(label->mapToItem(list, QPointF(0, label->height())).y(), list->height() - 8);
}

//! The tabs of kTabsQml noting, when they are given their page, whether their pane is there.
const char* kTabsPaneQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.AutopilotTabs
Window {
    width: testRoute.width
    height: 900
    visible: true
    AutopilotScreen {
        anchors.fill: parent
        host: testHost
        tab: testRoute.tab
        tabs: Component {
            AutopilotTabs {
                property bool paneBeforePage: false
                host: testHost
                onPageChanged: if (page) paneBeforePage = pane !== null
            }
        }
    }
}
)";

// Opens 300 finished runs and checks that the list reserves the height of 300 lines while it makes
// just those near the visible part.
TEST_F(AutopilotTabsViewTest, ALongHistoryMakesTheLinesOfAboutAScreenAndTheTabsHaveTheirPaneBeforeTheirPage)
{
    constexpr int kRuns = 300;
    for (int i = 0; i < kRuns; ++i)
        run(QStringLiteral("run-%1").arg(i), [this, i](ExtractionRunMake& make) {
            // Run 0 starts 300 hours ago and run 299 one hour ago, each lasting two minutes, so no
            // two runs share a start.
            make.startedAt = now - std::chrono::hours(kRuns - i);
            make.finishedAt = now - std::chrono::hours(kRuns - i) + std::chrono::minutes(2);
            make.status = extraction::ExtractionRunStatus::done;
        });
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("history"), 900, kTabsPaneQml));
    QQuickItem* list = shown(QStringLiteral("historyList"));
    ASSERT_NE(list, nullptr);
    QQuickItem* tabs = findItem(top(), QStringLiteral("autopilotTabs"));
    ASSERT_NE(tabs, nullptr);
    // Given before its pane, the history would make all 300 lines at once and drop them.
    EXPECT_TRUE(tabs->property("paneBeforePage").toBool());
    ASSERT_TRUE(spinUntil([&] { return allShown(list, QStringLiteral("historyRow_")).size() > 0; },
                          std::chrono::seconds(5)));
    const std::size_t made = allShown(list, QStringLiteral("historyRow_")).size();
    const double rowHeight = allShown(list, QStringLiteral("historyRow_")).front()->height();
    // Three heights of the 900 window bound the count: with lines of 50 that is 2700 / 50 = 54,
    // and one more for a line cut by the edge gives 55, far below 300.
    EXPECT_LE(double(made), std::ceil(3 * 900 / rowHeight) + 1) << "the pane's screen and one each side";
    EXPECT_DOUBLE_EQ(list->height(), kRuns * rowHeight) << "the list keeps the height of every line";
}

// At a width of 700 the cards stand one to a row, so 80 collections give 80 rows and the number of
// cards made can be worked out from heights alone.
TEST_F(AutopilotTabsViewTest, ManyCollectionsMakeTheCardsOfAboutAScreenAndTheRestAsTheyAreScrolledTo)
{
    collections.clear();
    for (int i = 0; i < 80; ++i)
        collections.push_back(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')));
    ASSERT_NO_FATAL_FAILURE(open(QStringLiteral("collections"), 700, kTabsPaneQml));
    QQuickItem* tab = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (tab = shown(QStringLiteral("collectionsTab"))) != nullptr; }, std::chrono::seconds(5)));
    QQuickItem* tabs = findItem(top(), QStringLiteral("autopilotTabs"));
    // The pane is the scrolling item around the tab, read from the tabs' own property. Its
    // contentY and contentHeight are used below to scroll it.
    auto* pane = tabs ? qobject_cast<QQuickItem*>(tabs->property("pane").value<QObject*>()) : nullptr;
    ASSERT_NE(pane, nullptr);
    const auto cards = [&] { return allShown(tab, QStringLiteral("collectionCard_")); };
    ASSERT_TRUE(spinUntil([&] { return !cards().empty() && findVisibleItem(tab, QStringLiteral("collectionCard_c00")); },
                          std::chrono::seconds(5)));
    // Settled: the count holds over many turns of the event loop.
    std::size_t made = 0;
    int same = 0;
    // A count that differs from the last one starts the tally again, and 30 equal looks in a row
    // end the wait. Measuring sooner could catch the list while it is still adding or dropping
    // cards.
    ASSERT_TRUE(spinUntil([&] {
        const std::size_t now = cards().size();
        same = now == made ? same + 1 : 0;
        made = now;
        return same >= 30;
    }, std::chrono::seconds(10)));
    const double cardHeight = cards().front()->height();
    // Each row takes the card's height and a gap of 8. With a pane of 800 and cards of 192, three
    // screens are 2400 / 200 = 12 rows, and one more for a partly shown row allows 13.
    EXPECT_LE(double(made), std::ceil(3 * pane->height() / (cardHeight + 8)) + 1) << "the pane's screen and one each side";
    EXPECT_LT(made, collections.size());
    // Half of the 80 rows is asked for, not the exact sum, because cards can differ in height and
    // those not yet made have none to measure.
    EXPECT_GT(tab->height(), 40 * cardHeight) << "the tab keeps a height for every row";

    // At the end of the pane the last cards are made, and the first dropped.
    pane->setProperty("contentY", pane->property("contentHeight").toDouble() - pane->height());
    // The largest contentY is the content's height less the pane's, which shows the end. Both
    // halves are awaited in one look: the last card is there and the first is gone, so scrolling
    // replaces cards and does not pile them up.
    EXPECT_TRUE(spinUntil([&] { return findVisibleItem(tab, QStringLiteral("collectionCard_c79")) != nullptr
                                       && !findVisibleItem(tab, QStringLiteral("collectionCard_c00")); },
                          std::chrono::seconds(5)));
    EXPECT_LE(double(cards().size()), std::ceil(3 * pane->height() / (cardHeight + 8)) + 1);
}

//! The page of a route naming a collection, in a window of 600 high.
const char* kHighlightQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Autopilot
import Pellum.Features.AutopilotTabs
Window {
    width: testRoute.width
    height: 600
    visible: true
    AutopilotScreen {
        anchors.fill: parent
        host: testHost
        tab: testRoute.tab
        entry: "ai_reads"
        collection: "c25"
        tabs: Component { AutopilotTabs { host: testHost } }
    }
}
)";

// The request to show c25 reaches the page in three ways: by the route alone, by the host before
// the page exists, and by the host while another tab is shown. Each must end with the card a tenth
// down the pane and the request used up.
TEST_F(AutopilotTabsViewTest, TheAiReadsCardIsScrolledToATenthOfThePaneAndFlashesAgainWhenAskedAgain)
{
    const struct
    {
        const char* name;
        bool askedFirst;
        bool fromDrafts;
    } cases[] = {
        {"from the route alone", false, false},
        {"asked before the page was made", true, false},
        {"asked while the drafts tab shows, then the route", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The numbers are not padded here, so that c25 is the uid the snippet names. It stands
        // late among the 30, so the pane has to scroll to reach it.
        collections.clear();
        for (int i = 0; i < 30; ++i)
            collections.push_back(QStringLiteral("c%1").arg(i));
        root.reset();
        // There is no window at this point; the host holds the target until a page is there to
        // scroll.
        if (c.askedFirst)
            tabsHost().scrollTo(QStringLiteral("c25"));
        ASSERT_NO_FATAL_FAILURE(open(c.fromDrafts ? QStringLiteral("drafts") : QStringLiteral("collections"), 900, kHighlightQml));
        // The drafts tab must really be on show before the request is made, or the case would be
        // the same as the one before. The change of the route then switches the tab through the
        // binding, without a new window.
        if (c.fromDrafts) {
            ASSERT_NE(shown(QStringLiteral("draftsTab")), nullptr);
            tabsHost().scrollTo(QStringLiteral("c25"));
            route.insert(QStringLiteral("tab"), QStringLiteral("collections"));
        }
        // Looked up anew each time: the pane and its cards are made again when the page's
        // body changes.
        const auto pane = [&]() -> QQuickItem* {
            QQuickItem* tabs = findItem(top(), QStringLiteral("autopilotTabs"));
            return tabs ? qobject_cast<QQuickItem*>(tabs->property("pane").value<QObject*>()) : nullptr;
        };
        const auto card = [&] { return findVisibleItem(top(), QStringLiteral("collectionCard_c25")); };
        // Gives -1 while the card or the pane is missing, which is not near a tenth of the height,
        // so the wait simply goes on.
        const auto cardTop = [&] { return card() && pane() ? card()->mapToItem(pane(), QPointF(0, 0)).y() : -1.0; };
        // A pane 500 high wants the card's top at 50, give or take less than one pixel.
        const auto atTenth = [&] { return pane() && std::abs(cardTop() - 0.1 * pane()->height()) < 1; };
        const auto flashing = [&] {
            QQuickItem* flash = card() ? findItem(card(), QStringLiteral("collectionCardFlash")) : nullptr;
            return flash && flash->property("flashing").toBool();
        };
        EXPECT_TRUE(spinUntil(atTenth, std::chrono::seconds(5)))
            << "the card stands " << cardTop() << " down a pane of " << (pane() ? pane()->height() : 0);
        ASSERT_NE(pane(), nullptr);
        EXPECT_GT(pane()->property("contentY").toDouble(), 0);
        EXPECT_FALSE(tabsHost().pendingScrollTarget().has_value()) << "the scroll asked for was done";

        // Scrolled away, asked again while the page is shown.
        ASSERT_TRUE(spinUntil([&] { return !flashing(); }, std::chrono::seconds(10)));
        // Back at the top, c25 is far below the view, so standing at a tenth again can come only
        // from a new scroll.
        pane()->setProperty("contentY", 0.0);
        tabsHost().scrollTo(QStringLiteral("c25"));
        EXPECT_TRUE(spinUntil(atTenth, std::chrono::seconds(5))) << "scrolled to again";
        EXPECT_TRUE(spinUntil(flashing, std::chrono::seconds(5))) << "and flashes again";
    }
}

// The bar is 400 wide, so its fill is 400 times the progress but at least 12. Below 0.01, or
// without a progress, the comet is shown in place of the fill.
TEST_F(AutopilotTabsViewTest, TheProgressBarShowsTheCometBelowOnePercentAndTheFillFrom)
{
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Pellum.Features.Autopilot
AutopilotProgressBar { width: 400 }
)",
                      QUrl(QStringLiteral("qrc:/autopilot-bar-test.qml")));
    // 0.009 and 0.01 stand on both sides of the comet's threshold. 0.02 would give a fill of 8 and
    // is raised to 12, while 0.5 gives 200.
    const struct
    {
        const char* name;
        QVariant progress;
        bool comet;
        double fill;
    } cases[] = {
        {"none", QVariant(), true, 12},
        {"0.009", 0.009, true, 12},
        {"0.01", 0.01, false, 12},
        {"0.02", 0.02, false, 12},
        {"0.5", 0.5, false, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The progress is given as an initial property, so it is in place before the bar is
        // completed. Set afterwards it would count as a change and the fill would move there
        // gradually.
        std::unique_ptr<QObject> bar(component.createWithInitialProperties({{QStringLiteral("progress"), c.progress}}));
        ASSERT_TRUE(bar) << component.errorString().toStdString();
        EXPECT_EQ(bar->property("gettingReady").toBool(), c.comet);
        EXPECT_DOUBLE_EQ(bar->property("fillWidth").toDouble(), c.fill) << "the first display starts at the progress";
        EXPECT_DOUBLE_EQ(bar->property("implicitHeight").toDouble(), 6);
    }
    std::unique_ptr<QObject> bar(component.createWithInitialProperties({{QStringLiteral("progress"), 0.5}}));
    bar->setProperty("progress", 0.8);
    // Read right after the change, before the event loop has run, so the fill is still on its way
    // from 200 to 400 * 0.8 = 320.
    EXPECT_LT(bar->property("fillWidth").toDouble(), 320) << "the fill moves over 900 ms";
    EXPECT_TRUE(spinUntil([&] { return bar->property("fillWidth").toDouble() == 320; }, std::chrono::seconds(3)));

    // A hidden bar runs no animation: the fill and the layers' fade take the progress at once.
    std::unique_ptr<QObject> hidden(component.createWithInitialProperties({{QStringLiteral("progress"), 0.5}}));
    hidden->setProperty("visible", false);
    hidden->setProperty("progress", 0.8);
    // Checked without any wait, and that is the point: 320 has to be there as soon as the property
    // is set.
    EXPECT_DOUBLE_EQ(hidden->property("fillWidth").toDouble(), 320);
    hidden->setProperty("progress", 0.005);
    // 0.005 is below the threshold of 0.01, so the layers change places: the comet at full opacity
    // and the fill at none, again with no turn of the event loop between.
    auto* comet = hidden->findChild<QObject*>(QStringLiteral("progressComet"));
    auto* fill = hidden->findChild<QObject*>(QStringLiteral("progressFill"));
    ASSERT_TRUE(comet && fill);
    EXPECT_DOUBLE_EQ(comet->property("opacity").toDouble(), 1);
    EXPECT_DOUBLE_EQ(fill->property("opacity").toDouble(), 0);
    // Shown again, a change moves over 900 ms as before.
    hidden->setProperty("visible", true);
    hidden->setProperty("progress", 0.5);
    // The fill starts from what it took while hidden, not from its new end of 400 * 0.5 = 200, so
    // a lower value read at once shows that the animation runs again.
    EXPECT_LT(hidden->property("fillWidth").toDouble(), 200);
    EXPECT_TRUE(spinUntil([&] { return hidden->property("fillWidth").toDouble() == 200; }, std::chrono::seconds(3)));
}

} // namespace
} // namespace pellum::test
