// What the model is told of the workspace before each turn: the collection facts, kept
// fresh for a while and loaded once at a time, and the <workspace> event with its phrases.

#include "core/async/Clock.h"
#include "services/dorvik/varnel/VarnelSetupTexts.h"
#include "services/dorvik/varnel/VarnelWorkspace.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel {
namespace {

using extraction::ExtractionAgent;
using extraction::ExtractionWatch;
using extraction::ExtractionWatchRule;
using ::pellum::test::await;

// Each pair in fields is a field uid with its name. They become text fields in the order given,
// with indexes counting from 0, and that order is the one phrases list them in: Price, Size,
// Colour stays so even when an offer names the uids the other way round.
collection::Collection collectionNamed(const char* uid, const char* name, QString description = {},
                                       std::vector<std::pair<const char*, const char*>> fields = {})
{
    collection::Collection::Make make;
    make.uid = QString::fromLatin1(uid);
    make.organisation = QStringLiteral("org");
    make.name = QString::fromUtf8(name);
    make.description = std::move(description);
    collection::FieldKeyCache keys;
    int index = 0;
    for (const auto& [fieldUid, fieldName] : fields) {
        make.fields.push_back(collection::SchemaField::fromJson(
            {{"uid", fieldUid}, {"collection", uid}, {"index", index++}, {"name", fieldName}, {"type", "text"},
             {"description", nullptr}, {"created_at", "2026-01-05T09:00:00.000Z"}},
            keys));
    }
    return collection::Collection::make(std::move(make));
}

// An active watch on one collection. The rooms matter with the selected rule, which reads just
// these, and with the except rule, which reads all but these; for the other rules the tests leave
// them empty.
ExtractionWatch watchOf(const char* uid, ExtractionWatchRule rule, QStringList rooms = {})
{
    ExtractionWatch::Make make;
    make.collection = QString::fromLatin1(uid);
    make.rule = rule;
    make.active = true;
    make.roomIds = std::move(rooms);
    return ExtractionWatch(std::move(make));
}

// Plays everything the workspace asks of the app. The ports that capture the fixture read its
// members when they are called, so a test may change names, counts, collections or the agent after
// building the workspace and the next refresh or announcement sees it. The fixture must therefore
// outlive whatever holds the ports.
class VarnelWorkspaceTest : public ::testing::Test
{
public:
    // Tests move time with advance, so the 20 seconds facts stay fresh and the 4 seconds a turn
    // waits cost no real time. None of the ports hands this clock over.
    async::FakeClock clock;
    // The event takes the first line of a description, so "More." must not appear in it. Leads has
    // no description, which covers the empty case.
    std::vector<collection::Collection> collections{collectionNamed("orders", "Orders", "What customers ordered.\nMore."),
                                                    collectionNamed("leads", "Leads")};
    // Without an agent no collection is watched, so no facts are kept and each collection reads as
    // not kept updated.
    std::optional<ExtractionAgent> agent;
    // These ids match visibleRoomIds: g1 is the group chat, d1 and d2 the direct ones.
    std::map<QString, QString> names{{"g1", "Suppliers"}, {"d1", "Anna"}, {"d2", "Ben"}};
    std::map<QString, QDateTime> lastReads;
    std::map<QString, qint64> counts;
    std::vector<VarnelFinishedRun> runs;
    // The note ends in a line break that must not leave an empty line in the event. The flag is
    // what makes the event say "who owns it".
    VarnelWorkspaceIdentity who{QStringLiteral("Harbour & Co"), QStringLiteral("United Kingdom"), QStringLiteral("Dana"),
                                true, QStringLiteral("We deliver boxes.\n")};
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt("system");
    // Grows with each call of the lastReads port, which a load of the facts makes once, so it
    // tells a cached answer from a new load.
    int loads = 0;
    int countQueries = 0;
    //! While set, the last reads wait for the test.
    std::vector<Completer<std::map<QString, QDateTime>>> held;
    // Each load made while this is set appends its own completer to held. held[0] is then the
    // oldest load, and a test can end the loads in whichever order it needs.
    bool holdReads = false;
    //! The collection organising reads now.
    std::optional<QString> organising;

    std::unique_ptr<VarnelWorkspace> workspace() { return std::make_unique<VarnelWorkspace>(ports()); }

