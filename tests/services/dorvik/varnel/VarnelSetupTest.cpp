// The set-up draft, its steps, presets and descriptions; the settings tools, the step and
// change cards and the save into media policies and the autopilot settings, over a
// controller with fake neighbours.
#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "services/dorvik/varnel/VarnelSetupTexts.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_setup_test {

using ::pellum::test::await;
using extraction::ExtractionAgent;
using extraction::ExtractionCadence;
using extraction::ExtractionWatch;
using Rule = extraction::ExtractionWatchRule;
using Part = VarnelSetupPart;

// Midnight UTC on 1 May 2026. The tests share this fixed moment, so start times and clock readings
// can be compared exactly and don't depend on the day of the run.
const utils::Instant kNow = utils::Instant(std::chrono::sys_days(std::chrono::year(2026) / 5 / 1));
const extraction::WallClock kClock = [] { return kNow; };

// Without a media argument the collection gets the default policy, which looks inside voice notes,
// photos and documents, as the description tests show. Pass kNoFiles where a test has to see file
// reading being switched on.
collection::Collection collectionOf(const char* uid, const char* name, collection::MediaPolicy media = {})
{
    collection::Collection::Make make;
    make.uid = QString::fromLatin1(uid);
    make.organisation = QStringLiteral("org");
    make.name = QString::fromLatin1(name);
    make.media = media;
    return collection::Collection::make(std::move(make));
}

// The defaults make a watch that reads every chat, reaches 100 messages back and is not kept
// updated. roomIds matter to Rule::selected, where they are the chats read, and to Rule::except,
// where they are the ones left out.
ExtractionWatch watchOf(const char* uid, Rule rule = Rule::all, bool active = false, int catchUp = 100,
                        QStringList roomIds = {})
{
    ExtractionWatch::Make make;
    make.collection = QString::fromLatin1(uid);
    make.rule = rule;
    make.active = active;
    make.catchUp = catchUp;
    make.roomIds = std::move(roomIds);
    make.startFrom = kNow;
    make.addedAt = kNow;
    return ExtractionWatch(std::move(make));
}

// The agent holds the watches of all its collections and one cadence for them together. Whether it
// is enabled is not set here; a test that depends on it sets it through copyWith.
ExtractionAgent agentOf(std::vector<ExtractionWatch> watches, ExtractionCadence cadence = ExtractionCadence::every12Hours)
{
    ExtractionAgent::Make make;
    make.collections = std::move(watches);
    make.cadence = cadence;
    return ExtractionAgent("org", "user", std::move(make), kClock);
}

// The rules are worked out against these two direct chats and two groups. Only g1 and d1 have
// names, so a test can also see how a chat without one is shown. No baseline is marked: a test
// that asks for changed parts does that itself.
VarnelSetupPtr setupOf(std::vector<collection::Collection> collections, ExtractionAgent agent)
{
    VarnelSetup::Make make;
    make.collections = std::move(collections);
    make.direct = {"d1", "d2"};
    make.groups = {"g1", "g2"};
    make.names = {{"g1", "Suppliers"}, {"d1", "Amira"}};
    make.now = kClock;
    return VarnelSetup::make(std::move(agent), std::move(make));
}

// The flags stand in the order photos, voice notes, documents: {false, true, false} looks inside
// voice notes alone.
const collection::MediaPolicy kNoFiles{false, false, false};

// --- the draft ---

TEST(VarnelSetupModelTest, EveryChangeTellsOnceAndChangedPartsFollowTheBaseline)
{
    // The collection starts with no files, so switching on one flag in the table below is a real
    // change of reading.
    VarnelSetupPtr setup = setupOf({collectionOf("c1", "Orders", kNoFiles)}, agentOf({watchOf("c1")}));
    int told = 0;
    QObject::connect(setup.get(), &VarnelSetup::changed, [&told] { ++told; });

    // This 500 becomes part of the baseline marked below, which is why the case "catch-up 500 to
    // 100" counts as a change although 100 is the default of watchOf.
    setup->setCatchUp("c1", 500);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(setup->changedParts().empty()); // no baseline

    setup->markBaseline();
    struct Case
    {
        const char* name;
        std::function<void(VarnelSetup&)> change;
        std::vector<Part> parts;
    };
    // Parts are found by comparing values with the baseline, not by noting which setters ran: keep
    // on and off again leaves nothing changed. Rule::selected through setRule also leaves nothing
    // changed; a list of chats goes in through setPicks.
    const std::vector<Case> cases{
        {"a cadence change alone", [](VarnelSetup& s) { s.setCadence(ExtractionCadence::every3Hours); }, {Part::keeping}},
        {"keep on, then back", [](VarnelSetup& s) { s.setKeep("c1", true); s.setKeep("c1", false); }, {}},
        {"catch-up 500 to 100", [](VarnelSetup& s) { s.setCatchUp("c1", 100); }, {Part::chats}},
        {"files", [](VarnelSetup& s) { s.setMedia("c1", collection::MediaPolicy{true, false, false}); }, {Part::reading}},
        {"approval", [](VarnelSetup& s) { s.setAutoAccept("c1", true); }, {Part::keeping}},
        {"rule selected through setRule", [](VarnelSetup& s) { s.setRule("c1", Rule::selected); }, {}},
    };
    // Each case works on its own draft, so no change leaks into the next one. The media choices
    // are copied by hand because the agent doesn't carry them, and the baseline is marked after
    // that, so the copying itself is not taken for a change.
    for (const Case& c : cases) {
        VarnelSetupPtr copy = setupOf({collectionOf("c1", "Orders", kNoFiles)}, setup->agent);
        copy->media = setup->media;
        copy->markBaseline();
        c.change(*copy);
        EXPECT_EQ(copy->changedParts(), c.parts) << c.name;
    }
}

// The picks count as a set: {g1, d1} and {d1, g1} are the same choice, while dropping g1 is a
// change of chats.
TEST(VarnelSetupModelTest, ReorderedPicksAreNoChangeOfChats)
{
    VarnelSetupPtr setup = setupOf({collectionOf("c1", "Orders")}, agentOf({watchOf("c1")}));
    setup->setPicks("c1", {{"g1", "Suppliers"}, {"d1", "Amira"}});
    setup->markBaseline();
    setup->setPicks("c1", {{"d1", "Amira"}, {"g1", "Suppliers"}});
    EXPECT_FALSE(setup->changedChats("c1"));
    EXPECT_TRUE(setup->changedParts().empty());
    setup->setPicks("c1", {{"d1", "Amira"}});
    EXPECT_EQ(setup->changedParts(), std::vector<Part>{Part::chats});
}

TEST(VarnelSetupModelTest, OnlyKeepsEveryWatchButOnlyTheChosenCollections)
{
    VarnelSetupPtr setup = setupOf({collectionOf("c1", "Orders"), collectionOf("c2", "Leads")},
                                   agentOf({watchOf("c1"), watchOf("c2")}));
    // Both collections are fresh, and the only reason belongs to c2, so the checks below can tell
    // what is filtered by collection from what is carried over.
    setup->fresh = {"c1", "c2"};
    setup->reasons[{"c2", Part::chats}] = "Leads come from one-to-one chats.";
    setup->markBaseline();
    const VarnelSetupPtr part = setup->only({"c1"});
    ASSERT_EQ(part->collections.size(), 1u);
    EXPECT_EQ(part->collections[0].uid(), "c1");
    // The agent keeps the watch of c2 although that collection is left out: it is one object for
    // all collections, and a part without c2's watch would no longer describe the whole agent.
    EXPECT_EQ(part->agent.collections().size(), 2u);
    EXPECT_EQ(part->fresh, QSet<QString>{"c1"});
    EXPECT_TRUE(part->reasons.empty());
    // The narrowed draft starts without a baseline and without a step, so it reports no changed
    // parts until markBaseline is called on it.
    EXPECT_FALSE(part->baseline.has_value());
    EXPECT_EQ(part->step(), nullptr);
}

TEST(VarnelSetupModelTest, CarryFromCopiesOneCollectionsSettingsInPlace)
{
    VarnelSetupPtr source = setupOf({collectionOf("c1", "Orders")},
                                    agentOf({watchOf("c1", Rule::groups, true, 500)}, ExtractionCadence::every3Hours));
    source->setMedia("c1", collection::MediaPolicy{false, true, false});
    source->setKeep("c1", true);
    source->names["x"] = "Extra";
    source->reasons[{"c1", Part::reading}] = "Voice notes carry the orders.";
    // The collections stand in another order than in the source, with c1 second. Its watch must be
    // replaced at index 1, not moved to the front or appended.
    VarnelSetupPtr setup = setupOf({collectionOf("c2", "Leads"), collectionOf("c1", "Orders")},
                                   agentOf({watchOf("c2"), watchOf("c1")}));
    int told = 0;
    QObject::connect(setup.get(), &VarnelSetup::changed, [&told] { ++told; });
    setup->carryFrom(*source, "c1");
    // Rule, catch-up, cadence, names and reasons are taken over together, yet listeners hear of it
    // once and don't see a half-copied draft.
    EXPECT_EQ(told, 1);
    ASSERT_EQ(setup->agent.collections().size(), 2u);
    EXPECT_EQ(setup->agent.collections()[1].rule(), Rule::groups);
    EXPECT_EQ(setup->agent.collections()[1].catchUp(), 500);
    // The cadence belongs to the whole agent, so carrying c1 over also changes how often c2 would
    // be checked.
    EXPECT_EQ(setup->agent.cadence(), ExtractionCadence::every3Hours);
    EXPECT_TRUE(setup->keeps("c1"));
    EXPECT_EQ(setup->names.at("x"), "Extra");
    EXPECT_EQ(setup->reasons.at({"c1", Part::reading}), "Voice notes carry the orders.");
}

