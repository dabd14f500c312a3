// The draft_records tool: collection keys, the schemas the model sees, the handler's
// numbering, caps, budget and target lookup, repeats, unlisted values and the rendering.
#include "DraftingFixtures.h"
#include "FakeContactStaging.h"
#include "FakeDraftLookups.h"
#include "FakeRecordLookups.h"
#include "ResolverFixtures.h"

#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/dorvik/drafting/LocationResolver.h"
#include "services/dorvik/drafting/UnlistedValues.h"

#include "tests/services/contact/FakeContactService.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace draft_records_tool_test {

using collection::Collection;
using collection::Record;
using pellum::test::await;

// Runs the tool the way a model would use it: JSON arguments go into the handler, and the answer
// text and the typed result come back. The fixture's inputs() wires the tool to fakes, and a test
// changes single members of it before building the tool. Messages, collections, known records and
// unlisted values live in the fixture, so a test can prepare them before a call and read them
// after it. Some tests call one tool twice, because repeats are recognised across calls.
const Json kStages = Json::parse(R"({"options":[{"uid":"s-open","label":"Open","value":"Open"},
    {"uid":"s-let","label":"Let","value":"Let"}]})");

// The input lambdas capture `this`, so a tool built from inputs() must not be called after its
// fixture is gone.
class DraftRecordsToolTest : public ::testing::Test
{
protected:
    DraftRecordsToolTest()
    {
        std::vector<EventSpec> specs;
        // Counting starts at 1 so that message number, flat title and the item number in the
        // answer agree when flatRecords() starts at its default.
        for (int i = 1; i <= 12; ++i)
            specs.push_back(EventSpec(id(i), "Flat number " + std::to_string(i)).inRoom("!a"));
        messages = draftMessages(specs);
    }

    static std::string id(int i) { return "$message-number-" + std::to_string(i) + "-of-the-chat"; }

    // Gives working defaults with strict sources, typed fields and no budget; tests for the other
    // modes change the returned copy.
    DraftRecordsTool::Inputs inputs()
    {
        DraftRecordsTool::Inputs made;
        // Reads the member when the tool asks for it, so a test may replace `collections` without
        // touching this lambda.
        made.collections = [this] { return collections; };
        made.stagingOf = [this] { return std::static_pointer_cast<contact::ContactStaging>(staging); };
        made.me = [] { return std::optional<QString>(QStringLiteral("user-me")); };
        made.messagesOf = [this](const std::shared_ptr<DorvikLlmConversation>&) { return messages; };
        made.organisationUid = QStringLiteral("org-1");
        // The map is shared, not copied: records put in by storedFlat() can be changed through the
        // tool, and records drafted by the tool can be looked up by the test.
        made.knownRecords = known;
        made.userId = QStringLiteral("@me:pellum.test");
        made.unlisted = unlisted;
        made.resolver.locations =
            std::make_shared<LocationResolver>(nullptr, [](const QUrl&) { return std::optional<location::Coordinates>(); });
        // Fetching a file fails with an error. No record in these tests sends a file, so this
        // should not show up in an answer.
        made.resolver.attachments = std::make_shared<AttachmentResolver>([](chat::ChatEventPtr) {
            return Future<FetchedFile>::failed(std::make_exception_ptr(std::runtime_error("no files here")));
        });
        made.resolver.contacts.contacts = std::make_shared<pellum::test::FakeContactService>();
        made.resolver.contacts.cards = [](const chat::ChatEvent&) -> chat::ContactCards { return std::nullopt; };
        made.resolver.lookups = std::make_shared<FakeDraftLookups>();
        made.resolver.records = std::make_shared<FakeRecordLookups>();
        made.resolver.environment = workspace.sharedEnvironment();
        made.resolver.render = [](const Record& record, const Collection&, const std::vector<std::string>&) {
            return "[record " + record.uid().toStdString() + "]";
        };
        // No phrase is found, no run of files lies beside a message and no message counts as a
        // file, which leaves drafting to the ids and fields that were sent.
        made.resolver.phraseSearch = [](QString, QString) {
            return Future<std::vector<chat::PhraseHit>>::ready({});
        };
        made.resolver.fileRunsBeside = [](const std::vector<chat::ChatEventPtr>&, const QString&) {
            return std::vector<FileRun>();
        };
        made.resolver.isFile = [](const chat::ChatEvent&) { return false; };
        return made;
    }