    // Builds a fresh set of ports on each call, all answering from this fixture. The asynchronous
    // ones return futures that are already complete, except lastReads while holdReads is set.
    VarnelWorkspacePorts ports()
    {
        VarnelWorkspacePorts p;
        p.agent = [this] { return agent; };
        p.collections = [this] { return collections; };
        p.visibleRoomIds = [](bool direct) {
            return Future<std::vector<QString>>::ready(direct ? std::vector<QString>{"d1", "d2"} : std::vector<QString>{"g1"});
        };
        // An id without a name is left out of the answer instead of mapping to an empty name, so
        // callers have to cope with a missing entry.
        p.roomNames = [this](QSet<QString> ids) {
            std::map<QString, QString> out;
            for (const QString& id : ids)
                if (names.count(id))
                    out[id] = names.at(id);
            return Future<std::map<QString, QString>>::ready(out);
        };
        p.lastReads = [this](std::vector<collection::Collection>) {
            ++loads;
            if (holdReads) {
                held.emplace_back();
                return held.back().future();
            }
            return Future<std::map<QString, QDateTime>>::ready(lastReads);
        };
        // Only the selected rule is played in full. Any other rule gets all visible chats, direct
        // ones first, so a test of the chats behind except, groups or individuals would need more
        // here.
        p.watchChats = [](const ExtractionWatch& watch, const std::vector<QString>& direct, const std::vector<QString>& groups) {
            if (watch.rule() == ExtractionWatchRule::selected)
                return std::vector<QString>(watch.roomIds().begin(), watch.roomIds().end());
            std::vector<QString> all = direct;
            all.insert(all.end(), groups.begin(), groups.end());
            return all;
        };
        // The time to count from is ignored, so the counts are the same whatever the last read
        // was. A room without a count is missing from the answer, not zero.
        p.messageCounts = [this](QSet<QString> rooms, QDateTime) {
            ++countQueries;
            std::map<QString, qint64> out;
            for (const QString& room : rooms)
                if (counts.count(room))
                    out[room] = counts.at(room);
            return Future<std::map<QString, qint64>>::ready(out);
        };
        p.finishedRuns = [this] { return runs; };
        p.identity = [this] { return who; };
        p.chatsLine = [] { return QStringLiteral("Chats: none connected."); };
        // The phrase comes from the real varnelWatchChats, with the names the workspace passes in
        // as known. Escaping and naming in the event are thus exercised with the text the model
        // would see.
        p.setUpAs = [](const collection::Collection& c, const std::optional<ExtractionAgent>& a,
                       const std::map<QString, QString>& known) {
            const ExtractionWatch* watch = a ? a->watchFor(c.uid()) : nullptr;
            if (!watch)
                return QStringLiteral("not kept updated");
            return QStringLiteral("reads ") + varnelWatchChats(*watch, [&known](const QString& id) -> std::optional<QString> {
                       const auto found = known.find(id);
                       return found == known.end() ? std::nullopt : std::optional<QString>(found->second);
                   });
        };
        // An empty optional equals no uid, so nothing counts as organising until a test names a
        // collection.
        p.readingNow = [this](const QString& uid) { return organising == uid; };
        p.conversation = [this] { return conversation; };
        return p;
    }

    std::vector<std::string> events() const { return eventsOf(conversation); }

    // Collects the contents that begin with the tag, in conversation order. Searching backwards
    // from position 0 can match only at the very start, so a message that merely mentions the tag
    // further in is not counted. Takes the conversation as an argument because the controller test
    // reads the controller's one, not the fixture's.
    static std::vector<std::string> eventsOf(const ConversationPtr& conversation)
    {
        std::vector<std::string> out;
        for (const MessagePtr& message : conversation->messages) {
            const std::string content = message->content().value_or(std::string());
            if (content.rfind("<workspace>", 0) == 0)
                out.push_back(content);
        }
        return out;
    }

