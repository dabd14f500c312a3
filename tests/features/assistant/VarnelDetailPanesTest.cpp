// The assistant screen's detail panes: where they show, the way back, what they report, the
// matches page's paging and the drafts a turn opens beside the chat.
#include "features/assistant/state/RecordSearchMatchesState.h"
#include "features/assistant/state/VarnelDetailState.h"
#include "features/assistant/state/VarnelTurnDrafts.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "tests/services/dorvik/FakeRecordLookups.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace pellum::assistant::test {
namespace varnel_detail_panes_test {

using ::pellum::test::await;
using ::pellum::test::spinUntil;

//! \a count Orders records behind a search that matches them all; \a fill adds values.
struct OrdersMatches
{
    // The uid is set before fill runs, so a fill may read make.uid. An empty fill is skipped, and
    // the records then carry no values.
    explicit OrdersMatches(int count, const std::function<void(int, collection::Record::Make&)>& fill = {})
        : lookups(std::make_shared<dorvik::test::FakeRecordLookups>())
    {
        // Index and uid go together: a count of 60 gives r0 to r59, so the record at offset 25 is
        // r25.
        for (int i = 0; i < count; ++i) {
            collection::Record::Make make;
            make.collection = orders.uid();
            make.uid = QStringLiteral("r") + QString::number(i);
            make.organisationId = QStringLiteral("org");
            if (fill)
                fill(i, make);
            lookups->records.push_back(collection::Record::make(std::move(make)));
        }
    }
    // Waits until the search is made, so a test gets a finished one. Its id turns up again in the
    // pane's key and in what the collection page is given.
    dorvik::RecordSearch search(const char* id = "s1") const
    {
        return await(dorvik::RecordSearch::create(std::make_shared<dorvik::KnownRecords>(), lookups, orders, "all", {},
                                                  {}, id, std::nullopt));
    }
    // The start of each page asked for, in the order of asking. A page asked for twice would show
    // up as a repeated number.
    std::vector<int> offsets() const
    {
        std::vector<int> out;
        for (const auto& fetch : lookups->fetches)
            out.push_back(fetch.offset);
        return out;
    }

