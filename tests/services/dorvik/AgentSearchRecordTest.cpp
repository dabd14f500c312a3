// The record-search agent's tools, texts and prompt values, and the search_records tool
// around its sub-agent on a scripted provider in process.
#include "tests/services/dorvik/DraftingFixtures.h"
#include "tests/services/dorvik/FakeRecordLookups.h"
#include "tests/services/dorvik/SearchAgentFixtures.h"

#include "core/errors/Errors.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/dorvik/agents/AgentSearchRecord.h"
#include "services/dorvik/agents/AgentSearchRecord_p.h"
#include "services/dorvik/agents/PromptAssets.h"
#include "services/dorvik/inference/ProviderErrors.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace agent_search_record_test {

using ::pellum::test::settle;


// Tests the record search on two levels: the sub-agent's own tools, called directly on an
// AgentSearchRecord, and the search_records tool, which runs that agent against a scripted
// provider. On the first level a test calls agent() and then use() or refusalOf(), and reads the
// filters, changes and verdict from the agent's state. On the second it fills m_collections and
// the provider's steps, then calls search(). Both levels share the fixture's lookups, cache and
// clock time, so record counts and dates are predictable. The tests at the end cover stops,
// failures and parallel calls, where listeners have to be gone and results kept apart by call id.
class AgentSearchRecordTest : public SearchAgentTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the listings are then the collection that the agent
        // and most checks work on.
        SearchAgentTest::SetUp();
        m_listings = everyKindCollection();
    }

    AgentSearchRecord::Services services()
    {
        return AgentSearchRecord::Services{complete(), m_places, m_cache, m_lookups, m_texts.sharedEnvironment()};
    }

    //! An agent over the listings, the address field with \a pins pins among 40 records.
    AgentSearchRecord& agent(int pins = 0)
    {
        // With no pins the address field gets no entry at all, so a field absent from the map is
        // taken as having none.
        std::map<QString, int> counts;
        if (pins > 0)
            counts[fieldNamed(m_listings, "address")->uid()] = pins;
        // Replaces the previous agent, so its filters are gone and references into its state no
        // longer hold. The fixed time, Monday 2 June 2025 at 09:30, makes the prompt's date
        // predictable.
        m_agent = std::make_unique<AgentSearchRecord>(m_listings, services(), QDateTime(QDate(2025, 6, 2), QTime(9, 30)),
                                                      counts, pins > 0 ? 40 : 0);
        return *m_agent;
    }

    //! Runs the sub-agent tool \a name of the agent with \a arguments.
    ToolAnswer use(const std::string& name, const std::string& arguments)
    {
        // Needs agent() to have been called before. The tools are fetched anew for each use, while
        // what they change lives in the agent, so successive uses build on one another.
        for (const DorvikLlmTool& tool : m_agent->tools()) {
            if (tool.name() == name)
                return finish(call(tool, "sub", arguments));
        }
        // Marks the test as failed but lets it run on with an empty answer.
        ADD_FAILURE() << "no tool " << name;
        return {};
    }

    //! The validation errors of the sub-agent tool \a name with \a arguments.
    std::vector<std::string> refusalOf(const std::string& name, const std::string& arguments)
    {
        // Only a validation refusal is caught. Any other exception leaves the helper and fails the
        // test, so an unexpected error cannot pass for a refusal.
        try {
            use(name, arguments);
        } catch (const ToolValidationException& e) {
            return e.errors();
        }
        ADD_FAILURE() << name << " " << arguments << " was not refused";
        return {};
    }

    //! \a count records of the listings, the newest first, each titled "Flat <n>".
    void addListings(int count)
    {
        const collection::SchemaFieldPtr title = fieldNamed(m_listings, "title");
        for (int i = 0; i < count; ++i) {
            const std::string uid = "r-" + std::to_string(i + 1);
            // Appends to the fake's records and numbers from r-1 on every call, so a second call
            // in the same test would repeat uids.
            m_lookups->records.push_back(recordOf("listings", uid, {textValue(title, uid, "Flat " + std::to_string(i + 1))}));
        }
    }

    // A complete set of ports; tests take a copy and swap a single one to see its effect.
    AgentSearchRecord::ToolPorts ports()
    {
        AgentSearchRecord::ToolPorts ports;
        ports.services = services();
        // Reads m_collections when it is asked, so a test may fill the list after the ports were
        // made.
        ports.collections = [this] { return m_collections; };
        // Shared with the tool, which adds the records it has shown; the tests read the same set
        // through m_seen.
        ports.knownRecords = m_seen;
        // Notes the id of the search and answers at once. The returned sentence ends up as the
        // last line of the tool's answer.
        ports.show = [this](RecordSearch search) {
            m_shown.push_back(search.id());
            return Future<std::string>::ready("Shown on their screen: Listings now shows " + std::to_string(search.count())
                                              + " records.");
        };
        ports.now = [] { return QDateTime(QDate(2025, 6, 2), QTime(9, 30)); };
        return ports;
    }

    //! One search_records call of the assistant with \a arguments.
    Future<ToolAnswer> search(const std::string& arguments, const std::string& callId = "call-1")
    {
        // Returns the unfinished Future, so a test can stop the conversation or open a gate while
        // the search is running.
        return call(AgentSearchRecord::asTool(ports()), callId, arguments);
    }

    // Empty only until SetUp() puts the listings here.
    collection::Collection m_listings = collectionOf("none", "None", {});
    std::vector<collection::Collection> m_collections;
    std::shared_ptr<FakeRecordLookups> m_lookups = std::make_shared<FakeRecordLookups>();
    std::shared_ptr<KnownRecords> m_seen = std::make_shared<KnownRecords>();
    std::vector<std::string> m_shown;
    std::unique_ptr<AgentSearchRecord> m_agent;
};