    // The agent's clock always returns the epoch, which keeps its times the same from run to run.
    static ExtractionAgent agentOf(std::vector<ExtractionWatch> watches)
    {
        ExtractionAgent::Make make;
        make.collections = std::move(watches);
        return ExtractionAgent("org", "user", std::move(make), [] { return utils::Instant(std::chrono::milliseconds(0)); });
    }
};

// Two things force a new load: age and factsStale. The steps keep them apart, so each count of
// loads has one cause.
TEST_F(VarnelWorkspaceTest, FactsAreLoadedOnceWhileFreshAndAgainOnceStale)
{
    agent = agentOf({watchOf("orders", ExtractionWatchRule::all)});
    lastReads = {{"orders", QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)}};
    // The total of new messages is the sum over the watched chats, 3 + 9 = 12. Anna's chat d1 is
    // listed second although the direct chats come first, and d2 has no count and gets no entry.
    counts = {{"d1", 3}, {"g1", 9}};
    // The 40 and the 2 of this run come back below as messagesLeft and setAside.
    runs = {{{"orders"}, false, 40, 2}};
    auto w = workspace();
    await(w->refreshFacts());
    clock.advance(std::chrono::seconds(10));
    await(w->refreshFacts());
    EXPECT_EQ(loads, 1) << "fresh for 20 seconds";
    // This refers into the workspace's own facts, so it is read before the next refresh may
    // replace them.
    const VarnelCollectionFacts& facts = w->facts().at("orders");
    EXPECT_EQ(facts.newMessages, 12);
    ASSERT_EQ(facts.newByChat.size(), 2u);
    EXPECT_EQ(facts.newByChat[0].count, 9);
    EXPECT_EQ(facts.newByChat[0].name, "Suppliers") << "most messages first";
    EXPECT_EQ(facts.messagesLeft, 40);
    EXPECT_EQ(facts.setAside, 2);
    EXPECT_FALSE(w->facts().count("leads")) << "only watched collections have facts";

    // Only 10 seconds have passed since the first load, so age alone would not cause this one.
    w->factsStale();
    await(w->refreshFacts());
    EXPECT_EQ(loads, 2) << "a finished fill or a change of runs loads again";
    // Counted from the second load, 21 seconds is just over the limit of 20.
    clock.advance(std::chrono::seconds(21));
    await(w->refreshFacts());
    EXPECT_EQ(loads, 3);
}