    //! A call of \a tool; its answer text and result.
    std::pair<std::string, DraftRecordsResult> call(const DorvikLlmTool& tool, const Json& arguments)
    {
        // Waits for the handler to finish. An error from the handler comes out here, which the
        // tests for failing calls rely on.
        const ToolAnswer answer = await(tool.handler()(
            "call-1", arguments, [this](const std::string&, const std::optional<std::string>& key) {
                // A progress report without a key is noted as an empty string, so it would still
                // show up in the comparison of the list.
                progress.push_back(key.value_or(""));
            },
            nullptr));
        // any_cast throws if the payload is of another type, so a handler that answers with the
        // wrong result fails the test here.
        return {answer.text, std::any_cast<DraftRecordsResult>(answer.payload)};
    }

    //! \a count new flats, titled "Flat <i>", each from message i (from \a first).
    static Json flatRecords(int count, int first = 1)
    {
        // Starts as an array because a default Json is null; a count of 0 would otherwise give
        // null in place of an empty list.
        Json list = Json::array();
        for (int i = first; i < first + count; ++i)
            list.push_back({{"message_ids", {id(i)}}, {"fields", {{"title", "Flat " + std::to_string(i)}}}});
        return list;
    }

    std::shared_ptr<const Record> storedFlat(const std::string& uid)
    {
        auto record = std::make_shared<const Record>(recordOf("flats", uid, {textValue(fieldNamed(flats, "title"), uid, "Old")}));
        // The known records hold weak pointers. This list keeps the record alive even when a test
        // ignores the returned pointer.
        owned.push_back(record);
        known->insert(record->uid(), record);
        return record;
    }

    DraftingEnvironment workspace;
    // Field uids count from 0 in this order, so "flats-f2" in the refill tests is Street. Stage is
    // the one field with fixed options, and Agent is there to show that people are left out.
    Collection flats = collectionOf("flats", "Flats",
                                    {{"text", "Title"}, {"status", "Stage", kStages}, {"text", "Street"},
                                     {"person", "Agent"}},
                                    0);
    // Has no field with options, so its schema offers no place for unlisted values.
    Collection notes = collectionOf("notes", "Notes", {{"text", "Title"}, {"person", "Owner"}}, 0);
    // Copies both collections, so they must be declared above it: members are initialised in order
    // of declaration.
    std::vector<Collection> collections{flats, notes};
    DraftMessages messages;
    std::shared_ptr<FakeContactStaging> staging = std::make_shared<FakeContactStaging>();
    std::shared_ptr<KnownRecords> known = std::make_shared<KnownRecords>();
    std::shared_ptr<UnlistedValues> unlisted = std::make_shared<UnlistedValues>();
    std::vector<std::shared_ptr<const Record>> owned;
    std::vector<std::string> progress;
};