// --- the sub-agent's tools and its status -------------------------------------------

TEST_F(AgentSearchRecordTest, TheSearchableFieldsPutTheRecordTimesFirstAndLeaveOutContactsPeopleFilesAndPinlessPlaces)
{
    // Without pins a location filter could match nothing, so address is left out of the fields
    // until the agent is rebuilt with 7 pins below.
    agent(0);
    std::vector<std::string> keys;
    for (const auto& [key, field] : m_agent->state().fields().entries())
        keys.push_back(key.toStdString());
    // The two record times lead, followed by the collection's own fields in their order. Landlord,
    // viewers, agent and team are absent because they can only be reached through the text query.
    EXPECT_EQ(keys, (std::vector<std::string>{"_created_time", "_updated_time", "title", "rooms", "rent", "furnished",
                                              "kind", "extras", "stage", "available_from"}));
    std::vector<std::string> tools;
    for (const DorvikLlmTool& tool : m_agent->tools())
        tools.push_back(tool.name());
    EXPECT_EQ(tools, (std::vector<std::string>{"set_filter", "remove_filter", "set_text_query", "finish"}));

    agent(7);
    EXPECT_TRUE(m_agent->state().fields().find(QStringLiteral("address")));
    // The place lookup is offered only when some location field has pins; in the list above, for
    // an agent without pins, it does not appear.
    EXPECT_EQ(m_agent->tools().front().name(), "find_precise_location") << "a place can become a location filter";
    EXPECT_TRUE(m_agent->tools().back().stopAfterCall());
    // Extra keys in the arguments of finish must not make it fail, since the sub-agent's report
    // would be lost with it.
    EXPECT_TRUE(m_agent->tools().back().ignoreUnknownArguments());
}

TEST_F(AgentSearchRecordTest, ThePromptNamesTheFieldsTheirKindsAndPinsAndTheFieldsOnlyTextReaches)
{
    agent(7);
    const PromptValues values = m_agent->promptValues();
    EXPECT_EQ(values.at("collectionName"), "Listings");
    EXPECT_EQ(values.at("collectionDescription"), "no description");
    // Fields that cannot be filtered are named by their titles and without keys, so the prompt
    // offers no key that set_filter would refuse.
    EXPECT_EQ(values.at("textOnlyFields"), "\"Landlord\", \"Viewers\", \"Agent\", \"Team\"");
    EXPECT_EQ(values.at("pinlessFields"), "none");
    // Each line gives key, title and kind, and a description after a colon only where the field
    // has one: rent has one, rooms does not. The pin share, 7 of 40, comes from the counts handed
    // to the agent.
    EXPECT_EQ(values.at("fields"),
              "- `_created_time` — \"Created time\" (date and time): when the record was saved\n"
              "- `_updated_time` — \"Updated time\" (date and time): when the record was last edited; its created time "
              "if it never was\n"
              "- `title` — \"Title\" (text): The listing's headline\n"
              "- `rooms` — \"Rooms\" (number)\n"
              "- `rent` — \"Rent\" (price): Monthly rent\n"
              "- `furnished` — \"Furnished\" (boolean)\n"
              "- `kind` — \"Kind\" (select)\n"
              "- `extras` — \"Extras\" (multi select)\n"
              "- `stage` — \"Stage\" (status)\n"
              "- `available_from` — \"Available from\" (date only): The first day it can be let\n"
              "- `address` — \"Address\" (location, 7 of 40 records have a pin)");
    // rfind with position 0 is a prefix test: the date must open the text, and what follows it is
    // left open.
    EXPECT_EQ(values.at("now").rfind("Monday 2 June 2025, 9:30 AM (2025-06-02 09:30)", 0), 0u) << values.at("now");

    // Without pins the address moves from the filterable fields to the pinless ones, so the model
    // can still say why a place cannot be filtered.
    agent(0);
    EXPECT_EQ(m_agent->promptValues().at("pinlessFields"), "\"Address\"");
    const std::string prompt = finish(m_agent->systemPrompt());
    EXPECT_NE(prompt.find("Name: Listings"), std::string::npos);
    // Braces left over would mean that a placeholder of the template got no value.
    EXPECT_EQ(prompt.find("{{"), std::string::npos);
}

TEST_F(AgentSearchRecordTest, SetFilterWithOneKeyThatIsNotSearchableAppliesNeither)
{
    agent(0);
    // The arguments are checked as a whole before any of them is applied: rooms is valid, yet it
    // is not set because landlord is refused. Landlord does exist in the collection, but to the
    // sub-agent it is as unknown as a misspelt key.
    EXPECT_EQ(refusalOf("set_filter", R"({"rooms":{"min":2},"landlord":{"equals":"c1"}})"),
              (std::vector<std::string>{"Unknown field `landlord`."}));
    EXPECT_EQ(refusalOf("set_filter", R"({"rooms":{"min":2},"rent":{}})"),
              (std::vector<std::string>{"`rent`: Invalid argument(s): nothing to filter on. Re-read the field schema "
                                        "and retry."}));
    // A refusal leaves no trace: no filter, no touched mark, which matters later to finish, and no
    // count against the database.
    EXPECT_TRUE(m_agent->state().filters.empty());
    EXPECT_FALSE(m_agent->state().touched);
    EXPECT_EQ(m_lookups->counts, 0);
}