// An empty allowed list sets no limit. With a limit the rule becomes Rule::selected whatever the
// model asked: "groups" with r2 and r9 under the limit r1, r2 keeps r2 alone, and no ids at all
// gives every allowed chat.
TEST(VarnelSetupModelTest, PresetsFromTheSetupObject)
{
    struct Case
    {
        const char* name;
        const char* setup;
        QStringList allowed;
        Rule rule;
        QStringList roomIds;
        int catchUp;
        bool keep;
    };
    // The distance is moved to one of the offered choices: 75 lies halfway between 50 and 100 and
    // becomes 50, the lower one. Here 0 also becomes 50, whereas the settings tool further down
    // turns -4 into 0. Keeping up to date needs a real boolean; the text "true" leaves it off.
    const std::vector<Case> cases{
        {"75 -> 50", R"({"chats":"all","how_far_back":75})", {}, Rule::all, {}, 50, false},
        {"300 -> 100", R"({"chats":"groups","how_far_back":300})", {}, Rule::groups, {}, 100, false},
        {"0 -> 50", R"({"chats":"one_to_one","how_far_back":0})", {}, Rule::individuals, {}, 50, false},
        {"5000 -> 1000", R"({"chats":"all","how_far_back":5000})", {}, Rule::all, {}, 1000, false},
        {"absent -> 100", R"({"chats":"all"})", {}, Rule::all, {}, 100, false},
        {"picked without ids", R"({"chats":"picked","room_ids":[]})", {}, Rule::all, {}, 100, false},
        {"picked without ids, limited", R"({"chats":"picked"})", {"r1", "r2"}, Rule::selected, {"r1", "r2"}, 100, false},
        {"limited keeps allowed ids", R"({"chats":"groups","room_ids":["r2","r9"]})", {"r1", "r2"}, Rule::selected,
         {"r2"}, 100, false},
        {"all_except", R"({"chats":"all_except","room_ids":["r3"]})", {}, Rule::except, {"r3"}, 100, false},
        {"keep as text", R"({"chats":"all","keep_up_to_date":"true"})", {}, Rule::all, {}, 100, false},
        {"keep", R"({"chats":"all","keep_up_to_date":true})", {}, Rule::all, {}, 100, true},
    };
    for (const Case& c : cases) {
        const VarnelSetupPreset preset = varnelSetupPreset(Json::parse(c.setup), std::nullopt, c.allowed);
        EXPECT_EQ(preset.rule, c.rule) << c.name;
        EXPECT_EQ(preset.roomIds, c.roomIds) << c.name;
        EXPECT_EQ(preset.catchUp, c.catchUp) << c.name;
        EXPECT_EQ(preset.keep, c.keep) << c.name;
    }
    // A reason is trimmed, and one of nothing but blanks counts as absent. Naming voice notes
    // alone in look_inside leaves the other two flags off.
    const VarnelSetupPreset files = varnelSetupPreset(
        Json::parse(R"({"look_inside":["voice_notes"],"why_chats":"  ","why_files":" Voice notes. "})"), std::nullopt, {});
    EXPECT_EQ(files.media, (collection::MediaPolicy{false, true, false}));
    EXPECT_FALSE(files.whyChats.has_value());
    EXPECT_EQ(files.whyFiles, QStringLiteral("Voice notes."));
}

TEST(VarnelSetupModelTest, StepChainLocksClosesSettlesFoldsAndCountsRounds)
{
    VarnelSetupPtr setup = setupOf({collectionOf("c1", "Orders")}, agentOf({watchOf("c1")}));
    // Making a step also makes it the setup's current one, so the setup can be asked for its
    // newest step and the next step finds the one before it.
    VarnelSetupStepPtr first = VarnelSetupStep::make(setup, {Part::chats, Part::keeping});
    EXPECT_EQ(setup->step(), first);
    EXPECT_TRUE(first->rounds().empty());

    first->words = QStringLiteral("only the group chats");
    // Closing with true parks the step: it takes no more input, but the user's words still await
    // an answer, so it is not settled.
    first->close(true);
    EXPECT_FALSE(first->isSettled()); // parked
    ASSERT_EQ(first->rounds().size(), 1u);
    // A round pairs the user's words with the reply that came after them. Nothing has replied yet,
    // so the reply is empty; once the second step brings "Done: group chats only.", the same words
    // show up paired with it.
    EXPECT_EQ(first->rounds()[0], (VarnelSetupStep::Round{std::nullopt, QStringLiteral("only the group chats")}));

    VarnelSetupStepPtr second = VarnelSetupStep::make(setup, {Part::chats, Part::keeping}, nullptr, false,
                                                      QStringLiteral("Done: group chats only."));
    EXPECT_EQ(second->earlier, first);
    EXPECT_EQ(first->later(), second);
    EXPECT_EQ(first->latest(), second);
    EXPECT_EQ(second->rounds(),
              (std::vector<VarnelSetupStep::Round>{{QStringLiteral("Done: group chats only."), QStringLiteral("only the group chats")}}));

    // Locking and closing the second step are one change each, and both reach the first one. An
    // earlier step must hear of them, since how it shows depends on the steps after it.
    int firstTold = 0;
    QObject::connect(first.get(), &VarnelSetupStep::changed, [&firstTold] { ++firstTold; });
    second->lock();
    second->close();
    EXPECT_EQ(firstTold, 2);
    EXPECT_TRUE(second->locked);
    // The step that was followed by another folds. The newest stays unfolded even though it is
    // locked and closed.
    EXPECT_TRUE(first->isFolded());
    EXPECT_FALSE(second->isFolded());

    // A step made with true as the fourth argument stands outside the chain: it links to no
    // earlier step, and the setup's current step is still the second.
    VarnelSetupStepPtr change = VarnelSetupStep::make(setup, {Part::reading}, nullptr, true);
    EXPECT_EQ(change->earlier, nullptr);
    EXPECT_EQ(setup->step(), second);
}

TEST(VarnelSetupModelTest, RoomsReadUnitesTheWatchesRules)
{
    // The first watch reads all but g1, which leaves g2, d1 and d2. The second adds x, which is in
    // neither list of visible chats and still counts, because it was picked by id.
    VarnelSetupPtr setup = setupOf({collectionOf("c1", "Orders"), collectionOf("c2", "Leads")},
                                   agentOf({watchOf("c1", Rule::except, false, 100, {"g1"}), watchOf("c2", Rule::selected, false, 100, {"x"})}));
    EXPECT_EQ(setup->roomsRead(), (std::vector<QString>{"g2", "d1", "d2", "x"}));
}

// --- the descriptions ---

TEST(VarnelSetupTextsTest, DescribesEachCollectionByTheAskedParts)
{
    // r7 has no name, so its id is shown in place of one. A catch-up of 0 reads as "new messages
    // only" instead of a number of messages.
    VarnelSetupPtr setup = setupOf({collectionOf("c1", "Orders", kNoFiles), collectionOf("c2", "Leads")},
                                   agentOf({watchOf("c1", Rule::selected, false, 0, {"g1", "r7"}), watchOf("c2")},
                                           ExtractionCadence::every24Hours));
    EXPECT_EQ(varnelDescribeSetup(*setup, {Part::reading}),
              "- Orders: looks inside no files.\n- Leads: looks inside voice notes, photos, documents.");
    setup->setKeep("c2", true);
    setup->setAutoAccept("c2", true);
    // An origin says that c2 was split out of another collection. Its first read then goes by the
    // messages behind the records of Enquiries, so the text speaks of those and not of a number of
    // messages.
    setup->origins.emplace("c2", collectionOf("c0", "Enquiries"));
    EXPECT_EQ(varnelDescribeSetup(*setup, {Part::chats, Part::keeping}),
              "- Orders: reads only Suppliers, r7, new messages only; not kept updated.\n"
              "- Leads: the first time reads only the messages records of Enquiries came from, and the ones around them; "
              "from then on every chat; kept updated from new messages, records go in without checking.\n"
              "New messages are checked every 24 hours while the app is open.");
    // With nothing kept updated the closing line about how often is left out. The approval set
    // above is still stored, but it isn't mentioned either, as it speaks of records from new
    // messages.
    setup->setKeep("c2", false);
    EXPECT_EQ(varnelDescribeSetup(*setup, {Part::keeping}), "- Orders: not kept updated.\n- Leads: not kept updated.");
}

TEST(VarnelSetupTextsTest, CadencesSetUpAsAndAccountNames)
{
    EXPECT_EQ(varnelEveryHours(ExtractionCadence::every1Hour), "every hour");
    // 1440 minutes are 24 hours.
    EXPECT_EQ(varnelEveryHours(extraction::cadenceFromMinutes(1440)), "every 24 hours");

    // An enabled agent is not enough to keep a collection updated: the watch of c1 is inactive, so
    // the text says that it is not kept updated.
    const ExtractionAgent agent = agentOf({watchOf("c1", Rule::groups, false)}).copyWith({.enabled = true});
    EXPECT_EQ(varnelSetUpAs(collectionOf("c1", "Orders", kNoFiles), agent, {}),
              "reads group chats; not kept updated; looks inside no files");
    const ExtractionAgent on = agentOf({watchOf("c1", Rule::groups, true)}, ExtractionCadence::every3Hours);
    EXPECT_EQ(varnelSetUpAs(collectionOf("c1", "Orders", collection::MediaPolicy{true, false, false}), on, {}),
              "reads group chats; kept updated every 3 hours, new records waiting for them to check; looks inside photos");
    // Without an agent nothing is known of the chats, but what the collection looks inside comes
    // from the collection itself and is still told.
    EXPECT_EQ(varnelSetUpAs(collectionOf("c9", "Leads"), std::nullopt, {}),
              "never set up to read their chats; looks inside voice notes, photos, documents");

    // The network's display name comes first, or its plain identifier when that is missing. In
    // brackets the phone wins over the username: at the end both "amira" and "+97150" are set, and
    // the phone is shown. The account's own name is never used here.
    chat::ChatBridge account;
    account.network = QStringLiteral("telegram");
    account.networkName = QStringLiteral("Telegram");
    EXPECT_EQ(varnelAccountName(account), "Telegram");
    account.username = QStringLiteral("amira");
    account.name = QStringLiteral("Amira");
    EXPECT_EQ(varnelAccountName(account), "Telegram (amira)");
    account.networkName.reset();
    account.phone = QStringLiteral("+97150");
    EXPECT_EQ(varnelAccountName(account), "telegram (+97150)");
}

