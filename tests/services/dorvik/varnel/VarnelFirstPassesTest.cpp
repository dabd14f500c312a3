// The first read of collections nobody read yet and the fill offer accepted through the
// assistant: the watches the read goes by, the conversation it reports to, and an offer
// that stops at the first start that fails.

#include "core/errors/Errors.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/dorvik/varnel/VarnelFirstPasses.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel {
namespace varnel_first_passes_test {

using ::pellum::test::await;
using extraction::ExtractionAgent;
using extraction::ExtractionFillOffered;
using extraction::ExtractionFillRequest;
using extraction::ExtractionFillStart;
using extraction::ExtractionRefillTarget;
using extraction::ExtractionWatch;
using extraction::ExtractionWatchRule;

// One fixed time feeds both the clock port and the saved agent, so no result depends on when the
// test runs.
const utils::Instant kNow{std::chrono::milliseconds(1'750'000'000'000)};

//! A collection with text fields of the uids \a fields.
collection::Collection collectionOf(const char* uid, const char* name, std::vector<const char*> fields = {})
{
    collection::Collection::Make make;
    make.uid = QString::fromLatin1(uid);
    make.organisation = QStringLiteral("org");
    make.name = QString::fromLatin1(name);
    collection::FieldKeyCache keys;
    int index = 0;
    for (const char* field : fields) {
        // Each field's uid doubles as its name, and the index follows the list order: {"f1", "f2"}
        // gives f1 index 0 and f2 index 1.
        make.fields.push_back(collection::SchemaField::fromJson(
            {{"uid", field}, {"collection", uid}, {"index", index++}, {"name", field}, {"type", "text"},
             {"description", nullptr}, {"created_at", "2026-01-05T09:00:00.000Z"}},
            keys));
    }
    return collection::Collection::make(std::move(make));
}

// Every watch built here is active and limited to groups, so the catch-up amount is the one
// setting in which two watches differ. That lets a test tell a kept watch from one made anew.
ExtractionWatch watchOf(const char* uid, int catchUp)
{
    ExtractionWatch::Make make;
    make.collection = QString::fromLatin1(uid);
    make.rule = ExtractionWatchRule::groups;
    make.active = true;
    make.catchUp = catchUp;
    return ExtractionWatch(std::move(make));
}

// Records what the code under test asks of its ports. A test fills the input members first, calls
// passes(), then checks the recording members. The ports capture the fixture and read its members
// at call time, so the object from passes() must not be used after the fixture is gone.
class VarnelFirstPassesTest : public ::testing::Test
{
public:
    // Only orders and leads have a field, as the offer test needs something to refill there.
    std::vector<collection::Collection> collections{collectionOf("orders", "Orders", {"f1"}),
                                                    collectionOf("leads", "Leads", {"f2"}),
                                                    collectionOf("notes", "Notes"), collectionOf("other", "Other")};
    // Stays empty unless a test sets it, which stands for an account with no saved agent.
    std::optional<ExtractionAgent> agent;
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt("system");
    // A request is recorded before its answer is chosen, so a start that fails is recorded too.
    std::vector<ExtractionFillRequest> begun;
    std::vector<QStringList> offerTaken;
    QStringList dropped;
    // Keeps the conversation and just the number of collections noted with it.
    std::vector<std::pair<ConversationPtr, std::size_t>> noted;
    //! Answers of the fill queue, by call; past the end: nothing to do.
    std::vector<std::function<Future<ExtractionFillStart>()>> answers;
    ExtractionFillOffered stored;
    std::vector<ExtractionRefillTarget> refills;
    std::vector<std::pair<QString, QStringList>> fieldsTaken;
    int rejected = 0;
    //! The refills the controller started fail as the server being out of reach.
    bool refillsFail = false;