TEST_F(AgentSearchRecordTest, TheSameValueTwiceRecordsNoChangeAndAnotherValueAChangeLine)
{
    agent(0);
    addListings(3);
    // Bounds are held as doubles, so 2 is echoed as 2.0. The 3 comes from the three records added;
    // they carry only a title, so the fake counts them whatever the filter says.
    EXPECT_EQ(use("set_filter", R"({"rooms":{"min":2}})").text,
              "Applied: rooms {\"min\":2.0}. 3 matching records in Listings.");
    use("set_filter", R"({"rooms":{"min":2}})");
    EXPECT_TRUE(m_agent->state().changes.empty());
    // Only rooms had a value before, so it alone gives a change line, from 2.0 to 3.0. Rent is new
    // and shows up among the applied filters instead.
    use("set_filter", R"({"rooms":{"min":3},"rent":{"max":900}})");
    EXPECT_EQ(m_agent->state().changes, (std::vector<std::string>{"rooms {\"min\":2.0} → {\"min\":3.0}"}));
    EXPECT_EQ(m_agent->state().applied(), (std::vector<std::string>{"rooms {\"min\":3.0}", "rent {\"max\":900.0}"}));
    // The repeated filter is counted again as well: three uses, three counts, although rent and
    // rooms shared the last one.
    EXPECT_EQ(m_lookups->counts, 3) << "one count per step";
}

TEST_F(AgentSearchRecordTest, ZeroMatchesAddTheParagraphAndADateFilterTheBoundsNote)
{
    agent(0);
    EXPECT_EQ(use("set_text_query", R"({"query":""})").text,
              "Nothing applied yet — that is every record in Listings. 0 matching records in Listings.");
    const std::string status = use("set_filter", R"({"available_from":{"start":"2025-05-01","end":"2025-05-31"}})").text;
    // Fixes the order of the status: the filters, the note on date bounds, the count and then the
    // advice for zero matches. The note appears because a date filter is set.
    EXPECT_EQ(status.rfind("Applied: available_from {\"start\":\"2025-05-01\",\"end\":\"2025-05-31\"}. Date bounds are "
                           "inclusive, in the timezone under TODAY. 0 matching records in Listings. Zero matches: check "
                           "each filter against the description",
                           0),
              0u)
        << status;
    EXPECT_NE(status.find("A stated date, number, price or location filter stays as it is — then 0 is the answer."),
              std::string::npos);
}

TEST_F(AgentSearchRecordTest, RemovingAFilterMovesItToTheDroppedAndANewValueComesBackFromThere)
{
    agent(0);
    addListings(1);
    use("set_filter", R"({"rooms":{"min":2},"kind":{"equals":"Flat"}})");
    // Title has no filter, and naming it is neither an error nor mentioned in the answer.
    EXPECT_EQ(use("remove_filter", R"({"field_names":["rooms","title"]})").text,
              "Applied: kind {\"equals\":\"Flat\"}. 1 matching records in Listings.");
    EXPECT_FALSE(m_agent->state().dropped.empty());
    // The new value is compared with the dropped one, so the report can say 2.0 became 4.0 rather
    // than show a removal and an unrelated new filter.
    use("set_filter", R"({"rooms":{"min":4}})");
    EXPECT_TRUE(m_agent->state().dropped.empty());
    EXPECT_EQ(m_agent->state().changes, (std::vector<std::string>{"rooms {\"min\":2.0} → {\"min\":4.0}"}));
    // Rooms was set before kind, but a filter that comes back is added at the end.
    EXPECT_EQ(m_agent->state().applied(), (std::vector<std::string>{"kind {\"equals\":\"Flat\"}", "rooms {\"min\":4.0}"}));
}

// One text query with either the refusal it meets or, where it is accepted, the words that follow
// the advice for zero matches.
struct TextQueryCase
{
    std::string query;
    std::optional<std::string> refusal;
    std::string tail;
};

class AgentSearchRecordTextTest : public AgentSearchRecordTest, public ::testing::WithParamInterface<TextQueryCase>
{
};

TEST_P(AgentSearchRecordTextTest, TheTextQueryRefusesDatesAndNothingSearchableAndNotesShortTerms)
{
    agent(0);
    // Builds the arguments through Json so that any character in a query is escaped properly.
    const std::string arguments = Json{{"query", GetParam().query}}.dump();
    if (GetParam().refusal) {
        EXPECT_EQ(refusalOf("set_text_query", arguments), (std::vector<std::string>{*GetParam().refusal}));
        // A refused query is not kept, so a later finish cannot count it as something searched.
        EXPECT_FALSE(m_agent->state().textQuery);
        return;
    }
    const std::string status = use("set_text_query", arguments).text;
    // The query is applied without its outer spaces: "  Anna Berg " is echoed as "Anna Berg".
    const std::string trimmed = QString::fromStdString(GetParam().query).trimmed().toStdString();
    EXPECT_EQ(status, "Applied: text \"" + trimmed + "\". 0 matching records in Listings. Zero matches: check each filter "
                      "against the description — the field, the range order, the currency. The year comes from TODAY "
                      "unless the user gave one; never shift it to find matches. Only names, references, keywords and "
                      "select or status values may move to set_text_query. A place searched as text may be tried as "
                      "another spelling or a shorter word, never dropped. A stated date, number, price or location "
                      "filter stays as it is — then 0 is the answer." + GetParam().tail);
    EXPECT_TRUE(m_agent->state().touched);
}