TEST(VarnelSetupTextsTest, TheSetupSchemaRequiresItsKeys)
{
    const Json schema = varnelSetupSchema().toJson();
    EXPECT_EQ(schema["additionalProperties"], false);
    const Json required = schema["required"];
    for (const char* key : {"seen_in", "chats", "keep_up_to_date", "why_chats", "why_files"})
        EXPECT_NE(std::find(required.begin(), required.end(), key), required.end()) << key;
    // The list of picked chats stays optional, because most choices of chats, such as all or
    // groups, have no list to give.
    EXPECT_EQ(std::find(required.begin(), required.end(), "picked_chats"), required.end());
}

// --- the flow ---

//! The extraction service and the collection service as the set-up reaches them.
struct FakeSetupServices
{
    // The lambdas hold a pointer to this object, so it must outlive the controller and must not be
    // moved. In return they see the fields as they are at the moment of the call, and a test can
    // go offline or change the agent halfway.
    VarnelSetupPorts ports()
    {
        VarnelSetupPorts p;
        p.visibleRoomIds = [](bool direct) {
            return Future<std::vector<QString>>::ready(direct ? std::vector<QString>{"d1", "d2"}
                                                              : std::vector<QString>{"g1", "g2"});
        };
        p.agent = [this] { return agent; };
        p.organisation = [] { return std::optional<QString>("org"); };
        p.backendUser = [] { return std::optional<QString>("user"); };
        // A name is made up for each id asked for, such as "Chat g1", so a test can tell a
        // looked-up name from one that the model wrote.
        p.roomNames = [](QSet<QString> ids) {
            std::map<QString, QString> names;
            for (const QString& id : ids)
                names[id] = QStringLiteral("Chat ") + id;
            return Future<std::map<QString, QString>>::ready(names);
        };
        // Chats "Chat d1" … "Chat g2" and one long-named group, found by any part of the name.
        p.searchRooms = [](QString query) {
            std::vector<QString> hits;
            for (const char* id : {"d1", "d2", "g1", "g2"}) {
                if ((QStringLiteral("Chat ") + QLatin1String(id)).contains(query, Qt::CaseInsensitive))
                    hits.emplace_back(QLatin1String(id));
            }
            return Future<std::vector<QString>>::ready(hits);
        };
        // Replaces the stored collection with the same uid. An unknown uid is not added, yet the
        // call still succeeds.
        p.updateCollection = [this](collection::Collection c) {
            if (offline)
                return Future<void>::failed(std::make_exception_ptr(std::runtime_error("offline")));
            for (collection::Collection& stored : collections) {
                if (stored.uid() == c.uid())
                    stored = c;
            }
            return Future<void>::ready();
        };
        // The held save comes first: it stores the agent but answers with a future that the test
        // completes later, and it adds nothing to the count of saves. When offline, the save fails
        // before the agent is touched, so the old one stays.
        p.saveAgent = [this](ExtractionAgent saving) {
            if (held) {
                agent = saving;
                return held->future();
            }
            if (offline)
                return Future<ExtractionAgent>::failed(std::make_exception_ptr(std::runtime_error("offline")));
            agent = saving;
            ++saves;
            return Future<ExtractionAgent>::ready(saving);
        };
        // A failed start is not recorded, so reads holds only the requests that got through. With
        // failFrom at 1 the first read passes, as none is recorded yet; the second finds one and
        // fails, and so would any after it.
        p.beginFill = [this](extraction::ExtractionFillRequest request) {
            if (offline || startFails || (failFrom && reads.size() >= *failFrom))
                return Future<extraction::ExtractionFillStart>::failed(
                    std::make_exception_ptr(extraction::ExtractionStartException(QStringLiteral("offline"))));
            // Taken before the request is appended, so the first read gets index 0 and the first
            // entry of answers.
            const std::size_t index = reads.size();
            reads.push_back(request);
            return Future<extraction::ExtractionFillStart>::ready(startFor(request, index));
        };
        // Depends on offline alone. With startFails set the app still counts as online, so a start
        // gets past this question and fails only at the queue.
        p.online = [this] { return !offline; };
        p.offerLater = [this](QStringList uids) {
            offered << uids;
            return Future<void>::ready();
        };
        p.now = kClock;
        return p;
    }

    //! The queue's answer to the \a index-th read: by `answers` when it has one, else a fill
    //! that runs.
    extraction::ExtractionFillStart startFor(const extraction::ExtractionFillRequest& request, std::size_t index)
    {
        // Reads beyond the end of the list run, so a test names only the answers it cares about.
        const Answer answer = index < answers.size() ? answers[index] : Answer::runs;
        extraction::ExtractionFillStart start;
        if (answer == Answer::runs)
            start.fill = std::make_shared<extraction::ExtractionFill>(request.conversationId, request.collections,
                                                                      request.kind, nullptr, 0, std::nullopt);
        else if (answer == Answer::waits) {
            // The wait is already over when it is handed out: the future is ready and holds an
            // empty start, so the turn of this read comes without further help from the test. The
            // position counts from 1.
            start.queuedStart = Future<extraction::ExtractionFillStart>::ready(extraction::ExtractionFillStart{});
            start.position = static_cast<int>(index) + 1;
        }
        // For Answer::nothing neither a fill nor a queued start was set. That empty start is how
        // the queue says that there was nothing to read.
        return start;
    }

    // Used in startFor above its own declaration, which works because member function bodies are
    // compiled as if after the whole class.
    enum class Answer { runs, waits, nothing };
    std::vector<collection::Collection> collections;
    std::optional<ExtractionAgent> agent;
    bool offline = false;
    //! The fill queue cannot reach the server while the choices still save.
    bool startFails = false;
    //! The reads from this one on cannot reach the server.
    std::optional<std::size_t> failFrom;
    std::vector<Answer> answers;
    //! While set, a save waits for the test.
    std::optional<Completer<ExtractionAgent>> held;
    // Counts saves of the agent that went through at once. Changes of a collection's files and
    // held saves don't show here.
    int saves = 0;
    std::vector<extraction::ExtractionFillRequest> reads;
    QStringList offered;
};

class VarnelSetupFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both collections look inside no files and the agent has no watches, so whatever a test
        // finds stored later was put there by the flow.
        m_services.collections = {collectionOf("orders", "Orders", kNoFiles), collectionOf("leads", "Leads", kNoFiles)};
        m_services.agent = agentOf({});
        m_harness.autoAnswer = "Noted.";
        VarnelControllerPorts ports = m_harness.ports();
        ports.text = tableText;
        ports.plural = tablePlural;
        // Asked anew at each call, so a test that changes the list of collections plays a change
        // made elsewhere in the workspace.
        ports.collections.types = [this] { return m_services.collections; };
        ports.setup = m_services.ports();
        m_controller = std::make_unique<VarnelController>(std::move(ports));
        await(m_controller->initialize());
    }

    //! Runs a settings tool; answers its text.
    std::string call(DorvikLlmTool tool, const char* arguments)
    {
        const ToolAnswer answer =
            await(tool.handler()("call_" + tool.name(), Json::parse(arguments), {}, m_controller->conversation()));
        return answer.text;
    }

    //! The problems a call fails with.
    std::vector<std::string> failing(DorvikLlmTool tool, const char* arguments)
    {
        try {
            call(std::move(tool), arguments);
        } catch (const ToolValidationException& failed) {
            return failed.errors();
        }
        return {};
    }

    // Null when no card is shown, so a test can check that a refused call left none. Going on to
    // reply through it needs a card.
    VarnelQuestionPtr pending() const
    {
        const auto& state = m_controller->conversationState();
        return state.pendingQuestion ? state.pendingQuestion->question : nullptr;
    }

    // The harness and the services are declared before the controller, so they are destroyed after
    // it. The controller's ports point into the services, so this order matters.
    VarnelHarness m_harness;
    FakeSetupServices m_services;
    std::unique_ptr<VarnelController> m_controller;
};

TEST_F(VarnelSetupFlowTest, KeepingOrdersUpToDateEveryThreeHoursShowsTheChangeAndApplySavesIt)
{
    // The collection is given as "orders" while its name is Orders; the stored spelling is the one
    // that comes back in the answer.
    EXPECT_EQ(call(m_controller->setupFlow().setKeepUpToDateTool(),
                   R"({"changes":[{"collection":"orders","keep_up_to_date":true}],"every_hours":3})"),
              kVarnelWaitingText);
    const VarnelQuestionPtr card = pending();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title, "Apply this change?");
    // any_cast needs the exact type, so this also checks that the card carries a shared
    // VarnelSetupStepPtr and not a copy of the step.
    const auto step = std::any_cast<VarnelSetupStepPtr>(card->step);
    EXPECT_TRUE(step->isChange);
    EXPECT_EQ(m_services.saves, 0); // a draft until applied

    const VarnelAfterWords after = await(card->onReply(VarnelPicked{0}));
    EXPECT_EQ(std::get<VarnelDone>(after).text,
              "The user applied the change. Saved now:\n- Orders: reads every chat, the last 100 messages of each the first "
              "time; kept updated from new messages, records wait to be checked.\n"
              "New messages are checked every 3 hours while the app is open.");
    // The cadence and the watch of Orders arrive in one saved agent, while Leads, which the call
    // didn't name, is still not read.
    ASSERT_TRUE(m_services.agent);
    EXPECT_TRUE(m_services.agent->enabled());
    EXPECT_EQ(m_services.agent->cadence(), ExtractionCadence::every3Hours);
    EXPECT_TRUE(m_services.agent->reads("orders"));
    EXPECT_FALSE(m_services.agent->reads("leads"));
    EXPECT_TRUE(step->locked);
    EXPECT_FALSE(step->open);
}