    // Kept as a member because the records take its uid and each search is made over it, so both
    // speak of the same collection.
    collection::Collection orders = dorvik::varnel::test::ordersCollection();
    std::shared_ptr<dorvik::test::FakeRecordLookups> lookups;
};

//! Loads pages as the end row would, until paging ends.
void loadAll(RecordSearchMatchesState& matches)
{
    // The condition also looks at loading(), so a page asked for at the end of one round is waited
    // for in the next. With 60 records the rounds ask for 25, then 50, then nothing. The guard
    // ends the loop after 20 rounds if paging never ends, and a failed ASSERT leaves this helper
    // only, not the test that called it.
    for (int guard = 0; guard < 20 && (matches.loading() || matches.moreToCome()); ++guard) {
        ASSERT_TRUE(spinUntil([&] { return !matches.loading(); }));
        matches.loadMore();
    }
}

// Compares the offsets asked for with the full list expected, which catches a missing page, a
// repeated one and one too many.
TEST(RecordSearchMatches, LoadsPagesOf25UpToTheCountOneRequestAtATime)
{
    struct Case
    {
        int count;
        std::vector<int> offsets;
    };
    // 60 ends on a short page of 10. 25 is exactly one full page, so a state that asked again
    // until a page came back empty would fail here with an extra 25. With 0 records not even the
    // first page is asked for.
    const Case cases[] = {
        {60, {0, 25, 50}},
        {25, {0}},
        {3, {0}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        OrdersMatches orders(c.count);
        const dorvik::RecordSearch search = orders.search();
        // Has to stand between the search and the state: whatever making the search fetched is
        // dropped, while the state asks for its first page as soon as it is constructed, and that
        // request must be counted.
        orders.lookups->fetches.clear();
        RecordSearchMatchesState matches(search);
        EXPECT_EQ(matches.count(), c.count) << "the header's number from the first page on";
        // A second ask while the first page loads starts nothing.
        matches.loadMore();
        loadAll(matches);
        EXPECT_EQ(orders.offsets(), c.offsets);
        EXPECT_EQ(matches.rows().size(), c.count);
        EXPECT_FALSE(matches.moreToCome()) << "no end row once all have loaded";
        EXPECT_FALSE(matches.stopped());
        matches.loadMore();
        EXPECT_EQ(orders.offsets(), c.offsets) << "nothing asked after the last page";
    }
}

// Both ways for a page to bring nothing must end alike: stopped, no more to come, and the first 25
// rows still there.
TEST(RecordSearchMatches, AnEmptyPageOrAFailureStopsPagingAndKeepsTheRowsLoaded)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a failing page" : "an empty page");
        OrdersMatches orders(60);
        // The search takes its count of 60 here, while all the records exist. What the test
        // removes later leaves that count too high, which is how a page inside the count can come
        // back empty.
        const dorvik::RecordSearch search = orders.search();
        RecordSearchMatchesState matches(search);
        // The first page must be in before the records or the store change, otherwise the change
        // would hit that page and there would be no loaded rows to keep.
        ASSERT_TRUE(spinUntil([&] { return !matches.loading(); }));
        ASSERT_EQ(matches.rows().size(), 25);
        // Records went since the search counted them, or the store fails.
        if (failing)
            orders.lookups->failure = std::make_exception_ptr(std::runtime_error("disk gone"));
        else
            orders.lookups->records.erase(orders.lookups->records.begin() + 25, orders.lookups->records.end());
        // Asks for offset 25. In the empty case r0 to r24 are all that is left, so nothing lies at
        // that offset.
        matches.loadMore();
        ASSERT_TRUE(spinUntil([&] { return !matches.loading(); }));
        EXPECT_TRUE(matches.stopped()) << "the end row says the rest could not be loaded";
        EXPECT_FALSE(matches.moreToCome());
        EXPECT_EQ(matches.rows().size(), 25);
        // Taken after the page that brought nothing, so that page's own request is not held
        // against the next loadMore().
        const std::size_t asked = orders.lookups->fetches.size();
        matches.loadMore();
        EXPECT_EQ(orders.lookups->fetches.size(), asked) << "paging ended for good";
    }
}

// The fields shown on a row depend on all loaded records, so rows have to be worked out again when
// a page arrives, not just added to.
TEST(RecordSearchMatches, TheRowsFieldsAreWorkedOutOverEveryLoadedRecord)
{
    // Only the 31st record weighs something: the weight joins the rows with the second page.
    OrdersMatches orders(40, [](int i, collection::Record::Make& make) {
        // Index 30 lies on the second page, which holds 25 to 39. Reading *make.uid relies on
        // OrdersMatches having set the uid first, and fields()[4] on the order of the fixture's
        // fields; the check for the "Weight: " label below fails if that order changes.
        if (i == 30)
            make.values.push_back(std::make_shared<collection::NumberFieldValue>(
                collection::FieldValue::fresh(dorvik::varnel::test::ordersCollection().fields()[4], *make.uid), 5,
                std::nullopt));
    });
    RecordSearchMatchesState matches(orders.search(), std::make_shared<const collection::CollectionEnvironment>());
    ASSERT_TRUE(spinUntil([&] { return !matches.loading(); }));
    for (const QVariant& row : matches.rows())
        EXPECT_TRUE(row.toMap().value("values").toStringList().isEmpty());
    // Up to here no loaded record has a value, so each of the 25 rows has an empty list. This page
    // brings in the one that has.
    matches.loadMore();
    ASSERT_TRUE(spinUntil([&] { return !matches.loading(); }));
    const QVariantList rows = matches.rows();
    ASSERT_EQ(rows.size(), 40);
    // Pages are appended in order, so row 30 is still record r30 once both have loaded.
    EXPECT_EQ(rows[30].toMap().value("uid").toString(), "r30");
    const QStringList values = rows[30].toMap().value("values").toStringList();
    ASSERT_EQ(values.size(), 1);
    // Checks the label alone and leaves open how the number 5 is written after it.
    EXPECT_TRUE(values[0].startsWith("Weight: ")) << values[0].toStdString();
}