// A year and month is refused even beside a name, because a date stored in a field would not be
// found as text. Percent signs and an underscore leave no letter or digit to look for. In "B7 x"
// the terms have two characters and one, both under three, so the note is added; "Anna Berg" has
// longer terms and gets none.
INSTANTIATE_TEST_SUITE_P(
    Queries, AgentSearchRecordTextTest,
    ::testing::Values(
        TextQueryCase{"Anna 2024-05", "Dates are not searched as text — set a filter on a date field instead.", ""},
        TextQueryCase{"2024-05-17", "Dates are not searched as text — set a filter on a date field instead.", ""},
        TextQueryCase{"%% _", "`query` contains nothing searchable — use letters or digits.", ""},
        TextQueryCase{"  Anna Berg ", std::nullopt, ""},
        TextQueryCase{"B7 x", std::nullopt,
                      " Every term is under 3 characters, so this is a plain substring match rather than an indexed "
                      "search."}));

// --- the not-searched reasons and the report ------------------------------------------

struct ReasonCase
{
    std::string name;
    // Pairs of tool name and arguments, used in this order on one agent.
    std::vector<std::pair<std::string, std::string>> steps;
    // Left empty where the search counts as done.
    std::optional<std::string> reason;
};

class AgentSearchRecordReasonTest : public AgentSearchRecordTest, public ::testing::WithParamInterface<ReasonCase>
{
};

TEST_P(AgentSearchRecordReasonTest, ASearchThatLostAStatedCriterionOrAppliedNothingUnaskedIsNotSearched)
{
    agent(0);
    for (const auto& [tool, arguments] : GetParam().steps)
        use(tool, arguments);
    // Each case ends with finish, and the reason is read only after that.
    EXPECT_TRUE(m_agent->state().finished);
    EXPECT_EQ(m_agent->state().notSearchedReason(), GetParam().reason);
}

// Dropping a date voids the search although the kind filter is still there, since the matches
// would no longer answer what was asked; dropping a select does not. A price listed as not applied
// has the same effect as a dropped one. Asking for all records counts only if no filter was tried
// before: once kind has come and gone, the same argument is refused as nothing applied. A reported
// failure outweighs all_records, and a mere remark in not_applied does not make up for a search
// without criteria.
INSTANTIATE_TEST_SUITE_P(
    Reasons, AgentSearchRecordReasonTest,
    ::testing::Values(
        ReasonCase{"RemovedDate",
                   {{"set_filter", R"({"available_from":{"start":"2025-05-01"},"kind":{"equals":"Flat"}})"},
                    {"remove_filter", R"({"field_names":["available_from"]})"},
                    {"finish", R"({"feedback":"Found flats."})"}},
                   "a date, number, price or location filter was dropped to find matches"},
        ReasonCase{"RemovedSelect",
                   {{"set_filter", R"({"kind":{"equals":"Flat"},"rooms":{"min":1}})"},
                    {"remove_filter", R"({"field_names":["kind"]})"},
                    {"finish", "{}"}},
                   std::nullopt},
        ReasonCase{"PriceNotApplied",
                   {{"set_text_query", R"({"query":"Anna"})"},
                    {"finish", R"({"not_applied":[{"criterion":"under 500","kind":"price","reason":"no price field"}]})"}},
                   "a stated date, number, price or location could not be applied"},
        ReasonCase{"AllRecordsAsked", {{"finish", R"({"all_records":true})"}}, std::nullopt},
        ReasonCase{"AllRecordsAfterAFilterCameAndWent",
                   {{"set_filter", R"({"kind":{"equals":"Flat"}})"},
                    {"remove_filter", R"({"field_names":["kind"]})"},
                    {"finish", R"({"all_records":true})"}},
                   "no filter or text query was applied"},
        ReasonCase{"Failure", {{"finish", R"({"failure":true,"all_records":"true"})"}},
                   "none of the criteria could be expressed"},
        ReasonCase{"NothingAtAll", {{"finish", R"({"not_applied":["loose text",{"criterion":"cosy"}]})"}},
                   "no filter or text query was applied"}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return info.param.name; });

TEST_F(AgentSearchRecordTest, FinishReadsItsArgumentsLeniently)
{
    agent(0);
    // The bare string "x" is skipped, the missing kind becomes "other" and the number 7 becomes
    // the text "7". Feedback is trimmed and the key extra ignored, so loosely formed arguments
    // still end the search.
    EXPECT_EQ(use("finish", R"({"not_applied":["x",{"criterion":"cosy","reason":7},{"kind":"number"}],
                                "feedback":"  Assumed 2025.  ","extra":1})").text,
              "Done.");
    const AgentSearchRecord::State& state = m_agent->state();
    // Two of the three entries remain; asserted because they are indexed next.
    ASSERT_EQ(state.notApplied.size(), 2u);
    EXPECT_EQ(state.notApplied[0].criterion, "cosy");
    EXPECT_EQ(state.notApplied[0].kind, "other");
    EXPECT_EQ(state.notApplied[0].reason, "7");
    EXPECT_EQ(state.notApplied[1].kind, "number");
    EXPECT_EQ(state.feedback, "Assumed 2025.");
    EXPECT_EQ(state.audit(), (std::vector<std::string>{"Not applied: cosy (7);  ()."}));
}