TEST_F(VarnelSetupFlowTest, FileReadingChangesTheCollectionsMediaPolicy)
{
    call(m_controller->setupFlow().setFileReadingTool(), R"({"changes":[{"collection":"Orders","voice_notes":true}]})");
    const VarnelAfterWords after = await(pending()->onReply(VarnelPicked{0}));
    EXPECT_EQ(std::get<VarnelDone>(after).text, "The user applied the change. Saved now:\n- Orders: looks inside voice notes.");
    EXPECT_EQ(m_services.collections[0].media(), (collection::MediaPolicy{false, true, false}));
    EXPECT_EQ(m_services.saves, 0); // reading alone leaves the agent
}

TEST_F(VarnelSetupFlowTest, SettingsCallsThatChangeNothingOrNameNothingFail)
{
    // An empty list of changes has nothing to apply to, as no step is waiting on the user's words.
    EXPECT_EQ(failing(m_controller->setupFlow().setKeepUpToDateTool(), R"({"changes":[]})"),
              std::vector<std::string>{"`changes` is empty: say what to change. To show a step the user wrote to again as "
                                       "it was, use answer_step \"again\"."});
    // Photos are off already, so switching them off is refused instead of showing a card on which
    // nothing differs.
    EXPECT_EQ(failing(m_controller->setupFlow().setFileReadingTool(), R"({"changes":[{"collection":"Orders","photos":false}]})"),
              std::vector<std::string>{"Nothing changes: those collections are already set up that way."});
    EXPECT_EQ(failing(m_controller->setupFlow().setFileReadingTool(), R"({"changes":[{"collection":"Invoices","photos":false}]})"),
              std::vector<std::string>{"Collection `Invoices` does not exist. Existing collections: Orders, Leads. To make a "
                                       "new collection, call organise with `wants` \"new\" and its name in `request`."});
    // 2 lies as far from 1 as from 3, and the lower one is offered. The call is refused rather
    // than rounded, so the user doesn't get another pace than the one asked for without being
    // told.
    EXPECT_EQ(failing(m_controller->setupFlow().setKeepUpToDateTool(), R"({"changes":[{"collection":"Orders"}],"every_hours":2})"),
              std::vector<std::string>{"Every 2 hours is not a choice: new messages are checked every 1, 3, 6, 12, 24 hours. "
                                       "Nothing was changed. Send `every_hours` 1, the nearest, and say in `say` that it "
                                       "is the closest there is."});
    EXPECT_EQ(pending(), nullptr);
}

TEST_F(VarnelSetupFlowTest, KeepUpToDateTakesTheNearestChoicesAndRefusesWhatCannotBeRead)
{
    // 9 lies halfway between 6 and 12, so 6 is offered. In the last case Orders has no watch yet,
    // but "all" is no change: a collection without one is taken as reading every chat.
    const std::pair<const char*, std::string> refused[] = {
        {R"({"changes":[{"collection":"Orders","keep_up_to_date":true}],"every_hours":9})",
         "Every 9 hours is not a choice: new messages are checked every 1, 3, 6, 12, 24 hours. Nothing was changed. Send "
         "`every_hours` 6, the nearest, and say in `say` that it is the closest there is."},
        {R"({"changes":[{"collection":"Orders","chats":"all","chat_names":["Chat g1"]}]})",
         "Orders: `chat_names` only go with `chats` \"these_chats\" (read only them) or \"all_except\" (every chat but "
         "them). A collection reads one kind of chat or a list of chats: to read one-to-one chats and a group as well, "
         "use \"all\", or \"these_chats\" with every chat it should read."},
        {R"({"changes":[{"collection":"Orders","chats":"these_chats","chat_names":["Nobody"]}]})",
         "No chat matches \"Nobody\". Find it with list_chats first."},
        {R"({"changes":[{"collection":"Orders","chats":"all_except"}]})", "\"all_except\" needs `chat_names`."},
        {R"({"changes":[],"every_hours":6})",
         "`changes` is empty: say what to change. To show a step the user wrote to again as it was, use answer_step "
         "\"again\"."},
        {R"({"changes":[{"collection":"Orders","chats":"all"}]})",
         "Nothing changes: those collections are already set up that way."},
    };
    for (const auto& [arguments, text] : refused)
        EXPECT_EQ(failing(m_controller->setupFlow().setKeepUpToDateTool(), arguments), std::vector<std::string>{text})
            << arguments;
    EXPECT_EQ(pending(), nullptr);

    // Unlike every_hours, how_far_back is moved to an offered choice without a refusal: 75 to 50,
    // 300 to 100, -4 up to 0 and 5000 down to 1000.
    const std::pair<int, int> backs[] = {{75, 50}, {300, 100}, {-4, 0}, {5000, 1000}};
    // No card is applied, so the stored agent stays without watches and each round starts from the
    // same state.
    for (const auto& [asked, stored] : backs) {
        const std::string arguments = R"({"changes":[{"collection":"Orders","keep_up_to_date":true,"how_far_back":)"
                                      + std::to_string(asked) + "}],\"every_hours\":24,\"say\":\" Done. \"}";
        call(m_controller->setupFlow().setKeepUpToDateTool(), arguments.c_str());
        const auto step = std::any_cast<VarnelSetupStepPtr>(pending()->step);
        EXPECT_EQ(step->setup->watchOf("orders").catchUp(), stored) << asked;
        EXPECT_EQ(step->setup->agent.cadence(), ExtractionCadence::every24Hours);
    }
}

TEST_F(VarnelSetupFlowTest, NamedChatsAreFoundByTheRoomSearchAndAddedChatsKeepTheOnesRead)
{
    // The blanks around a name are trimmed and the empty name is dropped, so three entries give
    // two chats, in the order they were written.
    call(m_controller->setupFlow().setKeepUpToDateTool(),
         R"({"changes":[{"collection":"Orders","chats":"these_chats","chat_names":[" chat g1 ","","Chat d2"]},
                        {"collection":"Leads","add_chats":["Chat g2"]}]})");
    auto step = std::any_cast<VarnelSetupStepPtr>(pending()->step);
    // These references point into the draft of the first step. They are read before step is set to
    // another one below, which may let that draft go.
    const ExtractionWatch& orders = step->setup->watchOf("orders");
    EXPECT_EQ(orders.rule(), Rule::selected);
    EXPECT_EQ(orders.roomIds(), (QStringList{"g1", "d2"}));
    EXPECT_EQ(step->setup->nameOfRoom("g1"), "Chat g1") << "the chat's own name replaces the one the model wrote";
    const ExtractionWatch& leads = step->setup->watchOf("leads");
    EXPECT_EQ(leads.rule(), Rule::selected) << "an unwatched collection reads only the added chat";
    EXPECT_EQ(leads.roomIds(), (QStringList{"g2"}));

    // A watched collection keeps what it reads and reads one more.
    m_services.agent = agentOf({watchOf("orders", Rule::selected, true, 100, {"d1"})});
    call(m_controller->setupFlow().setKeepUpToDateTool(), R"({"changes":[{"collection":"Orders","add_chats":["Chat g2"]}]})");
    step = std::any_cast<VarnelSetupStepPtr>(pending()->step);
    EXPECT_EQ(step->setup->watchOf("orders").roomIds(), (QStringList{"d1", "g2"}));
}

TEST_F(VarnelSetupFlowTest, FileReadingKeepsTheFlagsItIsNotGiven)
{
    // Starting with all three flags on shows that the two left out of the call keep their values,
    // rather than falling back to off.
    m_services.collections[0] = collectionOf("orders", "Orders", collection::MediaPolicy{true, true, true});
    call(m_controller->setupFlow().setFileReadingTool(), R"({"changes":[{"collection":"Orders","photos":false}]})");
    await(pending()->onReply(VarnelPicked{0}));
    EXPECT_EQ(m_services.collections[0].media(), (collection::MediaPolicy{false, true, true}));
}

TEST_F(VarnelSetupFlowTest, AnEmptyChangeWithEveryHoursOnAParkedStepChangesOnlyTheCadence)
{
    call(m_controller->setupFlow().setKeepUpToDateTool(), R"({"changes":[{"collection":"orders","keep_up_to_date":true}]})");
    const auto first = std::any_cast<VarnelSetupStepPtr>(pending()->step);
    // While a card is pending, a message counts as words to that card: the step is parked and its
    // question moves to heardQuestions until something settles it.
    await(m_controller->sendMessage(QStringLiteral("and check every six hours")));
    ASSERT_EQ(m_controller->conversationState().heardQuestions.size(), 1u);
    // An empty list of changes is refused when no step waits. Here it is accepted, because the
    // cadence can go into the parked step.
    call(m_controller->setupFlow().setKeepUpToDateTool(), R"({"changes":[],"every_hours":6})");
    const auto shown = std::any_cast<VarnelSetupStepPtr>(pending()->step);
    // The new step works on the very same draft, not on a copy, which is how the earlier choice to
    // keep Orders updated is still in it.
    EXPECT_EQ(shown->setup, first->setup);
    EXPECT_EQ(shown->setup->agent.cadence(), ExtractionCadence::every6Hours);
    EXPECT_TRUE(shown->setup->keeps("orders")) << "the rest of the step stays as it was";
}