TEST(DraftRecordsToolKeys, CollectionKeysByTable)
{
    DraftingEnvironment workspace;
    // Letters are lowered, each run of other characters becomes one underscore, and underscores at
    // the ends go: " & " gives one "_", and "Ärzte" loses its first letter. A name with nothing
    // left becomes "collection". A taken key gets a suffix, so "A" turns into "a_2", and a
    // collection really named "a_2" then has to become "a_2_2".
    const std::vector<std::pair<std::vector<const char*>, std::vector<std::string>>> cases = {
        {{"Orders & Invoices"}, {"orders_invoices"}},
        {{"Orders", "orders"}, {"orders", "orders_2"}},
        {{"€ % !", "---"}, {"collection", "collection_2"}},
        {{"Ärzte 2026", "  Clients  "}, {"rzte_2026", "clients"}},
        {{"a", "A", "a_2"}, {"a", "a_2", "a_2_2"}},
    };
    for (const auto& [names, expected] : cases) {
        std::vector<Collection> collections;
        // Gives each collection its own uid, so that clashes come from the names alone.
        for (std::size_t i = 0; i < names.size(); ++i)
            collections.push_back(collectionOf("c" + std::to_string(i), names[i], {{"text", "Title"}}, 0));
        std::vector<std::string> keys;
        for (const auto& [key, collection] : DraftRecordsTool::collectionKeys(collections))
            keys.push_back(key);
        EXPECT_EQ(keys, expected) << names.front();
    }
}

TEST_F(DraftRecordsToolTest, TheToolAsTheModelSeesIt)
{
    const DorvikLlmTool tool = DraftRecordsTool::asTool(inputs());
    EXPECT_EQ(tool.name(), "draft_records");
    EXPECT_TRUE(tool.strict());
    const Json parameters = tool.parameters()->toJson();
    const Json& record = parameters["properties"]["records"]["properties"]["flats"]["items"];
    EXPECT_EQ(record["required"], Json::parse(R"(["message_ids","fields"])"));
    EXPECT_EQ(record["properties"]["fields"]["required"], Json::parse(R"(["title"])"));
    EXPECT_FALSE(record["properties"]["fields"]["properties"].contains("agent")) << "people are not draftable";
    // The enum lists the field's name, "Stage", and not its key, "stage". The model must send the
    // name when it reports an unlisted value.
    EXPECT_EQ(record["properties"]["unlisted"]["items"]["properties"]["field"]["enum"], Json::parse(R"(["Stage"])"));
    EXPECT_FALSE(parameters["properties"]["records"]["properties"]["notes"]["items"]["properties"].contains("unlisted"));
    const Json& update = parameters["properties"]["updates"]["properties"]["flats"]["items"];
    EXPECT_EQ(update["required"], Json::parse(R"(["record_uid","message_ids","set"])"));
    // Title, Stage and Street; the person field is missing from changes as well.
    EXPECT_EQ(update["properties"]["set"]["properties"].size(), 3u);

    // Two separate switches: without typed fields the values become a free object whose
    // description lists the keys, and without strict sources an empty id list is allowed.
    DraftRecordsTool::Inputs open = inputs();
    open.typedFields = false;
    open.strictSources = false;
    const Json loose = DraftRecordsTool::asTool(open).parameters()->toJson();
    const Json& fields = loose["properties"]["records"]["properties"]["flats"]["items"]["properties"]["fields"];
    EXPECT_EQ(fields["description"], "The record's values, keyed by field key: `title`, `stage`, `street`. Read each "
                                     "field's shape with `inspect_collection` first.");
    EXPECT_TRUE(fields["additionalProperties"].get<bool>());
    EXPECT_NE(loose["properties"]["records"]["properties"]["flats"]["items"]["properties"]["message_ids"]["description"]
                  .get<std::string>()
                  .find(" Empty when it comes only from what the user typed."),
              std::string::npos);

    // The loose check takes any collection; in refill mode `records` is not there at all.
    EXPECT_TRUE(tool.checkedParameters()->validate(Json::parse(R"({"records":{"nope":1}})"), "").empty());
    DraftRecordsTool::Inputs refill = inputs();
    // Limits the tool to Street. New records are then refused altogether, and a call has to bring
    // updates.
    refill.onlyFields = QSet<QString>{QStringLiteral("flats-f2")};
    const DorvikLlmTool refilling = DraftRecordsTool::asTool(refill);
    EXPECT_FALSE(refilling.checkedParameters()->validate(Json::parse(R"({"records":{}, "updates":{}})"), "").empty());
    EXPECT_FALSE(refilling.checkedParameters()->validate(Json::object(), "").empty()) << "updates are required";
    EXPECT_EQ(refilling.parameters()->toJson()["properties"]["updates"]["description"],
              "Values for the listed records, under their collection.");
}