TEST_F(AgentSearchRecordTest, PricesAndNumbersShowTwoDecimalsOnlyWhenFractionalAfterTheirCurrencyOrBeforeTheirSuffix)
{
    const collection::SchemaFieldPtr rent = fieldNamed(m_listings, "rent");
    const collection::SchemaFieldPtr rooms = fieldNamed(m_listings, "rooms");
    // Copies the rooms field with the suffix kg. The cast is needed because copyWith with a suffix
    // belongs to number fields, and it would give null for any other kind.
    const auto kg = std::dynamic_pointer_cast<const collection::NumberSchemaField>(rooms)->copyWith({}, std::nullopt,
                                                                                                   QStringLiteral("kg"));
    collection::Record::Make make;
    make.collection = QStringLiteral("listings");
    make.uid = QStringLiteral("r-9");
    make.organisationId = QStringLiteral("org-1");
    make.seqNo = 12;
    make.reviewed = false;
    // QDateTime takes the date and time as local, and the expected line shows 14:05 again, so the
    // check holds as long as the renderer uses the same zone.
    make.createdAt = utils::Instant(std::chrono::milliseconds(QDateTime(QDate(2025, 3, 7), QTime(14, 5)).toMSecsSinceEpoch()));
    make.values = {priceValue(rent, "r-9", 1200, "EUR"), numberValue(kg, "r-9", 12.5),
                   textValue(fieldNamed(m_listings, "stage"), "r-9", "")};
    // Without a title the record is named by its sequence number, "#12". 1200 is whole and stays
    // "EUR 1200", while 12.5 becomes "12.50 kg"; the currency goes in front and the suffix behind.
    // The draft mark follows from reviewed being false.
    EXPECT_EQ(AgentSearchRecord::renderRecord(m_listings, collection::Record::make(make), m_texts.environment()),
              "- \"#12\" — record_uid `r-9` · DRAFT, waiting to be checked · created 2025-03-07 14:05\n"
              "  Rent: EUR 1200 · Rooms: 12.50 kg");
    make.values = {priceValue(rent, "r-9", 12.5, "USD"), textValue(fieldNamed(m_listings, "title"), "r-9", std::string(300, 'a'))};
    make.reviewed = true;
    const std::string line = AgentSearchRecord::renderRecord(m_listings, collection::Record::make(make), m_texts.environment());
    // A title of 300 characters is cut to 200 and closed with an ellipsis. As the record is
    // reviewed now, the draft mark is gone.
    EXPECT_EQ(line.rfind("- \"" + std::string(200, 'a') + "…\" — record_uid `r-9` · created 2025-03-07 14:05\n  Rent: USD 12.50", 0),
              0u)
        << line;
}

// --- the search_records tool around its sub-agent --------------------------------------

struct CollectionCase
{
    std::string name;
    std::vector<std::string> collections;
    std::string asked;
    // Set where the name cannot be settled; the text is then the single validation error expected.
    std::optional<std::string> refusal;
};

class AgentSearchRecordCollectionTest : public AgentSearchRecordTest, public ::testing::WithParamInterface<CollectionCase>
{
};

TEST_P(AgentSearchRecordCollectionTest, TheCollectionIsFoundByNameThenByCaseWhenOnlyOneMatches)
{
    // The uid is made from the name as written, so collections that differ only in case stay two
    // separate ones.
    for (const std::string& name : GetParam().collections)
        m_collections.push_back(collectionOf("c-" + name, name, {{"text", "Title"}}, 0));
    // A step is queued only where the sub-agent should start. For a refusal the script stays empty
    // and no request may be made.
    if (!GetParam().refusal)
        m_provider->steps.push_back(callsTool("f1", "finish", R"({"all_records":true})"));
    Future<ToolAnswer> running = search(Json{{"collection", GetParam().asked}, {"instructions", "all of them"}}.dump());
    // Waits without reading, since one branch below expects an exception and the other an answer.
    waitFor([&] { return running.isReady(); });
    if (GetParam().refusal) {
        try {
            running.result();
            ADD_FAILURE() << "not refused";
        } catch (const ToolValidationException& e) {
            EXPECT_EQ(e.errors(), (std::vector<std::string>{*GetParam().refusal}));
        }
        EXPECT_TRUE(m_provider->seen.empty());
    } else {
        EXPECT_EQ(running.result().text.rfind("Searched Orders: 0 matching records", 0), 0u) << running.result().text;
    }
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
}

// Spaces around the name are ignored and an exact match comes first, so " Orders " finds Orders
// beside orders. "ORDERS" fits one collection when case is ignored. "Orders" against orders and
// ORDERS fits two and neither exactly, so it is refused with the existing names instead of picking
// one.
INSTANTIATE_TEST_SUITE_P(
    Names, AgentSearchRecordCollectionTest,
    ::testing::Values(CollectionCase{"Exact", {"orders", "Orders"}, " Orders ", std::nullopt},
                      CollectionCase{"ByCase", {"Orders", "Listings"}, "ORDERS", std::nullopt},
                      CollectionCase{"TwoByCase", {"orders", "ORDERS", "Listings"}, "Orders",
                                     "Collection `Orders` does not exist. Existing collections: orders, ORDERS, Listings"},
                      CollectionCase{"EmptyWorkspace", {}, "Orders",
                                     "Collection `Orders` does not exist. Existing collections: none"}),
    [](const ::testing::TestParamInfo<CollectionCase>& info) { return info.param.name; });