// Holds the last reads back to play a slow load. Covers three rules: callers share a load under
// way, a turn stops waiting after four seconds, and the result of an overtaken load is dropped.
TEST_F(VarnelWorkspaceTest, ASlowLoadIsWaitedForAtMostFourSecondsAndNeverStoresOverANewerOne)
{
    agent = agentOf({watchOf("orders", ExtractionWatchRule::all)});
    holdReads = true;
    auto w = workspace();
    Future<void> first = w->refreshFacts();
    Future<void> joined = w->refreshFacts();
    EXPECT_EQ(loads, 1) << "a refresh joins the load in flight";
    clock.advance(std::chrono::seconds(4));
    // Both futures become ready although held[0] is not complete: the wait ends, not the load.
    // Spinning gives the continuations the chance to run.
    ASSERT_TRUE(::pellum::test::spinUntil([&] { return first.isReady() && joined.isReady(); }));
    EXPECT_TRUE(w->facts().empty()) << "the turn goes on without the slow facts";

    // A newer load (1 s) ends first; the older one (6 s) then stores nothing.
    Future<void> newer = w->refreshFacts();
    // Once the wait has run out, a refresh no longer joins the old load but starts its own. The
    // check also guards held[1] below.
    ASSERT_EQ(held.size(), 2u);
    held[1].complete({{"orders", QDateTime::fromMSecsSinceEpoch(2'000, Qt::UTC)}});
    await(newer);
    // Completing the old load after the new one is the order that could put 1,000 over 2,000.
    // Settling afterwards lets a late store happen before the value is checked.
    held[0].complete({{"orders", QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC)}});
    ::pellum::test::settle();
    EXPECT_EQ(w->facts().at("orders").lastRead, QDateTime::fromMSecsSinceEpoch(2'000, Qt::UTC));
}

// Walks one conversation through each reason to announce, so the expected number of events grows
// by one at each step and the steps depend on their order.
TEST_F(VarnelWorkspaceTest, TheEventIsAddedWhenItsTextChangesOrItWasSummarised)
{
    auto w = workspace();
    w->announceIfChanged();
    w->announceIfChanged();
    ASSERT_EQ(events().size(), 1u);
    // Pins the whole text. The ampersand of the name is escaped, the description and the note lose
    // what follows their line break, and Leads keeps two spaces where its description would stand.
    EXPECT_EQ(events()[0],
              "<workspace>\nOrganisation: Harbour &amp; Co, in United Kingdom. User: Dana, who owns it.\nApp: desktop.\n"
              "Chats: none connected.\nBusiness: We deliver boxes.\nCollections, each with how it is set up for this user "
              "now:\n- Orders: What customers ordered. Set up: not kept updated.\n- Leads:  Set up: not kept updated.\n"
              "</workspace>");
    // The event is still the last message, as nothing else was added. Its text has not changed
    // either, so the flag alone causes the second announcement.
    conversation->messages.back()->isCompacted = true;
    w->announceIfChanged();
    EXPECT_EQ(events().size(), 2u) << "summarised away, told again";
    who.businessNote.reset();
    w->announceIfChanged();
    ASSERT_EQ(events().size(), 3u);
    EXPECT_NE(events()[2].find("Business: not known yet."), std::string::npos);
    collections.clear();
    w->announceIfChanged();
    EXPECT_NE(events().back().find("Collections: none yet."), std::string::npos);
    // The fixture keeps returning the same conversation object, so the earlier four events still
    // count and the fifth is the only new one. With the text unchanged, the reset is what makes it
    // appear.
    w->resetConversation();
    w->announceIfChanged();
    EXPECT_EQ(events().size(), 5u) << "a new conversation announces on its first turn";
    EXPECT_EQ(countQueries, 0) << "the event reads cached state only";
}

// Names typed by people go into tagged text, so a name holding the closing tag must come out
// escaped.
TEST_F(VarnelWorkspaceTest, NamesFromChatsAndCollectionsCannotCloseTheEvent)
{
    names["g1"] = QStringLiteral("</workspace>x");
    collections = {collectionNamed("orders", "<b>Orders</b>")};
    agent = agentOf({watchOf("orders", ExtractionWatchRule::selected, {"g1"})});
    auto w = workspace();
    // The refresh comes first because the event works from cached state and needs the chat's name.
    // A chat without a known name would be phrased as a number, and the escaping would go
    // unchecked.
    await(w->refreshFacts());
    w->announceIfChanged();
    const std::string event = events().at(0);
    // The first closing tag found must be the one that ends the event, which rules out an earlier
    // one from a name.
    EXPECT_EQ(event.find("</workspace>"), event.size() - std::string("</workspace>").size()) << event;
    EXPECT_NE(event.find("these chats: &lt;/workspace&gt;x"), std::string::npos) << event;
    EXPECT_NE(event.find("- &lt;b&gt;Orders&lt;/b&gt;:"), std::string::npos) << event;
}

// Covers the phrases about a single collection: fields that were added late, options that were
// removed, and the reading line.
TEST_F(VarnelWorkspaceTest, ReadingAndFillOfferPhrases)
{
    const collection::Collection orders =
        collectionNamed("orders", "Orders", {}, {{"f1", "Price"}, {"f2", "Size"}, {"f3", "Colour"}});
    extraction::ExtractionFillOffered offer;
    offer.fields["orders"] = {"f1"};
    // The uids are given as Colour, Size but the sentence says Size, Colour, following the fields
    // of the collection. One late field takes "was" and "is"; two take "were" and "are" further
    // down.
    offer.options["orders"] = {"f3", "f2"};
    EXPECT_EQ(varnelFillOfferLine(orders, offer),
              "Price was added after some of its records were made, and is empty on them; some of its records hold "
              "options Size, Colour no longer have");
    offer.fields["orders"] = {"f2", "f1"};
    offer.options.clear();
    EXPECT_EQ(varnelFillOfferLine(orders, offer),
              "Price, Size were added after some of its records were made, and are empty on them");
    EXPECT_EQ(varnelFillOfferLine(orders, extraction::ExtractionFillOffered{}), "");

    auto w = workspace();
    EXPECT_EQ(w->readingLine(orders), "") << "no facts, nothing organising";
    agent = agentOf({watchOf("orders", ExtractionWatchRule::all)});
    // No last read is set here, yet a watched collection gets an entry in the facts. The at call
    // below relies on that.
    await(w->refreshFacts());
    EXPECT_EQ(w->readingLine(orders), QStringLiteral(" Reading: ") + varnelWhatsNew(w->facts().at("orders")) + ".");
    // The facts are still there, so this shows that organising under way takes precedence over
    // what is new.
    organising = QStringLiteral("orders");
    EXPECT_EQ(w->readingLine(orders), " Reading: organising is going through its chats now.");
}

// Runs the same ports behind a real controller, to check that it refreshes and announces by itself
// around sendMessage and passes finished fills on to the workspace.
TEST_F(VarnelWorkspaceTest, TheControllerAnnouncesBeforeTurnsAndLoadsAgainOnceAFillFinished)
{
    agent = agentOf({watchOf("orders", ExtractionWatchRule::all)});
    test::VarnelHarness h;
    h.autoAnswer = "ok";
    VarnelControllerPorts p = h.ports();
    p.workspace = ports();
    std::function<void(const VarnelFinishedFill&)> tell;
    // Keeps the controller's callback so that the test can report a finished fill itself. The
    // returned function ends the watch and has nothing to undo here.
    p.watchFinishedFills = [&tell](std::function<void(const VarnelFinishedFill&)> onFinished) {
        tell = std::move(onFinished);
        return std::function<void()>([] {});
    };
    auto controller = std::make_unique<VarnelController>(std::move(p));
    await(controller->initialize());

    await(controller->sendMessage(QStringLiteral("one")));
    clock.advance(std::chrono::seconds(10));
    await(controller->sendMessage(QStringLiteral("two")));
    EXPECT_EQ(eventsOf(controller->conversation()).size(), 1u) << "the workspace did not change between the turns";
    EXPECT_EQ(loads, 1) << "the facts were fresh for the second turn";

    ASSERT_TRUE(tell);
    VarnelFinishedFill elsewhere;
    // A fill that belongs to another conversation still outdates the facts, since they describe
    // collections and not this conversation.
    elsewhere.conversationId = QStringLiteral("another");
    elsewhere.collections = {collections.front()};
    tell(elsewhere);
    // The new count is what alters the event. A new load with equal facts would raise loads but
    // add no second event.
    counts = {{"g1", 4}};
    lastReads = {{"orders", QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)}};
    await(controller->sendMessage(QStringLiteral("three")));
    EXPECT_EQ(loads, 2) << "a finished fill makes the next turn load again";
    const std::vector<std::string> told = eventsOf(controller->conversation());
    ASSERT_EQ(told.size(), 2u) << "what is new changed";
    EXPECT_NE(told[1].find("Suppliers"), std::string::npos) << told[1];
    // The controller goes first, while the harness, the callback's target and the fixture still
    // exist; settling then lets leftover work finish before they are destroyed.
    controller.reset();
    ::pellum::test::settle();
}

// Names are used only when every listed chat has one. With a single unknown chat the phrase falls
// back to the number of chats, as a partial list would mislead.
TEST(VarnelWatchChatsPhrase, NamesAtMostSixChatsAndCountsTheRest)
{
    const std::map<QString, QString> known{{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"},
                                           {"e", "E"}, {"f", "F"}, {"g", "G"}, {"h", "H"}};
    const VarnelRoomNamer namer = [&known](const QString& id) -> std::optional<QString> {
        const auto found = known.find(id);
        return found == known.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    const QStringList eight{"a", "b", "c", "d", "e", "f", "g", "h"};
    // Eight known chats give six names and 8 - 6 = 2 more. In the second row x has no name, so all
    // eight are counted instead. An empty list turns selected into no chats but except into every
    // chat.
    const std::tuple<ExtractionWatchRule, QStringList, const char*> cases[] = {
        {ExtractionWatchRule::selected, eight, "these chats: A, B, C, D, E, F and 2 more"},
        {ExtractionWatchRule::selected, {"a", "x", "b", "c", "d", "e", "f", "g"}, "8 picked chats"},
        {ExtractionWatchRule::selected, {}, "no chats"},
        {ExtractionWatchRule::except, {"a", "b"}, "every chat but A, B"},
        {ExtractionWatchRule::except, eight, "every chat but A, B, C, D, E, F and 2 more"},
        {ExtractionWatchRule::except, {"x"}, "every chat but 1"},
        {ExtractionWatchRule::except, {}, "every chat"},
        {ExtractionWatchRule::groups, {}, "group chats"},
        {ExtractionWatchRule::individuals, {}, "one-to-one chats"},
        {ExtractionWatchRule::all, {}, "every chat"},
    };
    for (const auto& [rule, rooms, expected] : cases)
        EXPECT_EQ(varnelWatchChats(watchOf("c", rule, rooms), namer), QString::fromUtf8(expected)) << expected;
}

} // namespace
} // namespace pellum::dorvik::varnel