// One row of the cut test. An unset `remaining` means that there is no budget at all, which
// differs from 0, a budget already used up.
struct CutCase
{
    const char* name;
    std::optional<int> remaining;
    int resolved;
    int limitLines;
    int capLines;
    bool reached;
    std::string summary;
};

TEST_F(DraftRecordsToolTest, TenRecordsAreCutToTheCallCapAndTheBudget)
{
    const std::string limit = ": not drafted, the record limit for this stretch of chat is reached. Call `report` "
                              "with `outcome` \"partial\" and `stopped_after` the id of the last message you "
                              "finished; the rest is read again.";
    const std::string capped = ": not drafted, a call takes at most 8 records. Send it again in another call.";
    // The call cap comes first and turns away #9 and #10 of the ten records. The budget then cuts
    // the other eight: with 5 remaining, #1 to #5 are drafted and #6 to #8 get the limit line, so
    // 5 + 3 + 2 make up the ten.
    for (const CutCase& c : std::vector<CutCase>{
             {"no budget", std::nullopt, 8, 0, 2, false, "8 drafted, 2 not drafted"},
             {"5 remaining", 5, 5, 3, 2, true, "5 drafted, 5 not drafted"},
             {"nothing remaining", 0, 0, 8, 2, true, "0 drafted, 10 not drafted"},
         }) {
        SCOPED_TRACE(c.name);
        DraftRecordsTool::Inputs made = inputs();
        if (c.remaining) {
            made.budget = std::make_shared<DraftRecordsBudget>();
            made.budget->limit = 100;
            // Sets the budget through what was spent: 95 of 100 spent leaves 5.
            made.budget->spent = 100 - *c.remaining;
        }
        // The rows send the same ten records, so progress and known records of the row before are
        // emptied first.
        progress.clear();
        known->clear();
        const auto [text, result] = call(DraftRecordsTool::asTool(made), {{"records", {{"flats", flatRecords(10)}}}});
        EXPECT_EQ(static_cast<int>(result.outcomes.size()), c.resolved);
        // The first line of the answer is the summary; the lines for single records follow it.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.summary);
        ASSERT_EQ(static_cast<int>(result.problems.size()), c.limitLines + c.capLines);
        // Limit lines come before cap lines and go on from the last drafted number: with 5
        // drafted, problems[0] is about #6.
        for (int i = 0; i < c.limitLines; ++i)
            EXPECT_EQ(result.problems[std::size_t(i)], "#" + std::to_string(c.resolved + i + 1) + limit);
        EXPECT_EQ(result.problems.back(), "#10" + capped);
        EXPECT_EQ(progress, (std::vector<std::string>{"varnel.progress.drafting_records"})) << "shown also when nothing goes on";
        if (made.budget) {
            EXPECT_EQ(made.budget->reached, c.reached);
            // Only drafted records are charged. Those turned away by the cap or by the limit cost
            // nothing.
            EXPECT_EQ(made.budget->remaining(), *c.remaining - c.resolved);
        }
        EXPECT_TRUE(result.needsReading());
    }
}