TEST_F(AgentSearchRecordTest, OneMatchReadsInTheSingularAndIsShownOnTheScreenWhenAsked)
{
    m_collections = {m_listings};
    addListings(1);
    m_provider->steps.push_back(callsTool("t1", "set_text_query", R"({"query":"Flat"})"));
    m_provider->steps.push_back(callsTool("f1", "finish", R"({"feedback":"Searched the title."})"));
    const ToolAnswer answer = finish(search(R"({"collection":"Listings","instructions":"the flat","show":true})"));

    // The payload carries the search itself, whose generated id has to be put into the expected
    // text below.
    const RecordSearch result = std::any_cast<RecordSearch>(answer.payload);
    EXPECT_EQ(result.count(), 1);
    EXPECT_EQ(answer.text,
              "Searched Listings: 1 matching record (search_id `" + result.id() + "`).\n"
              "Applied: text \"Flat\".\n"
              "Matches (newest first), showing 1 of 1. The user already sees these on a card: work from them to answer "
              "what was asked and to resolve a record_uid, but never re-list or enumerate them in your reply.\n"
              + AgentSearchRecord::renderRecord(m_listings, m_lookups->records[0], m_texts.environment())
              + "\nSearch agent notes: Searched the title.\n"
                "Shown on their screen: Listings now shows 1 records.");
    // The show port was called once, with the same search that the answer names.
    EXPECT_EQ(m_shown, (std::vector<std::string>{result.id()}));
    // Records listed in the answer become known to the assistant under their uid.
    EXPECT_TRUE(m_seen->count(QStringLiteral("r-1")));
    EXPECT_EQ(result.textQuery(), QStringLiteral("Flat"));
    const ConversationPtr child = m_cache->find("call-1");
    ASSERT_TRUE(child);
    // The child conversation can be inspected after the call: it holds the effort, the span name
    // and the request built from the collection and the instructions.
    EXPECT_EQ(child->reasoningEffort, "medium");
    EXPECT_EQ(child->spanName, "search_record");
    EXPECT_EQ(child->messages.front()->content(), "Find records in \"Listings\" matching: \"the flat\"");
    EXPECT_EQ(previewTexts().front(), "Checking database... [varnel.progress.checking_database]");
    EXPECT_EQ(previewTexts().back(), "Counting matches... [varnel.progress.counting_matches]");
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
}

TEST_F(AgentSearchRecordTest, FiftySevenMatchesShowTwentyNearestFirstUnderALocationFilterWithTheRestOnTheCard)
{
    m_collections = {m_listings};
    addListings(57);
    // Pins have to be counted for the address, or the field would not be offered and the filter
    // below would be refused.
    m_lookups->pins[fieldNamed(m_listings, "address")->uid()] = 57;
    m_provider->steps.push_back(
        callsTool("s1", "set_filter", R"({"address":{"lat":48.8584,"lng":2.2945,"address":"Eiffel Tower"}})"));
    m_provider->steps.push_back(callsTool("f1", "finish", "{}"));
    const ToolAnswer answer = finish(search(R"({"collection":"Listings","instructions":"near the Eiffel Tower"})"));

    EXPECT_NE(answer.text.find("Searched Listings: 57 matching records"), std::string::npos) << answer.text;
    // A location filter changes the order from newest to nearest first. The echo names the address
    // and leaves out the coordinates.
    EXPECT_NE(answer.text.find("Applied: address {\"address\":\"Eiffel Tower\"}.\nMatches (nearest first), showing 20 of 57."),
              std::string::npos)
        << answer.text;
    // The records were added as r-1 to r-57, so r-20 is the last one listed and r-21 must be
    // absent.
    EXPECT_NE(answer.text.find("`r-20`"), std::string::npos);
    EXPECT_EQ(answer.text.find("`r-21`"), std::string::npos);
    // Takes the text after the last line break. Of 57 matches 20 are listed, which leaves 37 for
    // the card.
    EXPECT_EQ(answer.text.substr(answer.text.rfind('\n') + 1),
              "The other 37 are on the card the user sees. Don't list or total beyond these as if they were all.");
    ASSERT_EQ(m_lookups->fetches.size(), 1u);
    // The limit is passed on to the lookup, so the remaining records are counted but not loaded.
    EXPECT_EQ(m_lookups->fetches[0].limit, 20);
    // Only listed records become known; the 37 on the card do not.
    EXPECT_EQ(m_seen->size(), 20u);
    const std::string prompt = m_cache->find("call-1")->systemPrompt;
    EXPECT_NE(prompt.find("(location, 57 of 57 records have a pin)"), std::string::npos) << prompt;
}