TEST_F(VarnelSetupFlowTest, ApplyingWhileOfflineSavesNothingAndSaysSo)
{
    call(m_controller->setupFlow().setKeepUpToDateTool(), R"({"changes":[{"collection":"orders","keep_up_to_date":true}]})");
    // Set only after the card is shown, so the tool call works normally and just the save behind
    // the apply button fails.
    m_services.offline = true;
    const VarnelAfterWords after = await(pending()->onReply(VarnelPicked{0}));
    EXPECT_EQ(std::get<VarnelDone>(after).text,
              "Saving failed: the app could not reach the server. Nothing changed. Tell the user.");
    EXPECT_FALSE(m_services.agent->reads("orders"));
}

TEST_F(VarnelSetupFlowTest, WordsToAStepAreSettledWithAnswerStepAndTheNewestPairOnly)
{
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup({m_services.collections[0]}, true, {"orders"}));
    VarnelSetupStepPtr step = m_controller->setupFlow().firstStep(setup);
    // The question is answered directly and never goes through ask, so the controller doesn't know
    // of it. That is why answer_step finds no waiting step at the end, although this one is
    // parked.
    VarnelQuestionPtr card = m_controller->setupFlow().stepQuestion(step, nullptr, {});
    const VarnelAfterWords heard = await(card->onWords(QStringLiteral("only the group chats")));
    ASSERT_TRUE(std::holds_alternative<VarnelHeard>(heard));
    EXPECT_TRUE(step->parked);
    EXPECT_EQ(std::get<VarnelHeard>(heard).state,
              "Nothing is saved or started yet.\nThe setup as it stands:\n- Orders: reads every chat, the last 100 messages "
              "of each the first time; looks inside no files; not kept updated.");

    EXPECT_EQ(failing(m_controller->setupFlow().answerStepTool(), R"({"move":"again"})"),
              std::vector<std::string>{"No step is waiting on what the user wrote. Answer them in your reply instead."});
}

TEST_F(VarnelSetupFlowTest, NotNowSavesTheChoicesAndOffersTheCollectionsLater)
{
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup({m_services.collections[0]}, true, {"orders"}));
    // Changes the draft after it was made, so the saved watch can be told from one with default
    // choices.
    setup->setRule("orders", Rule::groups);
    VarnelSetupStepPtr step = m_controller->setupFlow().firstStep(setup);
    VarnelQuestionPtr card = m_controller->setupFlow().stepQuestion(step, nullptr, QStringLiteral("Created Orders."));
    // Skipping still saves the choice of chats. The watch is stored but inactive, so watchFor
    // finds it while reads answers false and the agent stays off.
    const VarnelAfterWords after = await(card->onReply(VarnelSkipped{}));
    EXPECT_EQ(std::get<VarnelDone>(after).text,
              "Created Orders.\n\nThe user chose not to start now. Nothing was read, and nothing runs on its own. Orders "
              "keep these chats and files for later.");
    ASSERT_TRUE(m_services.agent->watchFor("orders"));
    EXPECT_EQ(m_services.agent->watchFor("orders")->rule(), Rule::groups);
    EXPECT_FALSE(m_services.agent->reads("orders"));
    EXPECT_FALSE(m_services.agent->enabled());
    EXPECT_EQ(m_services.offered, QStringList{"orders"});
    const auto events = m_harness.analytics->named("records_offer_answered");
    ASSERT_EQ(events.size(), 1u);
    // The analytics name a step by its parts joined with "+", here chats and keeping.
    EXPECT_EQ(events[0]["step"], "chats+keeping");
    EXPECT_EQ(events[0]["decision"], "not_now");
}

TEST_F(VarnelSetupFlowTest, NotNowWhileOfflineSaysTheChoicesWereNotSaved)
{
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup({m_services.collections[0]}, true, {"orders"}));
    // The draft must exist before the connection goes, so that only the saving of the choices
    // fails.
    m_services.offline = true;
    const VarnelAfterWords after =
        await(m_controller->setupFlow().stepQuestion(m_controller->setupFlow().firstStep(setup), nullptr, {})->onReply(VarnelSkipped{}));
    const std::string text = std::get<VarnelDone>(after).text;
    // "for later" belongs to the text of a successful save; promising it here would tell the user
    // that choices were kept which were lost.
    EXPECT_EQ(text.find("for later"), std::string::npos);
    EXPECT_EQ(text, "The user chose not to start now. Nothing was read, and nothing runs on its own. The choices of chats "
                    "and files for Orders could not be saved: the app could not reach the server. Tell the user.");
}

TEST_F(VarnelSetupFlowTest, StartWhileOfflineShowsTheStepAgainWithTheOfflineText)
{
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup({m_services.collections[0]}, true, {"orders"}));
    VarnelSetupStepPtr step = m_controller->setupFlow().firstStep(setup);
    // Start finds the app offline and stops before it saves or reads anything, so both counts
    // below stay as they were.
    m_services.offline = true;
    const VarnelAfterWords after = await(m_controller->setupFlow().stepQuestion(step, nullptr, {})->onReply(VarnelPicked{0}));
    ASSERT_TRUE(std::holds_alternative<VarnelFollowUp>(after));
    const auto again = std::any_cast<VarnelSetupStepPtr>(std::get<VarnelFollowUp>(after).question->step);
    // The step comes back as a new version that links to the old one and carries the failure as
    // its reply. The old one is closed, so just the new card takes an answer.
    EXPECT_EQ(again->earlier, step);
    EXPECT_EQ(again->reply, tableText("varnel.setup.offline"));
    EXPECT_FALSE(step->open);
    EXPECT_TRUE(m_services.reads.empty());
    EXPECT_EQ(m_services.saves, 0);
}

TEST_F(VarnelSetupFlowTest, StartSavesReadingAndChatsThenKeepingOfTheFreshCollections)
{
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup({m_services.collections[0]}, true, {"orders"}));
    setup->setKeep("orders", true);
    const VarnelAfterWords after =
        await(m_controller->setupFlow().stepQuestion(m_controller->setupFlow().firstStep(setup), nullptr, {})->onReply(VarnelPicked{0}));
    // The text follows the order of the work: first what the read covers, then that it runs, and
    // last the keeping up to date with how often it checks.
    EXPECT_EQ(std::get<VarnelDone>(after).text,
              "- Orders: reads every chat, the last 100 messages of each the first time; looks inside no files.\n"
              "Organising is running in the background, and the user sees how far it has got.\n"
              "- Orders: kept updated from new messages, records wait to be checked.\n"
              "New messages are checked every 12 hours while the app is open.");
    ASSERT_EQ(m_services.reads.size(), 1u);
    EXPECT_TRUE(m_services.agent->reads("orders"));
    EXPECT_EQ(m_services.agent->watchFor("orders")->catchUp(), 100);
}

TEST_F(VarnelSetupFlowTest, AFillsSetupKeepsTheReadingPositionOfARunningWatch)
{
    // A watch in the middle of its work: g1 was read up to 48 hours ago, the watch as a whole
    // began 72 hours ago, and a catch-up of 0 means new messages only.
    ExtractionWatch::Make running;
    running.collection = "orders";
    running.rule = Rule::groups;
    running.active = true;
    running.catchUp = 0;
    running.roomStarts = {{"g1", kNow - std::chrono::hours(48)}};
    running.startFrom = kNow - std::chrono::hours(72);
    running.addedAt = running.startFrom;
    m_services.agent = agentOf({ExtractionWatch(running)});
    VarnelSetupPtr setup = await(m_controller->setupFlow().fillSetup({m_services.collections[0]}, {}, {}, {}, {}));
    EXPECT_TRUE(setup->keeps("orders"));
    // The draft shows 100 for the coming read, while the stored watch has 0. The two must not be
    // mixed up when the draft is saved.
    EXPECT_EQ(setup->watchOf("orders").catchUp(), 100); // the first read reaches back
    setup->setRule("orders", Rule::all);
    // Only the rule is taken from the draft. Catch-up, room starts and start time stay those of
    // the running watch; otherwise a change of chats would move the place from which it reads on.
    ASSERT_TRUE(await(m_controller->setupFlow().saveSetup(setup, {Part::reading, Part::chats})));
    const ExtractionWatch* saved = m_services.agent->watchFor("orders");
    EXPECT_TRUE(saved->active());
    EXPECT_EQ(saved->rule(), Rule::all);
    EXPECT_EQ(saved->catchUp(), 0);
    EXPECT_EQ(saved->roomStarts(), running.roomStarts);
    EXPECT_EQ(saved->startFrom(), running.startFrom);
}

TEST_F(VarnelSetupFlowTest, AWordedChangeCardShowsAgainWithEveryPartThatDiffers)
{
    call(m_controller->setupFlow().setKeepUpToDateTool(), R"({"changes":[{"collection":"orders","keep_up_to_date":true}]})");
    VarnelQuestionPtr card = pending();
    const auto first = std::any_cast<VarnelSetupStepPtr>(card->step);
    // The user writes to the card; the controller files what the model is told.
    await(m_controller->sendMessage(QStringLiteral("and look at voice notes too")));
    ASSERT_EQ(m_controller->conversationState().heardQuestions.size(), 1u);
    EXPECT_TRUE(first->parked);

    // Another tool than the one that made the card, yet it continues the same draft instead of
    // starting a second one.
    call(m_controller->setupFlow().setFileReadingTool(), R"({"changes":[{"collection":"orders","voice_notes":true}]})");
    EXPECT_TRUE(m_controller->conversationState().heardQuestions.empty());
    const auto second = std::any_cast<VarnelSetupStepPtr>(pending()->step);
    EXPECT_EQ(second->earlier, first);
    // The voice notes bring reading, and the earlier call brought keeping. Chats is listed too,
    // although neither call named it: Orders had no watch before this draft gave it one.
    EXPECT_EQ(second->parts, (std::vector<Part>{Part::reading, Part::chats, Part::keeping}));
    EXPECT_EQ(m_services.saves, 0);
}