TEST_F(DraftRecordsToolTest, ItemsKeepTheirNumbersThroughRefusalsAndChangesFindTheirCollection)
{
    // Stored in flats, while the change below files it under notes. The tool has to find the
    // collection through the record.
    const auto oak = storedFlat("rec-oak");
    // The flats are #1 to #3: one without ids, a good one, and a bare number. The unknown `houses`
    // gets a line but uses up no number, so the changes go on at #4 with rec-oak, #5 with an
    // unknown uid and #6 with a uid of blanks only.
    const Json arguments = {
        {"records", {{"flats", Json::array({Json{{"fields", {{"title", "No ids"}}}}, flatRecords(1, 2)[0], 7})},
                     {"houses", flatRecords(1)}}},
        {"updates", {{"notes", Json::array({Json{{"record_uid", "rec-oak"}, {"message_ids", {id(3)}},
                                                 {"set", {{"street", "Elm"}}}},
                                            Json{{"record_uid", "rec-ghost"}, {"message_ids", {id(4)}},
                                                 {"set", {{"street", "Oak"}}}},
                                            Json{{"record_uid", "  "}, {"message_ids", Json::array()}, {"set", {}}}})}}},
    };
    const auto [text, result] = call(DraftRecordsTool::asTool(inputs()), arguments);
    ASSERT_EQ(result.outcomes.size(), 2u);
    EXPECT_EQ(result.outcomes[0].request.index, 2);
    EXPECT_EQ(result.outcomes[1].request.index, 4);
    ASSERT_TRUE(result.outcomes[1].record) << result.outcomes[1].reason.value_or("");
    EXPECT_EQ(result.outcomes[1].record->uid(), QStringLiteral("rec-oak"));
    EXPECT_EQ(result.outcomes[1].request.collection.uid(), QStringLiteral("flats")) << "filed under notes";
    // Problems are listed in the order the items were sent. Each refusal names its number, so the
    // model can send just that item again.
    EXPECT_EQ(result.problems,
              (std::vector<std::string>{
                  "#1 Flats: not drafted. record: required property \"message_ids\" is missing. Send this record "
                  "again with that fixed.",
                  "#3 Flats: not drafted. it is not an object. Send this record again with that fixed.",
                  "`houses` is not a collection here. Use one of: flats, notes.",
                  "#5: `rec-ghost` is not a record you were shown or drafted here. Never invent a record_uid.",
                  "#6: an update needs a `record_uid`.",
              }));
    // The five are #1, #3, #5, #6 and the line about `houses`.
    EXPECT_EQ(text.substr(0, text.find('\n')), "1 drafted, 1 changed, 5 not drafted");
}