TEST_F(AgentSearchRecordTest, ADroppedDateFilterIsReportedAsNotSearchedWithTheFieldsAndTheAudit)
{
    m_collections = {m_listings};
    addListings(2);
    m_provider->steps.push_back(callsTool("s1", "set_filter", R"({"available_from":{"start":"2025-05-01"},"rooms":{"min":2}})"));
    // Rooms stays applied after this, but the date from the instructions is lost, and that alone
    // turns the result into "not searched".
    m_provider->steps.push_back(callsTool("r1", "remove_filter", R"({"field_names":["available_from"]})"));
    m_provider->steps.push_back(callsTool("f1", "finish", R"({"feedback":"Nothing in May."})"));
    const ToolAnswer answer = finish(search(R"({"collection":"Listings","instructions":"two rooms from May"})"));

    // The answer lists the filterable fields so the assistant can tell the user what is possible.
    // Address is not among them, because no pins were set here.
    EXPECT_EQ(answer.text,
              "Nothing was searched in Listings, and no results were shown to the user: a date, number, price or "
              "location filter was dropped to find matches.\n"
              "Dropped while searching: available_from {\"start\":\"2025-05-01\"}.\n"
              "Filterable fields in Listings: _created_time (date and time), _updated_time (date and time), title (text), "
              "rooms (number), rent (price), furnished (boolean), kind (select), extras (multi select), stage (status), "
              "available_from (date only).\n"
              "Search agent notes: Nothing in May.\n"
              "Tell the user what couldn't be searched. Don't retry with the same instructions.");
    // A payload comes even without a search, so its reader has to ask searched() before using it.
    const RecordSearch result = std::any_cast<RecordSearch>(answer.payload);
    EXPECT_FALSE(result.searched());
    // No record is fetched or made known, so matches of the weakened filters cannot slip into the
    // reply.
    EXPECT_TRUE(m_lookups->fetches.empty());
    EXPECT_TRUE(m_seen->empty());
}

TEST_F(AgentSearchRecordTest, ASubAgentThatNeverFinishesFailsTheCallWithItsLastFailedCall)
{
    m_collections = {m_listings};
    // One reply without a tool call is final here; find_precise_location would send a reminder
    // first.
    m_provider->steps.push_back(answer(replyOf("I give up.")));
    Future<ToolAnswer> quiet = search(R"({"collection":"Listings","instructions":"x"})", "call-a");
    waitFor([&] { return quiet.isReady(); });
    try {
        quiet.result();
        ADD_FAILURE() << "no tool error";
    } catch (const ToolErrorException& e) {
        EXPECT_EQ(e.message(), "The search agent stopped before reporting its result, so nothing was searched and no "
                               "results were shown to the user.");
    }

    // The refused date goes back to the sub-agent as a failed call, which gives the model another
    // turn. When that turn ends without finish, the refusal is added to the error as the last
    // thing that went wrong.
    m_provider->steps.push_back(callsTool("t1", "set_text_query", R"({"query":"2024-05"})"));
    m_provider->steps.push_back(answer(replyOf("Cannot search that.")));
    Future<ToolAnswer> failed = search(R"({"collection":"Listings","instructions":"May 2024"})", "call-b");
    waitFor([&] { return failed.isReady(); });
    try {
        failed.result();
        ADD_FAILURE() << "no tool error";
    } catch (const ToolErrorException& e) {
        EXPECT_EQ(e.message(), "The search agent stopped before reporting its result, so nothing was searched and no "
                               "results were shown to the user. Its last error: Tool call failed: Dates are not "
                               "searched as text — set a filter on a date field instead.");
    }
    EXPECT_EQ(m_cache->keys(), (std::vector<std::string>{"call-a", "call-b"})) << "kept for the assistant to show";
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
}

TEST_F(AgentSearchRecordTest, StoppingTheAssistantWhileTheSearchRunsStopsTheSubAgentAndWaitsForTheTool)
{
    m_collections = {m_listings};
    auto gate = std::make_shared<Completer<void>>();
    // Keeps the model's finish back until the stop has been requested.
    m_provider->steps.push_back(answerWhen(gate, replyOf("", {{"f1", "finish", "{}"}}, FinishReason::toolCalls)));
    Future<ToolAnswer> running = search(R"({"collection":"Listings","instructions":"x"})");
    settle();
    ASSERT_EQ(m_provider->seen.size(), 1u);
    // One running call holds two listeners on the calling conversation.
    EXPECT_EQ(m_conversation->listenerCount(), 2u);
    Future<void> stopped = m_conversation->stopGeneration();
    settle();
    // The stop waits for the tool, which in turn waits for the held reply.
    EXPECT_FALSE(stopped.isReady());
    gate->complete();
    EXPECT_EQ(finish(running).text, "<system>user cancelled process</system>");
    finish(stopped);
    // The result of a finished Future can be read again; no payload comes with a cancelled search.
    EXPECT_FALSE(finish(running).payload.has_value());
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
    // The cancelled child stays in the cache with its stop reason, so it can still be shown.
    ASSERT_TRUE(m_cache->find("call-1"));
    EXPECT_EQ(m_cache->find("call-1")->stopReason, "cancelled");
}

//! Lookups whose pin count waits for a gate, as a slow database does.
class SlowPinLookups final : public RecordLookups
{
public:
    // Public so that the test can decide when the count completes.
    std::shared_ptr<Completer<void>> gate = std::make_shared<Completer<void>>();

    Future<std::vector<RankedRecord>> findRanked(collection::Collection, std::optional<utils::Instant>,
                                                 std::optional<double>, std::optional<QString>) override
    {
        return Future<std::vector<RankedRecord>>::ready({});
    }
    Future<std::vector<collection::Record>> fetchRecords(collection::Collection, std::vector<collection::FieldValuePtr>,
                                                         std::optional<QString>, int, int) override
    {
        return Future<std::vector<collection::Record>>::ready({});
    }
    Future<int> countRecords(collection::Collection, std::vector<collection::FieldValuePtr>, std::optional<QString>) override
    {
        return Future<int>::ready(0);
    }
    Future<std::map<QString, int>> countPins(collection::Collection, std::vector<collection::SchemaFieldPtr>) override
    {
        // The only lookup that waits; the others are ready at once with empty results.
        return afterGate(gate);
    }

private:
    // Static and given its own copy of the pointer: the coroutine may be suspended for long, and
    // this way it keeps the gate alive without relying on the object that started it.
    static Future<std::map<QString, int>> afterGate(std::shared_ptr<Completer<void>> gate)
    {
        co_await gate->future();
        co_return std::map<QString, int>{};
    }
};