    std::unique_ptr<VarnelFirstPasses> passes()
    {
        VarnelFirstPassesPorts p;
        // Direct and group rooms come from two separate calls with different uids, so a test can
        // see that both were asked for and in which order they were joined.
        p.setup.visibleRoomIds = [](bool direct) {
            return Future<std::vector<QString>>::ready(direct ? std::vector<QString>{"d1"} : std::vector<QString>{"g1", "g2"});
        };
        p.setup.agent = [this] { return agent; };
        p.setup.organisation = [] { return std::optional<QString>(QStringLiteral("org")); };
        p.setup.backendUser = [] { return std::optional<QString>(QStringLiteral("user")); };
        p.setup.beginFill = [this](ExtractionFillRequest request) {
            begun.push_back(request);
            // The request is already in the list, so its index is the size less one. With a single
            // entry in answers, the first call gets answers[0] and the second an empty start.
            const std::size_t at = begun.size() - 1;
            return at < answers.size() ? answers[at]() : Future<ExtractionFillStart>::ready({});
        };
        p.setup.offerTaken = [this](QStringList uids) {
            offerTaken.push_back(uids);
            return Future<void>::ready();
        };
        p.setup.now = [] { return kNow; };
        p.collections = [this] { return collections; };
        p.conversation = [this] { return conversation; };
        p.noteQueued = [this](ConversationPtr c, std::vector<collection::Collection> cs, Future<ExtractionFillStart>) {
            noted.emplace_back(std::move(c), cs.size());
        };
        p.dropUnlisted = [this](const QString& uid) { dropped << uid; };
        p.refillTarget = [](const QString& uid, const QStringList& blank, const QStringList& changed) {
            ExtractionRefillTarget::StaleOptions stale;
            // Only changed fields get a stale option, while blank ones pass through untouched, so
            // the target still shows by which of the two ways a field came in.
            for (const QString& field : changed)
                stale[field] = {QStringLiteral("gone-option")};
            return Future<std::optional<ExtractionRefillTarget>>::ready(ExtractionRefillTarget(uid, blank, stale));
        };
        p.startRefill = [this](ExtractionRefillTarget target) {
            refills.push_back(target);
            if (refillsFail)
                return Future<ExtractionFillStart>::failed(
                    std::make_exception_ptr(extraction::ExtractionStartException(QStringLiteral("offline"))));
            return Future<ExtractionFillStart>::ready({});
        };
        p.offer.load = [this] { return Future<ExtractionFillOffered>::ready(stored); };
        p.offer.takeFields = [this](QString uid, QStringList fields) {
            fieldsTaken.emplace_back(uid, fields);
            return Future<void>::ready();
        };
        p.offer.reject = [this] {
            ++rejected;
            return Future<void>::ready();
        };
        return std::make_unique<VarnelFirstPasses>(std::move(p));
    }
};

TEST_F(VarnelFirstPassesTest, AFirstPassReadsTheLatestHundredWithoutChangingTheSavedAgent)
{
    ExtractionAgent::Make make;
    // The amounts cover the separate cases: orders has a watch that reads nothing, leads has an
    // amount of its own, and other is watched but not part of this pass. Notes has no watch at
    // all.
    make.collections = {watchOf("orders", 0), watchOf("leads", 500), watchOf("other", 0)};
    agent = ExtractionAgent("org", "user", std::move(make), [] { return kNow; });
    // Left open until the checks are over, so the start is still waiting for its turn while they
    // run.
    Completer<ExtractionFillStart> turn;
    answers.push_back([&turn] {
        ExtractionFillStart start;
        start.queuedStart = turn.future();
        return Future<ExtractionFillStart>::ready(std::move(start));
    });
    auto p = passes();
    const ExtractionFillStart start =
        await(p->startFirstPass({collections[0], collections[1], collections[2]}));
    EXPECT_TRUE(start.queued());
    ASSERT_EQ(begun.size(), 1u);
    const ExtractionFillRequest& request = begun[0];
    EXPECT_EQ(request.kind, extraction::ExtractionFillKind::fill);
    EXPECT_FALSE(request.again);
    EXPECT_EQ(request.conversationId, QString::fromStdString(conversation->id));
    // Three collections are read although the agent carries four watches: the one for other is
    // kept but starts no read.
    ASSERT_EQ(request.collections.size(), 3u);

    struct Expected
    {
        const char* uid;
        ExtractionWatchRule rule;
        bool active;
        int catchUp;
    };
    // The order counts, as the loop compares by index: untouched watches come first, then the
    // started collections in the order they were passed.
    const std::vector<Expected> expected{
        {"other", ExtractionWatchRule::groups, true, 0},      // another collection's watch, first and as it is
        {"orders", ExtractionWatchRule::groups, true, 100},   // read none: reads 100 this time
        {"leads", ExtractionWatchRule::groups, true, 500},    // its own amount
        {"notes", ExtractionWatchRule::all, false, 100},      // no watch: every chat, not turned on
    };
    const std::vector<ExtractionWatch>& watches = request.agent.collections();
    // Must stop the test on a mismatch, because the loop below indexes watches by the expected
    // size.
    ASSERT_EQ(watches.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(watches[i].collection(), expected[i].uid) << i;
        EXPECT_EQ(watches[i].rule(), expected[i].rule) << expected[i].uid;
        EXPECT_EQ(watches[i].active(), expected[i].active) << expected[i].uid;
        EXPECT_EQ(watches[i].catchUp(), expected[i].catchUp) << expected[i].uid;
    }
    // The new watch starts with the rooms visible at that time already seen, groups before direct
    // ones.
    EXPECT_EQ(watches[3].seenRooms(), (QStringList{"g1", "g2", "d1"}));
    EXPECT_FALSE(watches[3].autoAccept());
    // The request carried 100 for orders, so a 0 here shows the raised amount went into a copy.
    EXPECT_EQ(agent->watchFor("orders")->catchUp(), 0) << "the saved agent stays as it was";
    // The offer loses all three uids in one call, whereas dropUnlisted gets them one at a time.
    EXPECT_EQ(offerTaken, (std::vector<QStringList>{{"orders", "leads", "notes"}}));
    EXPECT_EQ(dropped, (QStringList{"orders", "leads", "notes"}));
    ASSERT_EQ(noted.size(), 1u) << "a read that waits is told when its turn comes";
    EXPECT_EQ(noted[0].first, conversation);
    turn.complete({});
}

TEST_F(VarnelFirstPassesTest, TheAcceptedOfferStartsItsReadsInTheConversationThenClearsIt)
{
    // No collection has the uid "deleted", so neither this entry nor its field f9 below may lead
    // to a read or a refill.
    stored.fresh = {"notes", "deleted"};
    stored.fields = {{"orders", {"f1"}}, {"deleted", {"f9"}}};
    // Offered through changed options instead of as a blank field, so f2 reaches refillTarget in
    // the changed list.
    stored.options = {{"leads", {"f2"}}};
    auto p = passes();
    // No agent is saved in this test; the organisation and user are enough for the read to start.
    await(p->acceptFillOffer());
    ASSERT_EQ(begun.size(), 1u);
    ASSERT_EQ(begun[0].collections.size(), 1u);
    EXPECT_EQ(begun[0].collections[0].uid(), "notes") << "a deleted collection is left out";
    EXPECT_EQ(begun[0].conversationId, QString::fromStdString(conversation->id));
    ASSERT_EQ(refills.size(), 2u) << "one refill per collection with offered fields, blank ones first";
    EXPECT_EQ(refills[0].collection(), "orders");
    EXPECT_EQ(refills[0].fields(), QStringList{"f1"});
    EXPECT_EQ(refills[1].collection(), "leads");
    // Checked through fieldUids() because f2 entered the target as a stale option, unlike the
    // blank f1 of orders above.
    EXPECT_EQ(refills[1].fieldUids(), QStringList{"f2"});
    // Each refilled collection is taken off the offer by itself, so a later failure would leave
    // just the unstarted ones.
    EXPECT_EQ(fieldsTaken, (std::vector<std::pair<QString, QStringList>>{{"orders", {"f1"}}, {"leads", {"f2"}}}));
    // One call for the whole offer, after the starts, clears what remains of it.
    EXPECT_EQ(rejected, 1);
}

TEST_F(VarnelFirstPassesTest, AnOfferStopsAtTheFirstStartThatFailsAndKeepsTheRest)
{
    stored.fresh = {"notes"};
    stored.fields = {{"orders", {"f1"}}};
    // The very first start fails, so everything after it in the offer must stay untouched.
    answers.push_back([] {
        return Future<ExtractionFillStart>::failed(
            std::make_exception_ptr(extraction::ExtractionStartException(QStringLiteral("offline"))));
    });
    auto p = passes();
    EXPECT_THROW(await(p->acceptFillOffer()), extraction::ExtractionStartException);
    EXPECT_TRUE(offerTaken.empty()) << "the collections stay offered";
    EXPECT_TRUE(refills.empty()) << "nothing after the failed start";
    EXPECT_TRUE(fieldsTaken.empty());
    // Rejecting would clear the whole offer, including the orders field that was never started.
    EXPECT_EQ(rejected, 0);

    // A signed-out setup: no agent, organisation, user or conversation, and the offer ports are
    // left unset. Both calls below must end in StateError before they need a port that is not
    // there.
    VarnelFirstPassesPorts none;
    none.setup.visibleRoomIds = [](bool) { return Future<std::vector<QString>>::ready({}); };
    none.setup.agent = [] { return std::optional<ExtractionAgent>(); };
    none.setup.organisation = [] { return std::optional<QString>(); };
    none.setup.backendUser = [] { return std::optional<QString>(); };
    none.setup.beginFill = [](ExtractionFillRequest) { return Future<ExtractionFillStart>::ready({}); };
    none.collections = [] { return std::vector<collection::Collection>{}; };
    none.conversation = [] { return ConversationPtr(); };
    none.noteQueued = [](ConversationPtr, std::vector<collection::Collection>, Future<ExtractionFillStart>) {};
    VarnelFirstPasses signedOut(std::move(none));
    EXPECT_THROW(await(signedOut.startFirstPass({collectionOf("c", "C")})), StateError)
        << "without an agent or a workspace and user nothing is read";
    EXPECT_THROW(await(signedOut.acceptFillOffer()), StateError) << "no offer is reachable";
}

} // namespace varnel_first_passes_test
} // namespace pellum::dorvik::varnel