TEST_F(DraftRecordsToolTest, ARepeatInALaterCallIsTurnedAwayAndGivesItsShareBack)
{
    DraftRecordsTool::Inputs made = inputs();
    made.budget = std::make_shared<DraftRecordsBudget>();
    made.budget->limit = 10;
    const DorvikLlmTool tool = DraftRecordsTool::asTool(made);
    const Json first = {{"records", {{"flats", Json::array({Json{{"message_ids", {id(1), id(2)}},
                                                                 {"fields", {{"title", "Elm"}, {"street", "Oak"}}}}})}}}};
    const auto [text1, drafted] = call(tool, first);
    ASSERT_EQ(drafted.drafted().size(), 1u) << text1;
    const QString uid = drafted.outcomes[0].record->uid();
    EXPECT_EQ(made.budget->spent, 1);
    EXPECT_FALSE(drafted.needsReading());

    // Ids in another order, keys in another order: the same record.
    const Json again = {{"records", {{"flats", Json::array({Json{{"fields", {{"street", "Oak"}, {"title", "Elm"}}},
                                                                 {"message_ids", {id(2), id(1)}}}})}}}};
    const auto [text2, repeated] = call(tool, again);
    // A repeat still has an outcome, but one with a reason in place of a record. The reason names
    // the uid of the first draft.
    ASSERT_EQ(repeated.outcomes.size(), 1u);
    EXPECT_FALSE(repeated.outcomes[0].record);
    EXPECT_EQ(*repeated.outcomes[0].reason, "already sent in this run as " + uid.toStdString());
    // The repeat leaves the count at 1, so sending a record twice does not use up the budget.
    EXPECT_EQ(made.budget->spent, 1);
    EXPECT_EQ(known->size(), 1) << "the repeat's own record is forgotten";
    EXPECT_EQ(text2, "0 drafted, 1 not drafted\n\n#1 Flats: not drafted. already sent in this run as "
                         + uid.toStdString());

    // Other values are another record.
    const auto [text3, other] = call(
        tool, {{"records", {{"flats", Json::array({Json{{"message_ids", {id(1), id(2)}},
                                                        {"fields", {{"title", "Elm"}, {"street", "Elm"}}}}})}}}});
    // Only the street differs, Elm for Oak, with the same messages and title. That is enough to
    // make it a new record.
    EXPECT_EQ(other.drafted().size(), 1u) << text3;

    // Without message ids (a loose tool) or without a title in text (a numbered collection)
    // nothing is a repeat.
    struct Unkeyed
    {
        const char* name;
        bool strictSources;
        Collection collection;
        Json record;
    };
    // Recognising a repeat needs both message ids and a text title. The first row has no ids; in
    // the second the leading field is a number, so there is no text to compare.
    const std::vector<Unkeyed> unkeyed{
        {"no message ids", false, flats, {{"message_ids", Json::array()}, {"fields", {{"title", "Typed"}}}}},
        {"a title that is no text", true, collectionOf("counts", "Counts", {{"number", "Rooms"}, {"text", "Note"}}, 0),
         {{"message_ids", {id(3)}}, {"fields", {{"rooms", {{"value", 3}}}, {"note", "Oak"}}}}},
    };
    for (const Unkeyed& c : unkeyed) {
        SCOPED_TRACE(c.name);
        // Replaced before the call, so the tool knows this one collection only.
        collections = {c.collection};
        DraftRecordsTool::Inputs open = inputs();
        open.strictSources = c.strictSources;
        const DorvikLlmTool twice = DraftRecordsTool::asTool(open);
        // The uid can serve as the key here because in both rows it equals the key made from the
        // name, "flats" and "counts".
        const Json sent = {{"records", {{c.collection.uid().toStdString(), Json::array({c.record})}}}};
        const auto [firstText, firstCall] = call(twice, sent);
        EXPECT_EQ(firstCall.drafted().size(), 1u) << firstText;
        const auto [secondText, secondCall] = call(twice, sent);
        // The same tool gets the same arguments again and must draft a second record.
        EXPECT_EQ(secondCall.drafted().size(), 1u) << secondText;
    }
}

TEST_F(DraftRecordsToolTest, RefillKeepsTheListedFieldsAndSaysWhichItLeft)
{
    // The returned pointer is not needed, as the fixture keeps the record alive.
    storedFlat("rec-oak");
    DraftRecordsTool::Inputs made = inputs();
    made.onlyFields = QSet<QString>{QStringLiteral("flats-f2")};
    const auto [text, result] = call(DraftRecordsTool::asTool(made),
                                     {{"updates", {{"flats", Json::array({Json{{"record_uid", "rec-oak"},
                                                                               {"message_ids", {id(1)}},
                                                                               {"set", {{"street", "Ash"}}}}})}}}});
    ASSERT_EQ(result.outcomes.size(), 1u);
    ASSERT_TRUE(result.outcomes[0].record) << result.outcomes[0].reason.value_or("");

    // A field outside the refill fails the typed check of the change list there.
    const auto [text2, outside] = call(DraftRecordsTool::asTool(made),
                                       {{"updates", {{"flats", Json::array({Json{{"record_uid", "rec-oak"},
                                                                                 {"message_ids", {id(1)}},
                                                                                 {"set", {{"street", "Ash"}, {"stage", "Let"}}}}})}}}});
    // With typed fields one forbidden field refuses the whole change. Street is not set either,
    // although it would be allowed alone.
    EXPECT_TRUE(outside.outcomes.empty());
    ASSERT_EQ(outside.problems.size(), 1u);
    EXPECT_EQ(outside.problems[0].rfind("#1 Flats: not changed. ", 0), 0u) << outside.problems[0];

    // With open fields the change goes on without it.
    made.typedFields = false;
    const auto [text3, open] = call(DraftRecordsTool::asTool(made),
                                    {{"updates", {{"flats", Json::array({Json{{"record_uid", "rec-oak"},
                                                                              {"message_ids", {id(1)}},
                                                                              {"set", {{"stage", "Let"}, {"street", "Fir"}}}}})}}}});
    ASSERT_EQ(open.outcomes.size(), 1u);
    EXPECT_TRUE(open.outcomes[0].record);
    // With open fields the forbidden one is taken out of the request before it is resolved, and
    // the rest goes on.
    EXPECT_EQ(open.outcomes[0].request.fields, Json::parse(R"({"street":"Fir"})"));
    EXPECT_EQ(open.problems, (std::vector<std::string>{"#1: `stage` left as they are: only `street` may be set here."}));
    // The line about the field that was left counts as "not drafted" in the summary, although the
    // record itself was changed.
    EXPECT_EQ(text3.substr(0, text3.find('\n')), "0 drafted, 1 changed, 1 not drafted");
}