TEST_F(VarnelSetupFlowTest, AParkedStepThatAlreadyShowsTheChangeRefusesIt)
{
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup({m_services.collections[0]}, true, {"orders"}));
    setup->setRule("orders", Rule::groups);
    VarnelSetupStepPtr step = m_controller->setupFlow().firstStep(setup);
    const std::string callId = "call_setup";
    // The question goes through ask this time, so the controller keeps track of it and the words
    // sent next can be settled by a tool.
    m_controller->ask(callId, m_controller->setupFlow().stepQuestion(step, nullptr, {}), m_controller->conversation());
    await(m_controller->sendMessage(QStringLiteral("only the group chats")));
    ASSERT_EQ(m_controller->conversationState().heardQuestions.size(), 1u);

    // The request is compared with the parked draft, not with what is saved. The stored agent has
    // no watch at all, but the draft already reads groups, so nothing would change on the card.
    EXPECT_EQ(failing(m_controller->setupFlow().setKeepUpToDateTool(), R"({"changes":[{"collection":"orders","chats":"groups"}]})"),
              std::vector<std::string>{"Nothing changes: the step already shows that. When they agreed with it, settle it "
                                       "with answer_step \"continue\"; when they asked about it, \"again\" with your "
                                       "answer."});
    // A refusal doesn't use up the user's words: the step still waits, so the next call can settle
    // it.
    EXPECT_EQ(m_controller->conversationState().heardQuestions.size(), 1u);

    // answer_step "again" shows a new version with what the model says in its reply.
    EXPECT_EQ(call(m_controller->setupFlow().answerStepTool(), R"({"move":"again","say":"It reads group chats already."})"),
              kVarnelWaitingText);
    const auto again = std::any_cast<VarnelSetupStepPtr>(pending()->step);
    EXPECT_EQ(again->earlier, step);
    EXPECT_EQ(again->reply, QStringLiteral("It reads group chats already."));
    EXPECT_TRUE(m_controller->conversationState().heardQuestions.empty());
}

//! A design conversation as the set-up reads it: its created collections and proposals.
class FakeDesign final : public VarnelSetupDesign
{
public:
    std::vector<collection::Collection> createdCollections() const override { return created; }
    std::map<VarnelSetupPart, QString> intros() const override { return {}; }
    std::map<QString, VarnelSetupPreset> presets() const override { return proposals; }
    QStringList allowedRooms() const override { return allowed; }
    VarnelSetupPtr setup() const override { return current; }
    // The flow stores its result here, and a second plan finds the earlier draft through setup().
    // Without it the user's choices on the first step could not be taken over.
    void setSetup(VarnelSetupPtr setup) override { current = std::move(setup); }
    const VarnelSetupResearch* research() const override { return nullptr; }
    // Records the text that would be handed to the plan and answers a fixed ending, so a test can
    // check both the message and that the move was made.
    Future<VarnelNext> backToPlan(QString text, VarnelQuestionPtr, VarnelMoveOperation) override
    {
        backTexts << text;
        return Future<VarnelNext>::ready(VarnelDone{"Back to the plan.", {}});
    }

    std::vector<collection::Collection> created;
    std::map<QString, VarnelSetupPreset> proposals;
    QStringList allowed;
    VarnelSetupPtr current;
    QStringList backTexts;
};

TEST_F(VarnelSetupFlowTest, ASecondPlanKeepsThePreviousChoicesAndThePlanCardsEditsWin)
{
    auto design = std::make_shared<FakeDesign>();
    // The design is shared and filled in two stages: it has one collection for the first plan and
    // gets the second one later, as a real conversation would.
    design->created = {m_services.collections[0]};
    VarnelSetupPreset groups;
    groups.rule = Rule::groups;
    groups.catchUp = 500;
    design->proposals["orders"] = groups;
    const VarnelSetupPtr first = await(m_controller->setupFlow().designSetup(design, nullptr));
    EXPECT_EQ(first->watchOf("orders").rule(), Rule::groups);
    VarnelSetupStepPtr step = m_controller->setupFlow().firstStep(first);
    // The plan proposed 500, so 1000 can only come from the user. If the second draft showed 500,
    // the proposal would have overwritten that choice.
    first->setCatchUp("orders", 1000); // the user's choice on the first step

    design->created.push_back(m_services.collections[1]);
    // A draft of its own for Leads, standing for the edits made on the plan card. It is passed to
    // designSetup, and its rule wins for that collection.
    VarnelSetupPtr card = await(m_controller->setupFlow().newSetup({m_services.collections[1]}, true));
    card->setRule("leads", Rule::individuals);
    const VarnelSetupPtr second = await(m_controller->setupFlow().designSetup(design, card));
    EXPECT_EQ(design->setup(), second);
    ASSERT_EQ(second->collections.size(), 2u);
    EXPECT_EQ(second->watchOf("orders").catchUp(), 1000);
    EXPECT_EQ(second->watchOf("leads").rule(), Rule::individuals);
    // The second draft takes over the step chain of the first, so its next step links back to the
    // one the user already saw.
    EXPECT_EQ(second->step(), step);
    EXPECT_EQ(m_controller->setupFlow().firstStep(second)->earlier, step);
}

TEST_F(VarnelSetupFlowTest, InAFillsSetupACollectionWithoutAPresetReadsEveryChatAHundredBack)
{
    // Neither presets nor a limit are given, so the defaults apply: every chat, 100 messages back.
    const VarnelSetupPtr setup = await(m_controller->setupFlow().fillSetup({m_services.collections[0]}, {"orders"}, {}, {}, {}));
    EXPECT_EQ(setup->watchOf("orders").rule(), Rule::all);
    EXPECT_EQ(setup->watchOf("orders").catchUp(), 100);
    // The last argument limits the chats. Reading everything would go past it, so the rule becomes
    // Rule::selected with the given ids in the given order, and their names are looked up.
    const VarnelSetupPtr limited =
        await(m_controller->setupFlow().fillSetup({m_services.collections[0]}, {"orders"}, {}, {}, {"g2", "d1"}));
    EXPECT_EQ(limited->watchOf("orders").rule(), Rule::selected);
    EXPECT_EQ(limited->watchOf("orders").roomIds(), (QStringList{"g2", "d1"}));
    EXPECT_EQ(limited->nameOfRoom("g2"), "Chat g2");
}

TEST_F(VarnelSetupFlowTest, AnswerStepSettlesOnlyTheNewestWaitingPair)
{
    VarnelSetupPtr orders = await(m_controller->setupFlow().newSetup({m_services.collections[0]}, true));
    VarnelSetupStepPtr older = m_controller->setupFlow().firstStep(orders);
    // Each ask followed by a message parks one pair, so after two rounds two steps wait at once,
    // the older about Orders and the newer about Leads.
    m_controller->ask("call_a", m_controller->setupFlow().stepQuestion(older, nullptr, {}), m_controller->conversation());
    await(m_controller->sendMessage(QStringLiteral("what does this read?")));
    VarnelSetupPtr leads = await(m_controller->setupFlow().newSetup({m_services.collections[1]}, true));
    VarnelSetupStepPtr newer = m_controller->setupFlow().firstStep(leads);
    m_controller->ask("call_b", m_controller->setupFlow().stepQuestion(newer, nullptr, {}), m_controller->conversation());
    await(m_controller->sendMessage(QStringLiteral("not now")));
    ASSERT_EQ(m_controller->conversationState().heardQuestions.size(), 2u);

    // "close" ends the step like the choice not to start now: the answer tells that Leads keeps
    // its chats and files for later. The older pair stays as it was.
    const std::string answer = call(m_controller->setupFlow().answerStepTool(), R"({"move":"close"})");
    EXPECT_NE(answer.find("Leads keep these chats and files for later."), std::string::npos) << answer;
    ASSERT_EQ(m_controller->conversationState().heardQuestions.size(), 1u);
    EXPECT_EQ(std::any_cast<VarnelSetupStepPtr>(m_controller->conversationState().heardQuestions[0].heard.step), older);
    EXPECT_TRUE(newer->isSettled());
    EXPECT_FALSE(older->isSettled());
}

TEST_F(VarnelSetupFlowTest, DiscardingAChangeSavesNothingAndSavingKeepingWritesEveryWatch)
{
    call(m_controller->setupFlow().setKeepUpToDateTool(), R"({"changes":[{"collection":"orders","keep_up_to_date":true}]})");
    const VarnelAfterWords after = await(pending()->onReply(VarnelSkipped{}));
    EXPECT_EQ(std::get<VarnelDone>(after).text, "The user discarded the change. Nothing changed.");
    EXPECT_EQ(m_services.saves, 0);

    VarnelSetupPtr both = await(m_controller->setupFlow().newSetup(m_services.collections));
    both->setRule("leads", Rule::groups);
    // Only keeping is asked for, yet both watches are written, and that of Leads with its new
    // rule: a watch is saved whole. As none of them is active, the agent stays off.
    ASSERT_TRUE(await(m_controller->setupFlow().saveSetup(both, {Part::keeping})));
    ASSERT_EQ(m_services.agent->collections().size(), 2u);
    EXPECT_EQ(m_services.agent->watchFor("leads")->rule(), Rule::groups);
    EXPECT_FALSE(m_services.agent->enabled());
}