//! A detail state as a screen holds it, with everything it reports and every page it leaves for.
struct Screen
{
    // The ports capture this, so a Screen has to stay where it was built. It starts on conv-1 both
    // in its own member and in the state, which learns of the conversation by two ways: the port
    // it asks and the conversationChanged() it is told. The tests change one of them at a time.
    explicit Screen(QString mode = QStringLiteral("fullscreen"), bool narrow = false)
    {
        VarnelDetailState::Ports ports;
        ports.conversationId = [this] { return conversation; };
        ports.resultOpened = [this](const VarnelResultOpened& opened) { reports.push_back(opened); };
        ports.openingCollection = [this] { ++openings; };
        // A missing search is stored as an empty id, so a test can tell leaving with a search's
        // filters from leaving without.
        ports.openCollectionPage = [this](const QString& id, const std::optional<dorvik::RecordSearch>& search,
                                          bool hideFirst) {
            left.push_back({id, search ? QString::fromStdString(search->id()) : QString(), hideFirst});
        };
        using Drafts = std::vector<VarnelTurnDrafts::Draft>;
        // The list is copied at the moment the port is called, so a test has to fill drafts or
        // changes before the step that reads them.
        ports.drafts = [this](QString) { return Future<Drafts>::ready(drafts); };
        ports.pendingChanges = [this](QString) { return Future<Drafts>::ready(changes); };
        details = std::make_unique<VarnelDetailState>(std::move(ports));
        details->setMode(mode);
        details->setNarrowShell(narrow);
        details->conversationChanged(QStringLiteral("conv-1"));
    }
    // The arguments of one call to the collection page port, with the search cut down to its id.
    struct Left
    {
        QString collectionId;
        QString searchId;
        bool hideFirst;
    };

    std::optional<QString> conversation = QStringLiteral("conv-1");
    std::vector<VarnelTurnDrafts::Draft> drafts;
    std::vector<VarnelTurnDrafts::Draft> changes;
    std::vector<VarnelResultOpened> reports;
    std::vector<Left> left;
    int openings = 0;
    // Declared last and so destroyed first, while the members its ports write to still exist.
    std::unique_ptr<VarnelDetailState> details;
};