TEST_F(DraftRecordsToolTest, UnlistedValuesOfDraftedRecordsAreFiledByFieldName)
{
    // Three records, one of them good: the first sends one value in two spellings, the second
    // cites a message that is not in the chat, and the third names the field by its key.
    const Json arguments = {{"records", {{"flats", Json::array({
        Json{{"message_ids", {id(1)}}, {"fields", {{"title", "Elm"}}},
             {"unlisted", Json::array({Json{{"field", "Stage"}, {"value", " under offer "}},
                                       Json{{"field", "Stage"}, {"value", "UNDER OFFER"}}})}},
        Json{{"message_ids", {"$not-in-the-chat"}}, {"fields", {{"title", "Oak"}}},
             {"unlisted", Json::array({Json{{"field", "Stage"}, {"value", "never drafted"}}})}},
        Json{{"message_ids", {id(3)}}, {"fields", {{"title", "Ash"}}},
             {"unlisted", Json::array({Json{{"field", "stage"}, {"value", "by key"}}})}},
    })}}}};
    const auto [text, result] = call(DraftRecordsTool::asTool(inputs()), arguments);
    ASSERT_EQ(result.drafted().size(), 1u) << text;
    // Looked up by collection uid and field name. The value from the second record is absent,
    // since that record was not drafted.
    const auto values = unlisted->valuesOf(QStringLiteral("flats"), QStringLiteral("Stage"));
    ASSERT_EQ(values.size(), 1u);
    // Trimmed and compared without regard to case, " under offer " and "UNDER OFFER" are one
    // value. The first spelling is kept.
    EXPECT_EQ(values[0].text, QStringLiteral("under offer"));
    // Counts mentions, not records: two mentions came from one record, so the set of records below
    // holds a single uid.
    EXPECT_EQ(values[0].count, 2);
    EXPECT_EQ(values[0].records, QSet<QString>{result.outcomes[0].record->uid()});
    EXPECT_TRUE(unlisted->valuesOf(QStringLiteral("flats"), QStringLiteral("stage")).empty());
    // Only the third record fails the check of its shape and lands here. The second passes that
    // check, so its refusal is not among these problems.
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0], "#3 Flats: not drafted. record.unlisted[0].field: value `stage` is not allowed. "
                                  "Allowed values are: `Stage`. Send this record again with that fixed.");
}

