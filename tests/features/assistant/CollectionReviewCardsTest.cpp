// What became of the assistant's drafts, per collection: the tally of records added,
// waiting and declined and of changes still waiting, and the cards read from it, one read
// at a time under a burst of review notifications, never applying a read of older
// references.
#include "features/assistant/state/CollectionReviewCardsState.h"
#include "features/assistant/state/CollectionReviewTally.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#include <gtest/gtest.h>

namespace pellum::assistant::test {
namespace collection_review_cards_test {

using collection::RecordReviewState;
using dorvik::varnel::test::collectionNamed;
using dorvik::varnel::test::ordersOrLeads;
using dorvik::varnel::test::tablePlural;
using dorvik::varnel::test::tableText;
using review::ReviewRef;
using ::pellum::test::settle;

// Checks first a pure tally function against a table of cases, then the cards state object through
// ports that a fixture supplies. Setting references or calling the captured notify callback makes
// the state ask for record states, and that request stays open until the test completes it by
// index. The tests can therefore look at the cards before, during and after a read and count how
// many reads were started. The last test puts the same state behind a QML view and compares the
// view's accessible name with the cards. Small builders make the references and record states that
// both halves use.
ReviewRef record(const char* uid, const char* collection)
{
    return ReviewRef{QString::fromLatin1(uid), QString::fromLatin1(collection), std::nullopt};
}

// The change's uid comes first here but goes into the last member: change("c1", "r9", "orders")
// becomes {r9, orders, c1}. That filled last member is what tells a change from a plain record,
// which leaves it as nullopt.
ReviewRef change(const char* uid, const char* record, const char* collection)
{
    return ReviewRef{QString::fromLatin1(record), QString::fromLatin1(collection), QString::fromLatin1(uid)};
}

// The flags are positional, so the third argument is declining and the fourth deleted:
// state("orders", true, false, true) is a reviewed record that was deleted afterwards.
RecordReviewState state(const char* collection, bool reviewed, bool declining = false, bool deleted = false)
{
    RecordReviewState s;
    s.collection = QString::fromLatin1(collection);
    s.reviewed = reviewed;
    s.declining = declining;
    s.softDeleted = deleted;
    return s;
}

using Tally = std::vector<std::pair<QString, CollectionReviewTally>>;

// Expected counts are written {added, declined, waiting}. The tally is a vector of pairs, so the
// comparison also fixes the order of the collections, not just their numbers.
TEST(CollectionReviewTally, CountsEachRecordOnceByItsStateAndEachWaitingChangeOnce)
{
    struct Case
    {
        const char* name;
        std::vector<ReviewRef> refs;
        QHash<QString, RecordReviewState> states;
        // Maps the uid of a change that still waits to its collection; a change whose uid is not a
        // key here adds nothing to the tally.
        QHash<QString, QString> pending;
        Tally tally;
    };
    // The last case shows two rules at once. Change c1 is listed twice but counts one waiting, c2
    // is not pending and counts nothing, and r9 and r8 have no state yet are not taken as
    // declined, because a change is not tallied as a record. Leads also comes before orders
    // although the changes stand first in the list, so records are tallied ahead of changes.
    const std::vector<Case> cases{
        {"nothing", {}, {}, {}, {}},
        {"a record this device lacks is declined", {record("r1", "orders")}, {}, {}, {{"orders", {0, 1, 0}}}},
        {"added, waiting, being declined",
         {record("r1", "orders"), record("r2", "orders"), record("r3", "orders")},
         {{"r1", state("orders", true)}, {"r2", state("orders", false)}, {"r3", state("orders", false, true)}},
         {},
         {{"orders", {1, 1, 1}}}},
        {"a reviewed record deleted since counts not at all; a deleted draft is declined",
         {record("r1", "orders"), record("r2", "orders")},
         {{"r1", state("orders", true, false, true)}, {"r2", state("orders", false, false, true)}},
         {},
         {{"orders", {0, 1, 0}}}},
        {"the same record twice counts once, under the collection its state names",
         {record("r1", "orders"), record("r1", "orders")},
         {{"r1", state("leads", false)}},
         {},
         {{"leads", {0, 0, 1}}}},
        {"collections alternating keep the order they were first met in",
         {record("r1", "orders"), record("r2", "leads"), record("r3", "orders"), record("r4", "leads")},
         {{"r1", state("orders", true)}, {"r2", state("leads", false)}, {"r3", state("orders", false)}, {"r4", state("leads", false)}},
         {},
         {{"orders", {1, 0, 1}}, {"leads", {0, 0, 2}}}},
        {"changes still waiting count once each; others not at all",
         {change("c1", "r9", "orders"), change("c1", "r9", "orders"), change("c2", "r8", "orders"), record("r1", "leads")},
         {{"r1", state("leads", true)}},
         {{"c1", "orders"}},
         {{"leads", {1, 0, 0}}, {"orders", {0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collectionReviewTally(c.refs, c.states, c.pending), c.tally);
    }
}

class CollectionReviewCardsTest : public ::testing::Test
{
protected:
    // The callbacks hold the fixture by pointer, so a cards object must not outlive it. Each test
    // makes its cards as a local, which is destroyed before the fixture.
    CollectionReviewCardsState::Ports ports()
    {
        CollectionReviewCardsState::Ports p;
        // Both vectors grow together, so asked[i] holds the uids that reads[i] will answer. The
        // returned future stays open, which is how a test holds a read in flight.
        p.statesOf = [this](QStringList uids) {
            asked.push_back(uids);
            reads.push_back(std::make_shared<Completer<QHash<QString, RecordReviewState>>>());
            return reads.back()->future();
        };
        p.pendingChanges = [this](const std::vector<ReviewRef>&) { return pending; };
        // Keeps a single callback, so a second subscription would replace the first. The returned
        // function unsubscribes by emptying notify, and calling it after that would throw
        // std::bad_function_call.
        p.follow = [this](std::function<void()> changed) -> std::function<void()> {
            notify = changed;
            return [this] { notify = {}; };
        };
        p.collection = ordersOrLeads;
        p.texts = AssistantTexts{[](const QString& key) { return tableText(key); },
                                 [](const QString& key, qint64 count) { return tablePlural(key, count); },
                                 {}};
        return p;
    }

    // Completes one read and lets the work waiting on it run, so the cards can be checked right
    // after the call. The read must have been started already, or at() throws; each read is
    // answered once.
    void answer(std::size_t read, QHash<QString, RecordReviewState> states)
    {
        reads.at(read)->complete(std::move(states));
        settle();
    }

    std::vector<QStringList> asked;
    std::vector<std::shared_ptr<Completer<QHash<QString, RecordReviewState>>>> reads;
    // Stays empty in the tests below, so their cards come from records alone.
    QHash<QString, QString> pending;
    std::function<void()> notify;
};

// Gives an empty map when the collection has no card, and its values then read as false, 0 or an
// empty string. An EXPECT_FALSE or isEmpty check would pass on a missing card, so check the number
// of cards first where that matters.
QVariantMap cardOf(const CollectionReviewCardsState& cards, const char* collection)
{
    for (const QVariant& card : cards.cards())
        if (card.toMap().value(QStringLiteral("collectionId")).toString() == QLatin1String(collection))
            return card.toMap();
    return {};
}

TEST_F(CollectionReviewCardsTest, NoReferencesReadNothingAndShowNoCard)
{
    CollectionReviewCardsState cards(ports());
    settle();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(cards.cards().isEmpty());
}

TEST_F(CollectionReviewCardsTest, EachCollectionShowsWhatWaitsWhatWasAddedAndWhatWasDeclined)
{
    CollectionReviewCardsState cards(ports());
    // Orders: two waiting, one declined; Leads: three added; another workspace's: none.
    cards.setRefs({record("o1", "orders"), record("o2", "orders"), record("o3", "orders"), record("l1", "leads"),
                   record("l2", "leads"), record("l3", "leads"), record("x1", "elsewhere")});
    // The read starts inside setRefs itself, with no settling needed in between.
    ASSERT_EQ(reads.size(), 1U);
    EXPECT_TRUE(cards.cards().isEmpty()) << "nothing until the first read ends";
    answer(0, {{"o1", state("orders", false)}, {"o2", state("orders", false)}, {"o3", state("orders", false, true)},
               {"l1", state("leads", true)}, {"l2", state("leads", true)}, {"l3", state("leads", true)},
               {"x1", state("elsewhere", false)}});
    ASSERT_EQ(cards.cards().size(), 2) << "a collection that is not loaded has no card";
    const QVariantMap orders = cardOf(cards, "orders");
    EXPECT_TRUE(orders.value(QStringLiteral("waiting")).toBool());
    EXPECT_EQ(orders.value(QStringLiteral("headline")).toString(), tableText(QStringLiteral("collections.review.unreviewed_count")).replace(QStringLiteral("{}"), QStringLiteral("2")));
    EXPECT_EQ(orders.value(QStringLiteral("declinedLine")).toString(),
              tablePlural(QStringLiteral("varnel.review.records_declined"), 1).replace(QStringLiteral("{}"), QStringLiteral("1")));
    // The number on the action is the two waiting records; the declining o3 is left out of it and
    // appears in the declined line instead.
    EXPECT_EQ(orders.value(QStringLiteral("action")).toString(), tableText(QStringLiteral("varnel.review.review")) + QStringLiteral(" 2"));
    const QVariantMap leads = cardOf(cards, "leads");
    EXPECT_FALSE(leads.value(QStringLiteral("waiting")).toBool());
    EXPECT_EQ(leads.value(QStringLiteral("headline")).toString(), tableText(QStringLiteral("varnel.review.added")).replace(QStringLiteral("{}"), QStringLiteral("3")));
    EXPECT_TRUE(leads.value(QStringLiteral("declinedLine")).toString().isEmpty());
    EXPECT_EQ(leads.value(QStringLiteral("action")).toString(), tableText(QStringLiteral("varnel.review.view")) + QStringLiteral(" 3"));

    // Only declined: the declined headline and no action.
    cards.setRefs({record("o3", "orders")});
    // The first read has ended, so the new references start a second one at once, at index 1.
    answer(1, {{"o3", state("orders", false, true)}});
    ASSERT_EQ(cards.cards().size(), 1);
    const QVariantMap declined = cardOf(cards, "orders");
    EXPECT_FALSE(declined.value(QStringLiteral("actionable")).toBool());
    EXPECT_EQ(declined.value(QStringLiteral("headline")).toString(),
              tablePlural(QStringLiteral("varnel.review.records_declined"), 1).replace(QStringLiteral("{}"), QStringLiteral("1")));
    EXPECT_TRUE(declined.value(QStringLiteral("action")).toString().isEmpty());
}

TEST_F(CollectionReviewCardsTest, ABurstOfNotificationsReadsTwiceAtMostAndAFailedReadKeepsTheCards)
{
    CollectionReviewCardsState cards(ports());
    cards.setRefs({record("o1", "orders")});
    answer(0, {{"o1", state("orders", false)}});
    ASSERT_EQ(cards.cards().size(), 1);
    // With no read in flight, the first call starts read 1. The other 99 arrive while it is out
    // and together leave just one further read owed.
    for (int i = 0; i < 100; ++i)
        notify();
    settle();
    ASSERT_EQ(reads.size(), 2U) << "one read in flight";
    int changes = 0;
    // Connected after the first cards were shown, so the counter starts from a known picture and
    // sees later changes only.
    QObject::connect(&cards, &CollectionReviewCardsState::changed, [&changes] { ++changes; });
    answer(1, {{"o1", state("orders", false)}});
    EXPECT_EQ(changes, 0) << "a read that comes to the same cards leaves the views alone";
    ASSERT_EQ(reads.size(), 3U) << "and one more after it";
    // The record turns from waiting to added, so the cards differ and the signal fires once. No
    // notification came during this read, so no fourth one follows.
    answer(2, {{"o1", state("orders", true)}});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(reads.size(), 3U);
    EXPECT_EQ(cardOf(cards, "orders").value(QStringLiteral("added")).toInt(), 1);

    notify();
    // Index 3 exists already because notify starts a read immediately when none is out. The error
    // goes to the completer directly, since answer can only deliver states.
    reads.at(3)->completeError(std::make_exception_ptr(std::runtime_error("the store is gone")));
    settle();
    EXPECT_EQ(cardOf(cards, "orders").value(QStringLiteral("added")).toInt(), 1) << "a failed read keeps what was shown";
}

TEST_F(CollectionReviewCardsTest, AReadOfOlderReferencesIsNeverApplied)
{
    CollectionReviewCardsState cards(ports());
    cards.setRefs({record("o1", "orders")});
    // The references change while the first read is out.
    cards.setRefs({record("l1", "leads")});
    // The second setRefs does not start a read of its own while the first is out; the new
    // references wait for it to end.
    ASSERT_EQ(reads.size(), 1U);
    answer(0, {{"o1", state("orders", false)}});
    EXPECT_TRUE(cards.cards().isEmpty()) << "the read of the old references is dropped";
    ASSERT_EQ(reads.size(), 2U);
    // The follow-up read asks for the current references alone, so o1 is no longer among the uids.
    EXPECT_EQ(asked.back(), QStringList{QStringLiteral("l1")});
    answer(1, {{"l1", state("leads", true)}});
    ASSERT_EQ(cards.cards().size(), 1);
    EXPECT_EQ(cardOf(cards, "leads").value(QStringLiteral("added")).toInt(), 1);
}

// The cards as the transcript's row reads them: each card by its collection and headline,
// one after the other; nothing while there is no card.
TEST_F(CollectionReviewCardsTest, TheCardsReadAsTheyShowOneAfterTheOther)
{
    // Declared before the engine, so it is destroyed after the view, the component and the engine,
    // which refer to it through a plain pointer.
    CollectionReviewCardsState cards(ports());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("testCards"), &cards);
    QQmlComponent component(&engine);
    // The host is a bare script object whose one function hands back the fixture's cards, so the
    // view shows the very state this test drives. Its references are script objects without a
    // change, which makes them plain records.
    component.setData(R"(
import QtQuick
import Pellum.Features.Assistant
CollectionReviewCards {
    width: 400
    host: ({ makeReviewCards: function () { return testCards } })
    refs: [{ record: "o1", collection: "orders" }, { record: "l1", collection: "leads" }]
}
)",
                      QUrl(QStringLiteral("qrc:/review-cards-test.qml")));
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(view->property("accessibleName").toString(), QString()) << "no card before the read";
    // Answers the latest read rather than a fixed index, because the test only requires that
    // creating the view started at least one.
    answer(reads.size() - 1, {{"o1", state("orders", false)}, {"l1", state("leads", true)}});
    ASSERT_EQ(cards.cards().size(), 2);
    // Built from the cards themselves as name, space, headline, joined by a comma and a space, so
    // the check does not depend on the wording of the headlines.
    QStringList expected;
    for (const QVariant& card : cards.cards())
        expected << card.toMap().value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                        + card.toMap().value(QStringLiteral("headline")).toString();
    EXPECT_EQ(view->property("accessibleName").toString(), expected.join(QStringLiteral(", ")));
    // The expected text comes from the same cards as the view, so a wrong name could match on both
    // sides. This literal pins the name, and that orders comes first, as in the references.
    EXPECT_TRUE(view->property("accessibleName").toString().startsWith(QStringLiteral("Orders ")))
        << view->property("accessibleName").toString().toStdString();
}

} // namespace collection_review_cards_test
} // namespace pellum::assistant::test