TEST_F(VarnelSetupFlowTest, StartingWhenACollectionWasDeletedReadsTheOthers)
{
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup(m_services.collections, true));
    // Removes Leads after the draft was made, as if it had been deleted elsewhere while the card
    // was open.
    m_services.collections.pop_back();
    const VarnelAfterWords after =
        await(m_controller->setupFlow().stepQuestion(m_controller->setupFlow().firstStep(setup), nullptr, {})->onReply(VarnelPicked{0}));
    const std::string text = std::get<VarnelDone>(after).text;
    // rfind with position 0 looks only at the start of the text, so this checks that the note
    // about the deletion comes first.
    EXPECT_EQ(text.rfind("Leads was deleted before organising started, so it was left out.\n\n", 0), 0u) << text;
    ASSERT_EQ(m_services.reads.size(), 1u);
    EXPECT_EQ(m_services.reads[0].collections.size(), 1u);

    // Now both are gone. The same draft still knows their names, so the answer can tell which ones
    // were deleted, and the step closes although nothing was read.
    m_services.collections.clear();
    VarnelSetupStepPtr step = m_controller->setupFlow().firstStep(setup);
    const VarnelAfterWords none = await(m_controller->setupFlow().stepQuestion(step, nullptr, {})->onReply(VarnelPicked{0}));
    EXPECT_EQ(std::get<VarnelDone>(none).text,
              "Orders, Leads were deleted before organising started, so nothing was read. Tell the user.");
    EXPECT_FALSE(step->open);
}

TEST_F(VarnelSetupFlowTest, WordsToAStepCanGoBackToThePlan)
{
    auto design = std::make_shared<FakeDesign>();
    design->created = {m_services.collections[0]};
    VarnelSetupPtr setup = await(m_controller->setupFlow().designSetup(design, nullptr));
    // Passing the design along is what gives the card its way back: the heard words then offer one
    // earlier place, named "plan".
    VarnelQuestionPtr card = m_controller->setupFlow().stepQuestion(m_controller->setupFlow().firstStep(setup), design, {});
    const VarnelHeard heard = std::get<VarnelHeard>(await(card->onWords(QStringLiteral("it is really about leads"))));
    ASSERT_EQ(heard.earlier.size(), 1u);
    EXPECT_EQ(heard.earlier[0].first, "plan");
    // The entry holds a function, so nothing has moved until it is called here.
    const VarnelNext back = await(heard.earlier[0].second.first());
    EXPECT_EQ(std::get<VarnelDone>(back).text, "Back to the plan.");
    // The plan gets the parts of the step spelled out and the user's words in quotes, so that it
    // can go on without having seen the step.
    EXPECT_EQ(design->backTexts,
              QStringList{"The user is setting up the collections you planned, which now exist. At the step on which "
                          "chats each collection reads, and how far back; which collections are kept updated from new "
                          "messages, how their new records go in, and how often, they wrote: \"it is really about "
                          "leads\". It goes back to the plan."});
}

//! The research of a design, as check_setup reads it.
class FakeResearch final : public VarnelSetupResearch
{
public:
    // A handle that begins with "c" is known: c1 becomes the room !c1. Others land in the second
    // list, also with the "!" in front, which is why the refusals below speak of !x4 and !y1.
    std::pair<QStringList, QStringList> roomsOf(const QStringList& handles) const override
    {
        QStringList ids;
        QStringList unknown;
        for (const QString& handle : handles)
            (handle.startsWith(QLatin1Char('c')) ? ids : unknown) << QStringLiteral("!") + handle;
        return {ids, unknown};
    }
    // Writes its arguments into one line, so a single comparison checks them all but the unnamed
    // one. Name and chats are put in by one call of arg, so a percent sign in the name would not
    // be taken for a place to fill.
    Future<QString> setupReport(QString chats, int catchUp, QStringList rooms, QStringList look, QString name, QStringList,
                                QStringList seenIn) const override
    {
        return Future<QString>::ready(QStringLiteral("%1 %2 %3 %4 %5 %6")
                                          .arg(name, chats)
                                          .arg(catchUp)
                                          .arg(rooms.join(QLatin1Char(',')))
                                          .arg(look.size())
                                          .arg(seenIn.join(QLatin1Char(','))));
    }
};

class ResearchedDesign final : public VarnelSetupDesign
{
public:
    std::vector<collection::Collection> createdCollections() const override { return {}; }
    std::map<VarnelSetupPart, QString> intros() const override { return {}; }
    std::map<QString, VarnelSetupPreset> presets() const override { return {}; }
    QStringList allowedRooms() const override { return {}; }
    VarnelSetupPtr setup() const override { return nullptr; }
    void setSetup(VarnelSetupPtr) override {}
    // The pointer leads into this object, so it holds only as long as the design does.
    const VarnelSetupResearch* research() const override { return &m_research; }
    Future<VarnelNext> backToPlan(QString, VarnelQuestionPtr, VarnelMoveOperation) override
    {
        return Future<VarnelNext>::ready(VarnelDone{});
    }

private:
    FakeResearch m_research;
};

TEST(VarnelCheckSetupTest, ReportsThroughTheResearchAndRefusesUnknownHandles)
{
    // The tool is made without a controller and run without a conversation; the shared design is
    // all it gets to work with.
    const DorvikLlmTool tool = VarnelSetupFlow::checkSetupTool(std::make_shared<ResearchedDesign>());
    auto run = [&tool](const char* arguments) {
        return await(tool.handler()("call_check", Json::parse(arguments), {}, nullptr)).text;
    };
    // A blank name becomes "This collection", 300 is moved to 100, and the 1 is the number of
    // kinds of files to look inside.
    EXPECT_EQ(run(R"({"collection":"  ","chats":"picked","picked_chats":["c1","c2"],"seen_in":["c2"],"how_far_back":300,
                      "look_inside":["photos"]})"),
              "This collection picked 100 !c1,!c2 1 !c2");
    try {
        // "z" is no known handle either, but picked_chats plays no part when the choice is
        // "all_except", so it isn't reported. The two lists that do count are both reported in one
        // refusal.
        run(R"({"collection":"Orders","chats":"all_except","excluded_chats":["x4"],"picked_chats":["z"],"seen_in":["y1"]})");
        ADD_FAILURE() << "unknown handles pass";
    } catch (const ToolValidationException& failed) {
        EXPECT_EQ(failed.errors(), (std::vector<std::string>{
                                       "`excluded_chats` holds !x4, which are not chat handles you were given.",
                                       "`seen_in` holds !y1, which are not chat handles you were given."}));
    }
}

TEST_F(VarnelSetupFlowTest, LeavingTheConversationWhileTheChoicesSaveStartsNoRead)
{
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup({m_services.collections[0]}, true, {"orders"}));
    // From here on a save stays open until the test completes it, which makes room for leaving the
    // conversation in between.
    m_services.held.emplace();
    // Kept without waiting: an await here could not finish, as the save it depends on is still
    // held.
    Future<VarnelAfterWords> answering =
        m_controller->setupFlow().stepQuestion(m_controller->setupFlow().firstStep(setup), nullptr, {})->onReply(VarnelPicked{0});
    m_controller->newConversation();
    // The fake stored the agent when the save began, so the choices are kept. What must not follow
    // is the read, as nobody is left in that conversation to see it.
    m_services.held->complete(*m_services.agent);
    const VarnelAfterWords after = await(answering);
    EXPECT_EQ(std::get<VarnelDone>(after).text, "The user left this conversation before organising started.");
    EXPECT_TRUE(m_services.reads.empty());
    // The collection is offered again later instead, so leaving early doesn't lose it.
    EXPECT_EQ(m_services.offered, QStringList{"orders"});
}


// --- the first reads through the fill queue ---

TEST(VarnelFirstReadsTest, OneReadOfTheOwnChatsThenOnePerCollectionSplitOutOfAnother)
{
    const collection::Collection orders = collectionOf("orders", "Orders", kNoFiles);
    const collection::Collection leads = collectionOf("leads", "Leads", kNoFiles);
    const collection::Collection payments = collectionOf("payments", "Payments", kNoFiles);
    // Payments stands between the other two, so the own read has to gather Orders and Leads from
    // both sides of it.
    VarnelSetupPtr setup = setupOf({orders, payments, leads}, agentOf({watchOf("orders"), watchOf("payments"), watchOf("leads")}));
    // Marks Payments as split out of Orders, which takes it out of the common read and gives it a
    // read of its own.
    setup->origins.insert_or_assign(QStringLiteral("payments"), orders);
    const collection::MediaPolicy voice{false, true, false};
    setup->media["orders"] = voice;
    // The workspace renamed Leads and Orders since the setup was made.
    collection::Collection::Changes renamed;
    renamed.name = QStringLiteral("Prospects");
    collection::Collection::Changes ordersRenamed;
    ordersRenamed.name = QStringLiteral("Sales");
    const std::vector<collection::Collection> workspace{orders.copyWith(ordersRenamed), payments, leads.copyWith(renamed)};

    const std::vector<VarnelFirstRead> reads = varnelFirstReads(*setup, workspace, QStringLiteral("conv-1"));
    ASSERT_EQ(reads.size(), 2u);
    const extraction::ExtractionFillRequest& own = reads[0].request;
    ASSERT_EQ(own.collections.size(), 2u);
    // Names come from the workspace as it is now, while the choice of files comes from the draft.
    // Using the draft's collection as a whole would bring back the old name.
    EXPECT_EQ(own.collections[0].name(), QStringLiteral("Sales"));
    EXPECT_EQ(own.collections[0].media(), voice) << "the setup's media choice rides on the current version";
    EXPECT_EQ(own.collections[1].name(), QStringLiteral("Prospects"));
    EXPECT_EQ(own.kind, extraction::ExtractionFillKind::fill);
    EXPECT_FALSE(own.again);
    EXPECT_EQ(own.conversationId, QStringLiteral("conv-1"));
    // The request carries the agent with all three watches, although this read covers only two of
    // the collections.
    EXPECT_EQ(own.agent.collections().size(), 3u);
    EXPECT_FALSE(own.collection.has_value());
    EXPECT_FALSE(reads[0].source.has_value());

    const extraction::ExtractionFillRequest& split = reads[1].request;
    ASSERT_EQ(split.collections.size(), 1u);
    EXPECT_EQ(split.collections[0].uid(), QStringLiteral("payments"));
    ASSERT_TRUE(split.collection.has_value());
    EXPECT_EQ(split.collection->name(), QStringLiteral("Sales")) << "the source's current version seeds the read";
    ASSERT_TRUE(reads[1].source.has_value());
    // The source keeps the name from the draft, Orders, while the request above carries the
    // current version, Sales.
    EXPECT_EQ(reads[1].source->name(), QStringLiteral("Orders"));

    // Every collection split out of another: no read of their own chats.
    VarnelSetupPtr onlySplit = setupOf({payments}, agentOf({watchOf("payments")}));
    onlySplit->origins.insert_or_assign(QStringLiteral("payments"), orders);
    EXPECT_EQ(varnelFirstReads(*onlySplit, workspace, {}).size(), 1u);
}