TEST_F(DraftRecordsToolTest, NothingSentFailsAndAUidThatIsNoTextEndsTheCall)
{
    const DorvikLlmTool tool = DraftRecordsTool::asTool(inputs());
    // An empty list counts as nothing sent, just like a missing one.
    for (const Json& arguments : {Json::object(), Json{{"records", {{"flats", Json::array()}}}}}) {
        try {
            call(tool, arguments);
            // Reached only if the call returns without throwing. EXPECT_THROW would notice that
            // too, but would not give access to the error texts.
            ADD_FAILURE() << "no error for " << arguments.dump();
        } catch (const ToolValidationException& e) {
            EXPECT_EQ(e.errors(),
                      (std::vector<std::string>{"Send at least one record under `records` or one change under `updates`."}));
        }
    }
    // A uid that is no string throws and ends the whole call, while a blank one is answered with a
    // line for its item and lets the others go on.
    EXPECT_ANY_THROW(call(tool, {{"updates", {{"flats", Json::array({Json{{"record_uid", 42}}})}}}}));
}

TEST_F(DraftRecordsToolTest, AResolverErrorEndsTheCallAndLeavesTheBudgetSpent)
{
    // The unique-value lookup's error is not caught by the resolver, nor here.
    collections = {collectionOf("flats", "Flats", {{"text", "Title", Json::parse(R"({"unique": true})")}}, 0)};
    DraftRecordsTool::Inputs made = inputs();
    // The lookups report this error when they are asked, and the unique title makes the resolver
    // ask.
    auto records = std::make_shared<FakeRecordLookups>();
    records->failure = std::make_exception_ptr(std::runtime_error("database is locked"));
    made.resolver.records = records;
    made.budget = std::make_shared<DraftRecordsBudget>();
    made.budget->limit = 10;
    EXPECT_THROW(call(DraftRecordsTool::asTool(made), {{"records", {{"flats", flatRecords(3)}}}}), std::runtime_error);
    // The share for all three records is taken before they are resolved and is not given back when
    // the call throws, unlike the share of a repeat.
    EXPECT_EQ(made.budget->spent, 3);
}

TEST_F(DraftRecordsToolTest, TheRenderedAnswer)
{
    // The second item misses both required properties, and both are named in one line, so the
    // model can fix them in one go.
    const auto [text, result] = call(DraftRecordsTool::asTool(inputs()),
                                     {{"records", {{"flats", Json::array({flatRecords(1)[0], Json{{"note", "x"}}})}}}});
    ASSERT_EQ(result.drafted().size(), 1u);
    const std::string uid = result.outcomes[0].record->uid().toStdString();
    EXPECT_EQ(text, "1 drafted, 1 not drafted\n\n#1 Flats \"Flat 1\" → draft " + uid
                        + " · 1 message linked\n\n#2 Flats: not drafted. record: required property \"message_ids\" is "
                          "missing; record: required property \"fields\" is missing. Send this record again with that "
                          "fixed.");

    // Built by hand to reach the lines for notes, problems and hints, which the call above does
    // not produce.
    DraftRecordsResult made;
    // The 3 is the item number to be shown. It comes from the request, not from the outcome's
    // place in the list, which is first here.
    DraftOutcome noted(DraftRequest{3, flats, std::nullopt, {id(1)}, Json::object(), std::nullopt, {}, 0});
    // Title and uid in the answer are read from the record, so a real draft from the call above is
    // reused.
    noted.record = result.outcomes[0].record;
    noted.notes = {"a note"};
    noted.problems = {"a problem"};
    noted.hints = {"a hint"};
    made.outcomes = {noted};
    // Below the record's line a note is only indented, a problem is marked "!" and a hint "+". The
    // summary counts the outcome once as "with notes", however many such lines it has.
    EXPECT_EQ(DraftRecordsTool::render(made, workspace.environment()), "1 drafted (1 with notes)\n\n#3 Flats \"Flat 1\" → draft " + uid
                                                  + " · 1 message linked\n   a note\n   ! a problem\n   + a hint");
    // Drafted, but still worth reading because of its extra lines. A draft without any gives
    // false, as in the first call of the repeat test.
    EXPECT_TRUE(made.needsReading());
}

} // namespace draft_records_tool_test
} // namespace pellum::dorvik::test