TEST_F(AgentSearchRecordTest, AStopWhileThePinsAreCountedStartsTheSubAgentStoppedWithoutAModelCall)
{
    m_collections = {m_listings};
    auto slow = std::make_shared<SlowPinLookups>();
    AgentSearchRecord::ToolPorts slowPorts = ports();
    // Only the lookups are swapped; the provider, cache and conversation remain the fixture's, so
    // the usual checks apply.
    slowPorts.services.lookups = slow;
    Future<ToolAnswer> running = call(AgentSearchRecord::asTool(slowPorts), "call-1",
                                      R"({"collection":"Listings","instructions":"x"})");
    // Brings the tool as far as the pin count, which comes before the first request to the model.
    settle();
    Future<void> stopped = m_conversation->stopGeneration();
    settle();
    EXPECT_FALSE(stopped.isReady());
    slow->gate->complete();
    EXPECT_EQ(finish(running).text, "<system>user cancelled process</system>");
    finish(stopped);
    // The stop was requested before the sub-agent existed, so it has to be handed on when the
    // agent starts. The child is still cached, as cancelled, without having sent anything.
    EXPECT_TRUE(m_provider->seen.empty()) << "the sub-agent never asked the model";
    ASSERT_TRUE(m_cache->find("call-1"));
    EXPECT_EQ(m_cache->find("call-1")->stopReason, "cancelled");
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
}

TEST_F(AgentSearchRecordTest, AFailedSubAgentRunFailsTheCallAfterBothListenersAreGone)
{
    m_collections = {m_listings};
    m_provider->steps.push_back(failWith(httpError(400)));
    Future<ToolAnswer> running = search(R"({"collection":"Listings","instructions":"x"})");
    // Reading the result would throw here, so the test waits for it to be ready and reads it
    // inside EXPECT_THROW.
    waitFor([&] { return running.isReady(); });
    EXPECT_THROW(running.result(), ProviderException);
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
}

TEST_F(AgentSearchRecordTest, ParallelCallsForTwoCollectionsKeepApartByCallId)
{
    const collection::Collection orders = collectionOf("orders", "Orders", {{"text", "Title"}}, 0);
    m_collections = {m_listings, orders};
    auto first = std::make_shared<Completer<void>>();
    auto second = std::make_shared<Completer<void>>();
    // Steps are taken in the order of the requests, so this one goes to the listings only because
    // that search is started first below.
    m_provider->steps.push_back(answerWhen(first, replyOf("", {{"f1", "finish", R"({"all_records":true})"}},
                                                          FinishReason::toolCalls)));
    m_provider->steps.push_back(answerWhen(second, replyOf("", {{"f2", "finish", R"({"failure":true})"}},
                                                           FinishReason::toolCalls)));
    Future<ToolAnswer> listings = search(R"({"collection":"Listings","instructions":"all"})", "call-l");
    Future<ToolAnswer> ordersSearch = search(R"({"collection":"Orders","instructions":"??"})", "call-o");
    settle();
    // Two listeners for each of the two calls.
    EXPECT_EQ(m_conversation->listenerCount(), 4u);
    // Completes the later call first, to show that the end of one search does not depend on the
    // other.
    second->complete();
    const ToolAnswer ordersAnswer = finish(ordersSearch);
    // Only the listeners of the finished call are removed; the listings search still has its own.
    EXPECT_TRUE(m_conversation->hasListener("tool_process_call-l"));
    EXPECT_FALSE(m_conversation->hasListener("tool_process_call-o"));
    first->complete();
    const ToolAnswer listingsAnswer = finish(listings);

    EXPECT_EQ(listingsAnswer.text.rfind("Searched Listings: 0 matching records", 0), 0u) << listingsAnswer.text;
    EXPECT_NE(listingsAnswer.text.find("Applied: nothing — every record, as asked."), std::string::npos);
    EXPECT_EQ(ordersAnswer.text.rfind("Nothing was searched in Orders, and no results were shown to the user: none of "
                                      "the criteria could be expressed.",
                                      0),
              0u)
        << ordersAnswer.text;
    EXPECT_EQ(m_cache->find("call-l")->messages.front()->content(), "Find records in \"Listings\" matching: \"all\"");
    EXPECT_EQ(m_cache->find("call-o")->messages.front()->content(), "Find records in \"Orders\" matching: \"??\"");
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
}

TEST_F(AgentSearchRecordTest, TheToolNeedsEveryPort)
{
    // Starts from complete ports each time, so that exactly one is absent and must be the cause of
    // the error.
    AgentSearchRecord::ToolPorts missing = ports();
    missing.show = nullptr;
    EXPECT_THROW(AgentSearchRecord::asTool(missing), ArgumentError);
    missing = ports();
    missing.services.environment = nullptr;
    EXPECT_THROW(AgentSearchRecord::asTool(missing), ArgumentError);
    const DorvikLlmTool tool = AgentSearchRecord::asTool(ports());
    EXPECT_EQ(tool.name(), "search_records");
    // The argument show is not required; a search without it stays off the user's screen.
    EXPECT_EQ(tool.parameters()->toJson()["required"], (Json::array({"collection", "instructions"})));
}

} // namespace agent_search_record_test
} // namespace pellum::dorvik::test