TEST(VarnelFirstReadsTest, TheNotesSayWhatRunsWhatWaitsAndWhatFoundNothing)
{
    using Answer = FakeSetupServices::Answer;
    const collection::Collection orders = collectionOf("orders", "Orders");
    const collection::Collection leads = collectionOf("leads", "Leads");
    const collection::Collection payments = collectionOf("payments", "Payments");
    struct Read
    {
        collection::Collection collection;
        std::optional<collection::Collection> source;
        Answer answer;
    };
    struct Case
    {
        const char* name;
        std::vector<Read> reads;
        const char* notes;
        bool nothing;
    };
    // The last field is true only when none of the reads found anything: a running read beside an
    // empty one gives false. A split collection that came up empty names its source, because the
    // reason is a different one: no record of it came from messages on this device.
    const std::vector<Case> cases{
        {"one runs", {{leads, {}, Answer::runs}}, "Organising is running in the background, and the user sees how far it has got.", false},
        {"one waits",
         {{leads, {}, Answer::waits}},
         "Another read is already running on this device. This one waits behind it and starts by itself when that one is "
         "done, and the user sees it waiting.",
         false},
        {"two wait",
         {{leads, {}, Answer::waits}, {payments, orders, Answer::waits}},
         "Another read is already running on this device. These wait behind it and start by themselves when that one is "
         "done, and the user sees them waiting.",
         false},
        {"one runs, one waits",
         {{leads, {}, Answer::runs}, {payments, orders, Answer::waits}},
         "Organising is running in the background, and the user sees how far it has got. Reading for Payments starts by "
         "itself when it is done, and the user sees it waiting.",
         false},
        {"one found nothing", {{leads, {}, Answer::nothing}}, "There was nothing new to go through in those chats, and the user sees that.", true},
        {"a split one found nothing",
         {{leads, {}, Answer::runs}, {payments, orders, Answer::nothing}},
         "Organising is running in the background, and the user sees how far it has got.\nNo Orders record came from "
         "messages on this device, so there was nothing to go through for Payments.",
         false},
        {"both found nothing",
         {{leads, {}, Answer::nothing}, {payments, orders, Answer::nothing}},
         "There was nothing new to go through in the chats of Leads.\nNo Orders record came from messages on this device, "
         "so there was nothing to go through for Payments.",
         true},
    };
    for (const Case& c : cases) {
        FakeSetupServices queue;
        std::vector<VarnelFirstReadStart> starts;
        for (const Read& read : c.reads) {
            // The answer is appended before startFor is called with starts.size(), which doesn't
            // count this read yet. So the index points at the answer just added.
            queue.answers.push_back(read.answer);
            extraction::ExtractionFillRequest request{.agent = agentOf({})};
            request.collections = {read.collection};
            starts.push_back({{read.collection}, read.source, queue.startFor(request, starts.size())});
        }
        EXPECT_EQ(varnelFirstReadNotes(starts), QString::fromUtf8(c.notes)) << c.name;
        EXPECT_EQ(varnelNothingToFill(starts), c.nothing) << c.name;
    }
}

TEST_F(VarnelSetupFlowTest, StartHandsEachFirstReadToTheFillQueueInOrder)
{
    m_services.collections.push_back(collectionOf("payments", "Payments", kNoFiles));
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup(m_services.collections, true));
    // Three collections give two reads: Orders and Leads together, then Payments on its own.
    setup->origins.insert_or_assign(QStringLiteral("payments"), m_services.collections[0]);
    m_services.answers = {FakeSetupServices::Answer::runs, FakeSetupServices::Answer::waits};
    QStringList progress;
    // The progress line shows only while the reads are being started and is gone at the end, so it
    // has to be caught as it passes.
    QObject::connect(m_controller.get(), &VarnelController::changed, [&] {
        if (const auto& line = m_controller->runState().progressText)
            progress << *line;
    });
    const VarnelAfterWords after =
        await(m_controller->setupFlow().stepQuestion(m_controller->setupFlow().firstStep(setup), nullptr, {})->onReply(VarnelPicked{0}));
    const std::string text = std::get<VarnelDone>(after).text;
    EXPECT_NE(text.find("Organising is running in the background, and the user sees how far it has got. Reading for "
                        "Payments starts by itself when it is done, and the user sees it waiting."),
              std::string::npos)
        << text;
    ASSERT_EQ(m_services.reads.size(), 2u);
    EXPECT_EQ(m_services.reads[0].collections.size(), 2u);
    EXPECT_EQ(m_services.reads[0].conversationId, QString::fromStdString(m_controller->conversation()->id));
    ASSERT_EQ(m_services.reads[1].collections.size(), 1u);
    EXPECT_EQ(m_services.reads[1].collections[0].uid(), QStringLiteral("payments"));
    ASSERT_TRUE(m_services.reads[1].collection);
    // The request names Orders as the collection whose records lead to the messages to read.
    EXPECT_EQ(m_services.reads[1].collection->uid(), QStringLiteral("orders"));
    EXPECT_TRUE(progress.contains(tableText("varnel.fill.starting")));
    EXPECT_FALSE(m_controller->runState().progressText.has_value());
}

TEST_F(VarnelSetupFlowTest, AStartTheQueueCannotMakeShowsTheStepAgainWithTheChoicesKept)
{
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup({m_services.collections[0]}, true, {"orders"}));
    VarnelSetupStepPtr step = m_controller->setupFlow().firstStep(setup);
    // The choices still save here; only the queue fails. When the app is offline altogether the
    // start stops earlier and saves nothing.
    m_services.startFails = true;
    const VarnelAfterWords after = await(m_controller->setupFlow().stepQuestion(step, nullptr, {})->onReply(VarnelPicked{0}));
    ASSERT_TRUE(std::holds_alternative<VarnelFollowUp>(after));
    const auto again = std::any_cast<VarnelSetupStepPtr>(std::get<VarnelFollowUp>(after).question->step);
    EXPECT_EQ(again->reply, tableText("varnel.setup.offline"));
    // The old step is closed as in the offline case, and the line about starting is taken away, so
    // neither looks as if something were still going on.
    EXPECT_FALSE(step->open);
    EXPECT_TRUE(m_services.reads.empty());
    EXPECT_EQ(m_services.saves, 1) << "what the save stored stays stored";
    EXPECT_TRUE(m_services.agent->watchFor("orders"));
    EXPECT_FALSE(m_controller->runState().progressText.has_value());
}

TEST_F(VarnelSetupFlowTest, ALaterReadThatCannotStartLeavesTheStartedOnesRunningAndOffersOnlyItself)
{
    m_services.collections.push_back(collectionOf("payments", "Payments", kNoFiles));
    m_services.collections.push_back(collectionOf("refunds", "Refunds", kNoFiles));
    VarnelSetupPtr setup = await(m_controller->setupFlow().newSetup(m_services.collections, true));
    // Both are split out of Orders, which makes three reads: Orders with Leads, then Payments,
    // then Refunds.
    setup->origins.insert_or_assign(QStringLiteral("payments"), m_services.collections[0]);
    setup->origins.insert_or_assign(QStringLiteral("refunds"), m_services.collections[0]);
    // The first read is accepted and waits, and with failFrom at 1 the second is the one that
    // fails.
    m_services.answers = {FakeSetupServices::Answer::waits};
    m_services.failFrom = 1;
    const VarnelAfterWords after =
        await(m_controller->setupFlow().stepQuestion(m_controller->setupFlow().firstStep(setup), nullptr, {})->onReply(VarnelPicked{0}));
    ASSERT_TRUE(std::holds_alternative<VarnelDone>(after)) << "the started read is not hidden behind the card";
    const std::string text = std::get<VarnelDone>(after).text;
    EXPECT_NE(text.find("Another read is already running on this device. This one waits behind it"), std::string::npos)
        << text;
    // Refunds is named too, although its start was never tried: after the first failure the rest
    // counts as not started.
    EXPECT_NE(text.find("Reading for Payments, Refunds could not start: the app could not reach the server, so nothing "
                        "of them was read. Tell the user, and offer to start them again."),
              std::string::npos)
        << text;
    ASSERT_EQ(m_services.reads.size(), 1u) << "nothing after the failed start is tried";
    ::pellum::test::settle();
    // The read that got through has had its turn by now, as the fake's wait is over at once. The
    // conversation must hold a message about it even though the reads after it failed.
    const auto& messages = m_controller->conversation()->messages;
    const bool waitingNoted = std::any_of(messages.begin(), messages.end(), [](const MessagePtr& m) {
        return textOf(m).find("waited behind another read") != std::string::npos;
    });
    EXPECT_TRUE(waitingNoted) << "the waiting read is still told when its turn comes";
}

} // namespace varnel_setup_test
} // namespace pellum::dorvik::varnel::test