// The mode and the width of the shell together decide the placement, and the chat stays uncovered
// in one combination of the four.
TEST(VarnelDetailState, EachFormAndShellPlacesThePane)
{
    struct Case
    {
        const char* mode;
        bool narrow;
        const char* placement;
        bool overChat;
    };
    // The word sheet means two things here. As a mode it gives the placement "over"; as a
    // placement it comes from the fullscreen mode in a narrow shell.
    const Case cases[] = {
        {"fullscreen", false, "pane", false},
        {"fullscreen", true, "sheet", true},
        {"sidebar", false, "over", true},
        {"sheet", true, "over", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Screen screen(QString::fromLatin1(c.mode), c.narrow);
        EXPECT_EQ(screen.details->placement(), QString::fromLatin1(c.placement));
        EXPECT_EQ(screen.details->overChat(), c.overChat);
        // The std::string makes this a comparison of text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(screen.details->detailsInPane(), c.placement == std::string("pane"));
    }
}

// back() returns true when it had a pane to step back from or close, and false when there was
// none, which tells the caller to leave the screen itself.
TEST(VarnelDetailState, BackWalksFromARecordToItsMatchesAndFromADraftToTheList)
{
    OrdersMatches orders(60);
    Screen screen(QStringLiteral("sidebar"));
    VarnelDetailState& details = *screen.details;
    EXPECT_FALSE(details.back()) << "no pane: the back leaves the screen";

    details.openMatches(orders.search("s9"), QStringLiteral("trace-1"));
    ASSERT_EQ(details.kind(), "matches");
    // Kept to compare addresses later: going back must show this very page, since a new one would
    // have lost its loaded rows and begun at the first page again.
    RecordSearchMatchesState* page = details.matches();
    EXPECT_EQ(details.key(), "matches:s9:orders");
    // The true says that the record was opened from the matches, which gives it a place to go back
    // to. The same call with false, further down, closes on back().
    details.openRecord(QStringLiteral("orders"), QStringLiteral("r3"), true, QString());
    EXPECT_EQ(details.kind(), "record");
    EXPECT_EQ(details.key(), "record:r3");
    EXPECT_TRUE(details.hasFrom());
    EXPECT_TRUE(details.back());
    EXPECT_EQ(details.kind(), "matches");
    EXPECT_EQ(details.matches(), page) << "the same page with its loaded rows";
    EXPECT_TRUE(details.back());
    EXPECT_EQ(details.kind(), "");
    EXPECT_FALSE(details.back());

    // A record opened from the transcript closes.
    details.openRecord(QStringLiteral("orders"), QStringLiteral("r4"), false, QStringLiteral("trace-2"));
    EXPECT_FALSE(details.hasFrom());
    EXPECT_TRUE(details.back());
    EXPECT_EQ(details.kind(), "");

    // One draft goes back to the list, which is told it came back.
    screen.drafts = {{"d1", "orders", "d1"}};
    // The uids to step through come from this call, not from the drafts port: the port holds d1
    // alone, yet uids() gives both d1 and d2.
    details.showDraft(QStringLiteral("orders"), QStringLiteral("d2"), {QStringLiteral("d1"), QStringLiteral("d2")});
    EXPECT_EQ(details.kind(), "draft");
    EXPECT_EQ(details.uids(), (QStringList{"d1", "d2"}));
    const QString draftKey = details.key();
    EXPECT_TRUE(details.back());
    EXPECT_EQ(details.kind(), "drafts");
    EXPECT_TRUE(details.backToList());
    // The list and the single draft must have different keys, or whoever tells panes apart by key
    // would take them for one.
    EXPECT_NE(details.key(), draftKey);
    EXPECT_TRUE(details.back());
    EXPECT_EQ(details.kind(), "");
}

// Opens six results in a row on one state and then compares the reports in order, so a report too
// many or too few also shows.
TEST(VarnelDetailState, EachOpenedResultIsReportedWithItsKind)
{
    OrdersMatches orders(8);
    const dorvik::RecordSearch search = orders.search();
    Screen screen;
    VarnelDetailState& details = *screen.details;
    details.openMatches(search, QStringLiteral("t-more"));
    // Passes no trace of its own. The report carries t-more, the trace its matches page was opened
    // with, so this has to follow openMatches().
    details.openRecord(QStringLiteral("orders"), QStringLiteral("r1"), true, QString());
    details.openRecord(QStringLiteral("orders"), QStringLiteral("r2"), false, QStringLiteral("t-row"));
    details.openReview(QStringLiteral("orders"), QStringLiteral("t-card"), true);
    EXPECT_EQ(details.kind(), "drafts") << "the same drafts pane whatever unreviewedOnly says";
    details.openReview(QStringLiteral("orders"), QStringLiteral("t-card"), false);
    EXPECT_EQ(details.kind(), "drafts");
    screen.conversation = std::nullopt;
    // The conversation was cleared just before, and this report goes out without one. The id is
    // therefore asked for at each report and not remembered from the start.
    details.openSearchCollection(search, QStringLiteral("t-open"));

    // What one report must hold. The kind is left out of properties here and added in the loop,
    // because a report carries it both as a field and as a property.
    struct Expected
    {
        const char* kind;
        std::optional<QString> trace;
        QVariantMap properties;
        bool withConversation;
    };
    const Expected expected[] = {
        {"search_more", QStringLiteral("t-more"), {{"collection_id", "orders"}}, true},
        {"search_record", QStringLiteral("t-more"), {{"collection_id", "orders"}, {"from_matches", true}}, true},
        {"search_record", QStringLiteral("t-row"), {{"collection_id", "orders"}, {"from_matches", false}}, true},
        {"collection_card", QStringLiteral("t-card"), {{"collection_id", "orders"}, {"unreviewed_only", true}}, true},
        {"collection_card", QStringLiteral("t-card"), {{"collection_id", "orders"}, {"unreviewed_only", false}}, true},
        {"search_collection", QStringLiteral("t-open"), {{"collection_id", "orders"}}, false},
    };
    // An ASSERT, since the loop below indexes reports by the length of expected.
    ASSERT_EQ(screen.reports.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const VarnelResultOpened& report = screen.reports[i];
        QVariantMap properties = expected[i].properties;
        properties.insert("kind", QString::fromLatin1(expected[i].kind));
        EXPECT_EQ(report.kind, expected[i].kind);
        EXPECT_EQ(report.traceId, expected[i].trace);
        EXPECT_EQ(report.properties, properties);
        EXPECT_EQ(report.conversationId,
                  expected[i].withConversation ? std::optional<QString>(QStringLiteral("conv-1")) : std::nullopt);
    }
    // Of the six opens, the two collection cards count. Matches, records and the way to the
    // search's collection leave the number alone.
    EXPECT_EQ(screen.openings, 2) << "a collection card opens as a collection does";
}

// Two ways out are tried on each screen: from the matches with their search, then from a
// collection pane without one.
TEST(VarnelDetailState, LeavingForTheCollectionsPageClosesThePaneAndHidesTheSheetFirst)
{
    OrdersMatches orders(8);
    for (const char* mode : {"sheet", "sidebar", "fullscreen"}) {
        SCOPED_TRACE(mode);
        // A new screen for each mode, so the counts of 1 and 2 below start from nothing. The shell
        // stays wide in all three, so hideFirst follows the mode alone.
        Screen screen(QString::fromLatin1(mode));
        VarnelDetailState& details = *screen.details;
        details.openMatches(orders.search("s5"), std::nullopt);
        details.openMatchesCollection();
        EXPECT_EQ(details.kind(), "");
        ASSERT_EQ(screen.left.size(), 1u);
        EXPECT_EQ(screen.left[0].collectionId, "orders");
        EXPECT_EQ(screen.left[0].searchId, "s5") << "the search's filters go along";
        EXPECT_EQ(screen.left[0].hideFirst, mode == std::string("sheet"));

        // Opens the collection pane on given records, which hasUids() tells apart from a pane over
        // the whole collection.
        details.openAdded(QStringLiteral("orders"), {QStringLiteral("r1")});
        EXPECT_EQ(details.kind(), "collection");
        EXPECT_TRUE(details.hasUids());
        details.openCollectionPage(QStringLiteral("orders"));
        EXPECT_EQ(details.kind(), "");
        ASSERT_EQ(screen.left.size(), 2u);
        EXPECT_EQ(screen.left[1].searchId, "");
    }
}

TEST(VarnelDetailState, ADifferentConversationClosesThePane)
{
    Screen screen;
    VarnelDetailState& details = *screen.details;
    details.showDrafts(QStringLiteral("orders"));
    // Attached after the pane opened, so the change made by showDrafts() is not counted.
    QSignalSpy changed(&details, &VarnelDetailState::changed);
    details.conversationChanged(QStringLiteral("conv-1"));
    EXPECT_EQ(details.kind(), "drafts") << "the same conversation keeps it";
    EXPECT_EQ(changed.count(), 0);
    // Closing the pane for the new conversation is reported once, not once for the conversation
    // and once more for the pane.
    details.conversationChanged(QStringLiteral("conv-2"));
    EXPECT_EQ(details.kind(), "");
    EXPECT_EQ(changed.count(), 1);
    details.closeDetail();
    EXPECT_EQ(changed.count(), 1) << "closing nothing redraws nothing";
}

// A fill opens the pane by itself, so it may do so only where the pane takes no room from the chat
// and the fill belongs to the conversation on screen, conv-1.
TEST(VarnelDetailState, AFillOfTheConversationOpensItsDraftsBesideTheChatOnly)
{
    struct Case
    {
        const char* mode;
        const char* conversation;
        bool opens;
    };
    const Case cases[] = {
        {"fullscreen", "conv-1", true},
        {"fullscreen", "conv-2", false},
        {"sidebar", "conv-1", false},
        {"sheet", "conv-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.conversation);
        Screen screen(QString::fromLatin1(c.mode));
        screen.details->fillStarted(QString::fromLatin1(c.conversation), QStringLiteral("orders"));
        EXPECT_EQ(screen.details->kind(), c.opens ? "drafts" : "");
        EXPECT_EQ(screen.details->collectionId(), c.opens ? "orders" : "");
    }
}

//! Turn drafts over drafts and pending changes held in memory.
struct Turns
{
    // Wires the ports to the members below, so a test steers a turn by changing them between its
    // start and its end.
    Turns()
    {
        VarnelTurnDrafts::Ports ports;
        // Each port counts its own reads from 1. In a turn the first read is the one at the start
        // and the second the one of the review.
        ports.drafts = [this](QString) { return read(drafts, ++draftReads); };
        ports.pendingChanges = [this](QString) { return read(changes, ++changeReads); };
        ports.conversationId = [this] { return conversation; };
        ports.beside = [this] { return beside; };
        ports.open = [this](const QString& id) { opened.push_back(id); };
        turns = std::make_unique<VarnelTurnDrafts>(std::move(ports));
    }
    // A failRead of 0 matches no read, as the counts begin at 1. Any other number applies to both
    // ports: 2 fails the second read of the drafts and the second of the changes.
    Future<std::vector<VarnelTurnDrafts::Draft>> read(const std::vector<VarnelTurnDrafts::Draft>& items, int read)
    {
        if (failRead == read)
            return Future<std::vector<VarnelTurnDrafts::Draft>>::failed(std::make_exception_ptr(std::runtime_error("locked")));
        return Future<std::vector<VarnelTurnDrafts::Draft>>::ready(items);
    }
    // Ending the turn starts the review, and its result comes through a future. Without the wait a
    // test could look at opened before the review had a chance to fill it.
    void endTurn()
    {
        turns->runningChanged(false);
        await(turns->lastReview());
    }

    std::vector<VarnelTurnDrafts::Draft> drafts;
    std::vector<VarnelTurnDrafts::Draft> changes;
    std::optional<QString> conversation = QStringLiteral("conv-1");
    bool beside = true;
    int draftReads = 0;
    int changeReads = 0;
    int failRead = 0;
    std::vector<QString> opened;
    std::unique_ptr<VarnelTurnDrafts> turns;
};

// What is there when the turn starts is set aside, and what the review finds beyond it is new. The
// middle value of a draft is its collection, the id that open receives.
TEST(VarnelTurnDrafts, OpensTheCollectionOfTheFirstNewDraftIgnoringThoseFromBefore)
{
    Turns t;
    t.drafts = {{"a1", "A", "a1"}};
    t.turns->runningChanged(true);
    await(t.turns->lastReview());
    t.drafts = {{"a1", "A", "a1"}, {"b1", "B", "b1"}};
    // a1 was there at the start, so b1 is the first new draft and its collection B opens, although
    // A stands first in the list.
    t.endTurn();
    EXPECT_EQ(t.opened, std::vector<QString>{"B"});

    // No new draft record: the first new pending change.
    Turns changes;
    changes.changes = {{"c-old", "A", "c-old"}};
    changes.turns->runningChanged(true);
    // There are no drafts in this turn, so the pending changes decide. c-old was read at the
    // start, which leaves c-new and its collection C.
    changes.changes = {{"c-old", "A", "c-old"}, {"c-new", "C", "c-new"}};
    changes.endTurn();
    EXPECT_EQ(changes.opened, std::vector<QString>{"C"});

    // Nothing new: nothing opens.
    Turns nothing;
    nothing.drafts = {{"a1", "A", "a1"}};
    nothing.turns->runningChanged(true);
    nothing.endTurn();
    EXPECT_TRUE(nothing.opened.empty());
}

// Each case has a new draft that would open B if its one condition were not in the way.
TEST(VarnelTurnDrafts, OpensNothingAwayFromTheChatForAnotherConversationOrOnAFailedRead)
{
    struct Case
    {
        const char* what;
        std::function<void(Turns&)> meanwhile;
        int failRead;
    };
    // Reads are numbered from 1, so the 2 lets the start's read succeed and fails the one made by
    // the review.
    const Case cases[] = {
        {"not beside the chat", [](Turns& t) { t.beside = false; }, 0},
        {"no active conversation", [](Turns& t) { t.conversation = std::nullopt; }, 0},
        {"the review's read fails", [](Turns&) {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Turns t;
        t.failRead = c.failRead;
        t.turns->runningChanged(true);
        t.drafts = {{"b1", "B", "b1"}};
        // Runs after the start and before the end, so the condition has to be looked at when the
        // turn ends; a value remembered from the start would open B.
        c.meanwhile(t);
        t.endTurn();
        EXPECT_TRUE(t.opened.empty());
    }

    // The start's read fails: every draft then counts as new.
    Turns failedStart;
    // Read 1 fails and read 2 succeeds. a1 existed before the turn, but with nothing to compare it
    // to it is taken as new and A opens.
    failedStart.failRead = 1;
    failedStart.drafts = {{"a1", "A", "a1"}};
    failedStart.turns->runningChanged(true);
    failedStart.endTurn();
    EXPECT_EQ(failedStart.opened, std::vector<QString>{"A"});
}

TEST(VarnelTurnDrafts, ATurnStartedBeforeTheReviewAnswersOpensNothing)
{
    // Every read of the drafts answers when the test says.
    using Drafts = std::vector<VarnelTurnDrafts::Draft>;
    // Declared before turns, like opened below, so both outlive the object whose ports refer to
    // them.
    std::vector<std::shared_ptr<Completer<Drafts>>> reads;
    VarnelTurnDrafts::Ports ports;
    ports.drafts = [&](QString) {
        reads.push_back(std::make_shared<Completer<Drafts>>());
        return reads.back()->future();
    };
    ports.pendingChanges = [](QString) { return Future<Drafts>::ready({}); };
    ports.conversationId = [] { return std::optional<QString>(QStringLiteral("conv-1")); };
    ports.beside = [] { return true; };
    std::vector<QString> opened;
    ports.open = [&](const QString& id) { opened.push_back(id); };
    VarnelTurnDrafts turns(std::move(ports));

    turns.runningChanged(true);
    ASSERT_EQ(reads.size(), 1u);
    // The start finds no drafts, so b1 would be new to the review and would open B if nothing else
    // happened.
    reads[0]->complete(Drafts{});
    turns.runningChanged(false);
    // Kept before the next turn starts, so the wait further down is for this review whatever
    // lastReview() returns by then.
    const Future<void> review = turns.lastReview();
    ASSERT_TRUE(spinUntil([&] { return reads.size() == 2; }));
    // The next turn starts while the review still reads.
    turns.runningChanged(true);
    // reads[1] belongs to the review: it was asked for before the second start, and any read of
    // that start would come after it in the list.
    reads[1]->complete(Drafts{{"b1", "B", "b1"}});
    await(review);
    EXPECT_TRUE(opened.empty());
}

} // namespace varnel_detail_panes_test
} // namespace pellum::assistant::test
