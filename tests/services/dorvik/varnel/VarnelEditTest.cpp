// Building proposed changes of a collection, the update_collection tool, the counts, the
// confirm and file-fit cards and applying, over a controller with fake neighbours.
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_edit_test {

using ::pellum::test::await;
using Json = utils::JsonSchema::Json;

// Drives the edit side of a VarnelController over collections held in memory. The usual path is to
// inspect the collection, build or propose an edit from JSON, run countEditEffects where counts
// matter, then answer the card from editQuestion and check the edit's status and the words of the
// reply. That order matters: an edit of a collection not yet inspected is refused, and the card
// can show numbers and a fill option only once the counts are on the edit. SetUp gives each test
// fresh collections and a fresh controller, so tests share no state.
class VarnelEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both copies start equal, so a difference between device and server can come only from
        // what a test does afterwards.
        m_fake.local = {ordersCollection()};
        m_fake.remote = m_fake.local;
        startController();
    }

    //! A controller over the harness and the fake collections, in place of the one before.
    void startController()
    {
        // The ports are taken anew at each call. A test that changes the harness first, for
        // example with offer(), has to call this again to get a controller that knows of the
        // change.
        VarnelControllerPorts ports = m_harness.ports();
        // The real English table and plural forms replace the harness's texts, because the tests
        // compare whole sentences and not keys.
        ports.text = tableText;
        ports.plural = tablePlural;
        ports.collections = m_fake.ports();
        // The new controller is built before the assignment destroys the old one. Inspections
        // belong to a controller's conversation, so a test that restarts must inspect again
        // afterwards.
        m_controller = std::make_unique<VarnelController>(std::move(ports));
        await(m_controller->initialize());
    }

    // Goes through the tool as the model would and drops the answer. What the tests need is the
    // side effect: the collection's uid lands in inspectedCollections, and buildEdit refuses an
    // entry without it.
    void inspect(const char* name = "Orders")
    {
        const DorvikLlmTool tool = m_controller->edits().inspectCollectionTool();
        await(tool.handler()("call_inspect", Json{{"collection", name}}, {}, m_controller->conversation()));
    }

    //! The problems of building \a entry; empty when it built.
    std::vector<std::string> problemsOf(const char* entry, bool forPlan = false)
    {
        // The built edit is thrown away, so a call here leaves no proposal behind. Just the
        // validation exception is turned into a list; another exception leaves the helper and
        // fails the test.
        try {
            m_controller->edits().buildEdit(Json::parse(entry), forPlan);
        } catch (const ToolValidationException& failed) {
            return failed.errors();
        }
        return {};
    }

    // Builds without storing: the result does not become the latest proposal, and a later build
    // does not start from it. Use propose() when the next entry must build on this one.
    CollectionEditPtr built(const char* entry)
    {
        return m_controller->edits().buildEdit(Json::parse(entry));
    }

    //! Runs update_collection with \a entry and answers the proposal it stored.
    CollectionEditPtr propose(const char* entry)
    {
        // The tool takes a list of entries, so the single entry is wrapped in an array of one.
        const Json args = Json{{"edits", Json::array({Json::parse(entry)})}};
        await(m_controller->edits().updateCollectionTool().handler()("call_propose", args, {}, m_controller->conversation()));
        // Proposals are keyed by the collection's uid, "orders", not by its name. at() throws when
        // the tool stored none, so a missing proposal fails here and not later on a null pointer.
        return m_controller->edits().latest().at(QStringLiteral("orders"));
    }

    //! Runs update_collection with \a edits and answers the card's tap on \a option.
    VarnelDone tap(const CollectionEditPtr& edit, int option)
    {
        // The card is made straight from the edit, without the tool, so the edit may come from
        // built() and carries counts only if the test ran countEditEffects on it first. The option
        // is a zero-based index.
        VarnelQuestionPtr card = m_controller->edits().editQuestion({edit}, false);
        const VarnelAfterWords after = await(card->onReply(VarnelPicked{option}));
        // std::get throws when the tap leads to another card instead of ending the matter, so this
        // helper does not suit edits that leave files behind which no longer fit.
        return std::get<VarnelDone>(after);
    }

    // Members are destroyed in reverse order, so the controller goes before the fake and the
    // harness that supplied its ports. Keep it last.
    VarnelHarness m_harness;
    FakeCollections m_fake;
    std::unique_ptr<VarnelController> m_controller;
};

// Needs no controller: the text is made from a collection alone. The fields differ so that each
// shows another part of the line format, such as the primary mark, the unique mark or the option
// list.
TEST(InspectText, EveryFieldWithItsTypeMarksDescriptionAndOptions)
{
    using collection::FieldType;
    const QString c = QStringLiteral("visits");
    collection::Collection::Make make;
    make.uid = c;
    make.organisation = QStringLiteral("org");
    make.name = QStringLiteral("Visits");
    // The line break must come through as it stands, since the expected text has the rule on two
    // lines.
    make.description = QStringLiteral("One visit.\nAdd when: someone books.");
    // Day has a null description, so its line ends after the type without a dash. Tags has an
    // empty option list, so no "Options:" follows its description. The two date fields differ in
    // dateType alone, which is what turns the type into "date only" or "date and time".
    make.fields = {
        makeField(FieldType::text, QStringLiteral("f-who"), c, 0, QStringLiteral("Who"), "{}", QStringLiteral("Who came.")),
        makeField(FieldType::date, QStringLiteral("f-day"), c, 1, QStringLiteral("Day"), R"({"dateType":"date"})", QString()),
        makeField(FieldType::date, QStringLiteral("f-at"), c, 2, QStringLiteral("At"), R"({"dateType":"datetime"})",
                  QStringLiteral("When they arrived.")),
        makeField(FieldType::status, QStringLiteral("f-stage"), c, 3, QStringLiteral("Stage"),
                  R"({"options":[{"uid":"s-new","label":"New","value":"New","color":"blue"},)"
                  R"({"uid":"s-done","label":"Done","value":"Done","color":"emerald"}]})",
                  QStringLiteral("Where it stands.")),
        makeField(FieldType::multiSelect, QStringLiteral("f-tags"), c, 4, QStringLiteral("Tags"), R"({"options":[]})",
                  QStringLiteral("Flags.")),
        makeField(FieldType::text, QStringLiteral("f-code"), c, 5, QStringLiteral("Code"), R"({"unique":true})",
                  QStringLiteral("The booking code.")),
    };
    // The primary field is named by uid on the collection, not by a flag on the field, and this is
    // what puts [primary] behind Who.
    make.primaryFieldUid = QStringLiteral("f-who");
    EXPECT_EQ(varnelInspectText(collection::Collection::make(std::move(make))),
              "Visits\n\nExtraction rule:\nOne visit.\nAdd when: someone books.\n\nFields:\n"
              "- Who (text) [primary] — Who came.\n"
              "- Day (date only)\n"
              "- At (date and time) — When they arrived.\n"
              "- Stage (status) — Where it stands. Options: New, Done.\n"
              "- Tags (multi_select) — Flags.\n"
              "- Code (text) [unique] — The booking code.\n"
              "Every record also has a Created time and an Updated time, which search_records can filter on.");
}

TEST_F(VarnelEditTest, InspectMatchesTheNameExactlyAndShowsItsProgress)
{
    const DorvikLlmTool tool = m_controller->edits().inspectCollectionTool();
    std::vector<std::string> progress;
    const ToolAnswer answer = await(tool.handler()(
        "call_inspect", Json{{"collection", "Orders"}},
        [&progress](const std::string& text, const auto&) { progress.push_back(text); }, m_controller->conversation()));
    // rfind with position 0 can match only at the very start, so this is a prefix check. The rest
    // of the description is left out of the comparison.
    EXPECT_EQ(answer.text.rfind("Orders\n\nExtraction rule:\nOne order a customer places", 0), 0u) << answer.text;
    // The line breaks at both ends pin the whole line, so text added before the dash or after the
    // options would fail the test.
    EXPECT_NE(answer.text.find("\n- Colour (select) — The paint colour the customer chose; 'navy' and 'sky' both count as "
                               "Blue. Options: Red, Blue, Green.\n"),
              std::string::npos)
        << answer.text;
    EXPECT_EQ(progress, std::vector<std::string>{"Reading Orders..."});
    // The set holds the uid, so a later rename of the collection does not undo the inspection.
    EXPECT_TRUE(m_controller->conversationState().inspectedCollections.contains(QStringLiteral("orders")));
    // Near misses by case and by a leading blank. "orders" is also the collection's uid, so this
    // shows that a uid is not taken for a name either. buildEdit is looser: there "orders" does
    // find Orders.
    for (const char* other : {"orders", " Orders", "ORDERS"}) {
        try {
            await(tool.handler()("call_inspect", Json{{"collection", other}}, {}, m_controller->conversation()));
            // ADD_FAILURE records the failure and goes on, so the remaining names are still tried.
            ADD_FAILURE() << other << " was taken for Orders";
        } catch (const ToolValidationException& refused) {
            EXPECT_EQ(refused.errors(), std::vector<std::string>{"Collection `" + std::string(other)
                                                                 + "` does not exist. Existing collections: Orders"});
        }
    }
}

TEST_F(VarnelEditTest, SuggestNextStoresOneOrTwoStepsAndRefusesTheRest)
{
    const DorvikLlmTool tool = m_controller->suggestNextTool();
    // One sentence serves every refused shape, so the model gets the full rule whichever part it
    // broke.
    const std::string refusal = "Give one or two `steps`, each with a `label` and either `says` or an `open` app: link.";
    // In order: no step, three steps, a step with both says and open, an open value without the
    // app: prefix, a blank label, a blank says, and no steps at all.
    const std::vector<const char*> refused{
        R"({"steps":[]})",
        R"({"steps":[{"label":"A","says":"a"},{"label":"B","says":"b"},{"label":"C","says":"c"}]})",
        R"({"steps":[{"label":"A","says":"a","open":"app:chats"}]})",
        R"({"steps":[{"label":"A","open":"chats"}]})",
        R"({"steps":[{"label":"  ","says":"a"}]})",
        R"({"steps":[{"label":"A","says":"  "}]})",
        R"({"ask":"Where?"})",
    };
    for (const char* arguments : refused) {
        try {
            await(tool.handler()("call_suggest", Json::parse(arguments), {}, m_controller->conversation()));
            ADD_FAILURE() << arguments << " was taken";
        } catch (const ToolValidationException& failed) {
            EXPECT_EQ(failed.errors(), std::vector<std::string>{refusal}) << arguments;
        }
    }
    // Checked before the accepted call below, so it proves that none of the refused calls left a
    // part of its steps behind.
    EXPECT_TRUE(m_controller->conversationState().suggestions.empty());

    // The array has three entries, one of them a bare string. That one is passed over and does not
    // count, so two steps remain and the limit of two holds. The blanks around the texts are there
    // to be trimmed.
    const ToolAnswer shown = await(tool.handler()(
        "call_suggest",
        Json::parse(R"({"ask":"  Check them now? ","steps":["not a step",{"label":" Open chats ","open":" app:chats "},)"
                    R"({"label":"Check","says":" Check my orders "}]})"),
        {}, m_controller->conversation()));
    EXPECT_EQ(shown.text, "Shown under your reply. Finish your reply in words.");
    // The parts of a step are label, open and says. The one that was not given is nullopt and not
    // an empty string.
    EXPECT_EQ(m_controller->conversationState().suggestions,
              (std::vector<VarnelSuggestedStep>{{QStringLiteral("Open chats"), QStringLiteral("app:chats"), std::nullopt},
                                                {QStringLiteral("Check"), std::nullopt, QStringLiteral("Check my orders")}}));
    EXPECT_EQ(m_controller->conversationState().suggestionAsk, QStringLiteral("Check them now?"));
}

TEST_F(VarnelEditTest, ACollectionNotInspectedFailsWithThatSentenceAlone)
{
    // The entry also holds `delete`, which is a problem of its own once the collection is
    // inspected. Here the missing inspection ends the check, so it is the sole sentence. The
    // answer uses the stored name Orders although the entry says "orders".
    EXPECT_EQ(problemsOf(R"({"collection":"orders","delete":true})"),
              std::vector<std::string>{"Call inspect_collection on \"Orders\" first, so what you change is written against "
                                       "what is there."});
    // An unknown collection is told as unknown; asking to inspect it would lead nowhere.
    EXPECT_EQ(problemsOf(R"({"collection":"Invoices"})"),
              std::vector<std::string>{"Collection `Invoices` does not exist. Existing collections: Orders"});
}

TEST_F(VarnelEditTest, FieldChangesNeedARuleDecisionFirst)
{
    inspect();
    // The entry lacks `rule_unchanged_because`, which other tests give along with a removed field.
    // Without a decision on the rule the removal is not accepted, however valid it is otherwise.
    const auto problems = problemsOf(R"({"collection":"Orders","remove_fields":["Weight"]})");
    ASSERT_EQ(problems.size(), 2u);
    // Compared by its start, because the message goes on to quote the collection's whole
    // description.
    EXPECT_EQ(problems[0].rfind("Before proposing field changes to Orders, decide whether they change what counts as a "
                                "record there. Its description reads:\nOne order a customer places",
                                0),
              0u);
    EXPECT_EQ(problems[1].rfind("It says what a record is and what to skip", 0), 0u);
}

// One entry that must not build, with the full list of problems in the order they are reported.
// The lists are compared for equality, so an additional problem fails a case just as a missing one
// does.
struct BuildCase
{
    // Becomes the test's suffix, so it must be unique and made of letters and digits without
    // blanks.
    const char* name;
    const char* entry;
    std::vector<std::string> problems;
};

// Inherits the fixture, so SetUp runs anew for each case and no case sees another's proposal.
class VarnelBuildEdit : public VarnelEditTest, public ::testing::WithParamInterface<BuildCase>
{
};

TEST_P(VarnelBuildEdit, CollectsEveryProblem)
{
    // Without this each case for Orders would end at the request to inspect first and its own
    // problems would not be reached.
    inspect();
    EXPECT_EQ(problemsOf(GetParam().entry), GetParam().problems);
}

// Must follow the names and order in ordersCollection(), as the message for an unknown field lists
// them that way.
const char* kFields = "Name, Colour, Amount, Stage, Weight, Photos, Tags";

// Rules worth noting: "weight" matches Weight, so field names ignore case. Tags may lose its last
// option while Stage may not, because the rule is for status fields, so that case has one problem
// and not two. UnknownFieldsAndOptions yields four problems from three fields, two of them from
// Colour, so checking goes on after the first. NothingToChange repeats stored values, which leave
// no change and bring no question about the rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, VarnelBuildEdit,
    ::testing::Values(
        BuildCase{"RemovedAndUpdated",
                  R"({"collection":"Orders","rule_unchanged_because":"same orders","remove_fields":["Weight"],
                      "update_fields":[{"field":"weight","description":"Kilograms."}]})",
                  {"`update_fields[0]` (\"weight\"): Weight is being removed. Leave it out of `update_fields`, or out of "
                   "`remove_fields` to keep it."}},
        BuildCase{"StatusEmptiedOfOptions",
                  R"({"collection":"Orders","rule_unchanged_because":"same","update_fields":[
                      {"field":"Stage","remove_options":["New","Done"]},{"field":"Tags","remove_options":["Urgent"]}]})",
                  {"`update_fields[0]` (\"Stage\"): a status field keeps at least one option. Add the one that replaces "
                   "them in the same entry."}},
        BuildCase{"RemovedPrimaryWithoutAReplacement",
                  R"({"collection":"Orders","rule_unchanged_because":"same","remove_fields":["Name"]})",
                  {"Name is the primary field of Orders. Give `primary_field` to say which field takes its place."}},
        BuildCase{"AddingAKeptName",
                  R"({"collection":"Orders","rule_unchanged_because":"same","add_fields":[
                      {"name":"colour","type":"text","description":"d"}]})",
                  {"`add_fields` (\"colour\"): Orders already has a field called colour, and an existing field cannot be "
                   "replaced. To change it, use `update_fields`; to start it over, remove it in `remove_fields` and add "
                   "it under another name."}},
        BuildCase{"UnknownFieldsAndOptions",
                  R"({"collection":"Orders","rule_unchanged_because":"same","remove_fields":["Size"],
                      "update_fields":[{"field":"Colour","remove_options":["Purple"],"add_options":[{"label":"Red","color":"red"}]},
                      {"field":"Amount","unit":"kg"}]})",
                  {std::string("`remove_fields[0]`: Orders has no field called Size. Its fields: ") + kFields + ".",
                   "`update_fields[0]` (\"Colour\"): `remove_options[0]`: Colour has no option \"Purple\". Its options: "
                   "Red, Blue, Green.",
                   "`update_fields[0]` (\"Colour\"): Colour already has the option \"Red\".",
                   "`update_fields[1]` (\"Amount\"): `unit` only applies to a number field, and Amount is a price field. "
                   "A price takes `currency`."}},
        BuildCase{"NothingToChange",
                  R"({"collection":"Orders","rename":"Orders","update_fields":[{"field":"Amount","currency":"AED"}]})",
                  {"There is nothing to change: everything given matches the collection as it is."}},
        BuildCase{"KeysOutsideTheVocabulary",
                  R"({"collection":"Orders","delete":true,"primary_field":"Photos"})",
                  {"`delete` is not something this tool can do. You cannot change a field's type, whether a field already "
                   "there is unique, rename an option, or delete a collection: records hold values that depend on them. "
                   "Do not look for another way. Tell the user plainly that you cannot change that; a type is changed by "
                   "removing the field and adding a new one, whether a field is unique is changed in that column's "
                   "settings, and a collection is deleted in its settings.",
                   "`primary_field`: a file field cannot be the primary field. Use one of: text, number, price, date, "
                   "select, status, contact — usually the text field that names the record."}}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

TEST_F(VarnelEditTest, PlanModeRefusesPrimaryAndRename)
{
    inspect();
    // The last argument turns on the plan rules. A new field is given here without a rule
    // decision, yet just two problems come back, so a plan is not asked for one. It may add fields
    // but not rename the collection or move its primary field.
    const auto problems = problemsOf(R"({"collection":"Orders","rename":"Sales","reason":"r","add_fields":[
        {"name":"Due","type":"date","description":"d","primary":true}]})",
                                     true);
    // ASSERT and not EXPECT, because the next lines index into the list.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].rfind("`rename` is not something this tool can do. A design only adds fields", 0), 0u);
    EXPECT_EQ(problems[1], "`add_fields` (\"Due\"): the primary field of an existing collection cannot be changed. Leave "
                           "out `primary`.");
}

TEST_F(VarnelEditTest, ASecondEntryBuildsOnTheProposalStillWaiting)
{
    inspect();
    // This one goes through the tool, so it is stored and the builds below start from it. They use
    // built(), which stores nothing, and so each of them starts from this first proposal and not
    // from the one before.
    const CollectionEditPtr first = propose(R"({"collection":"Orders","rule_unchanged_because":"same","add_fields":[
        {"name":"Due date","type":"date","description":"When it is promised."}],
        "update_fields":[{"field":"Colour","remove_options":["Blue"]}]})");
    ASSERT_EQ(first->added.size(), 1u);
    // The key is derived from the name: lower case, with the blank turned into an underscore.
    EXPECT_EQ(first->added[0]->key(), QStringLiteral("due_date"));
    EXPECT_TRUE(m_controller->edits().isEditExpanded(*first)) << "the newest proposal starts open";

    // Only a rename: no rule decision is asked, the new field and the removed option stay.
    const CollectionEditPtr second = built(R"({"collection":"Orders","update_fields":[{"field":"Weight","rename":"Mass"}]})");
    ASSERT_EQ(second->added.size(), 1u);
    // The same uid shows that the waiting field is carried over and not made a second time.
    EXPECT_EQ(second->added[0]->uid(), first->added[0]->uid());
    // Colour still has Blue removed from the first proposal, and Weight gains its new name from
    // this entry, which makes two changed fields in that order.
    ASSERT_EQ(second->changed.size(), 2u);
    EXPECT_EQ(second->changed[0].removedOptions().size(), 1u);
    EXPECT_EQ(second->changed[1].newName(), QStringLiteral("Mass"));

    // Adding Blue back restores the stored option, with its uid and place: no option is removed.
    const CollectionEditPtr third =
        built(R"({"collection":"Orders","rule_unchanged_because":"same","update_fields":[
            {"field":"Colour","add_options":[{"label":"Blue","color":"cyan"}]}]})");
    // The rename to Mass is absent as well, since the second edit was not stored. Taking back the
    // removal of Blue leaves Colour equal to the stored field, and a field without a difference is
    // not listed. The colour cyan given in the entry does not count as one.
    ASSERT_EQ(third->changed.empty(), true) << "Colour is back as stored";
    // Removing the proposed field drops it without any removal.
    const CollectionEditPtr dropped =
        built(R"({"collection":"Orders","rule_unchanged_because":"same","remove_fields":["due date"],"rename":"Sales"})");
    // Due date exists in the proposal alone, so no stored field is lost and `removed` stays empty.
    // It is found by "due date" in lower case.
    EXPECT_TRUE(dropped->added.empty());
    EXPECT_TRUE(dropped->removed.empty());
    EXPECT_EQ(dropped->rename, QStringLiteral("Sales"));
}

TEST_F(VarnelEditTest, TheWalkthroughChangeAsksWithTheDestructiveTitleAndApplies)
{
    inspect();
    // Blue and Weight are each held by 3 records. The title says about 3 and not 6, so the two
    // counts are not added up; the same records may hold both.
    m_fake.optionHolding[QStringLiteral("o-blue")] = 3;
    m_fake.holding[QStringLiteral("f-weight")] = 3;
    const Json args = Json::parse(R"({"edits":[{"collection":"Orders","rule_unchanged_because":"same orders",
        "add_fields":[{"name":"Due date","type":"date","description":"When it is promised."}],
        "remove_fields":["Weight"],
        "update_fields":[{"field":"Colour","remove_options":["Blue"]}]}]})");
    const ToolAnswer answer =
        await(m_controller->edits().updateCollectionTool().handler()("call_update", args, {}, m_controller->conversation()));
    // The tool does not wait for the user. It answers at once and leaves the card in the
    // conversation state, where the test picks it up.
    EXPECT_EQ(answer.text, "Waiting for the user to answer.");
    const auto& pending = m_controller->conversationState().pendingQuestion;
    ASSERT_TRUE(pending);
    const VarnelQuestion& card = *pending->question;
    EXPECT_EQ(card.title, QStringLiteral("Apply changes to Orders? This deletes values from about 3 records."));
    // The fake's refill count is 0 by default, so there is no second option to apply and fill.
    ASSERT_EQ(card.options.size(), 1u);
    EXPECT_TRUE(card.options[0].primary);
    EXPECT_TRUE(card.options[0].destructive);
    EXPECT_EQ(card.skipLabel, QStringLiteral("Discard"));
    EXPECT_EQ(card.hint, QStringLiteral("Or tell me what to change…"));
    const CollectionEditPtr edit = m_controller->edits().latest().at(QStringLiteral("orders"));
    // The test did not call countEditEffects. The number is on the edit because the tool counted
    // before it made the card.
    EXPECT_EQ(edit->optionHolders.at(QStringLiteral("o-blue")), 3);

    const VarnelAfterWords after = await(card.onReply(VarnelPicked{0}));
    const VarnelDone& done = std::get<VarnelDone>(after);
    EXPECT_EQ(edit->status, CollectionEditStatus::applied);
    // The saved changes are told to the model field by field. Colour appears twice, once as a
    // field to fill again and once for its removed option, since records that held Blue may now
    // need another value.
    EXPECT_EQ(done.text, "The user applied these changes to Orders, and they are saved:\n- Orders — new fields: Due date; "
                         "removed fields: Weight; fills Due date, Colour on existing records; updated Colour, removed "
                         "options Blue");
    const collection::Collection& stored = m_fake.stored(QStringLiteral("orders"));
    QStringList names;
    for (const collection::SchemaFieldPtr& field : stored.fields())
        names << field->name();
    // Weight is gone, the others keep their order and the new field goes to the end.
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("Name,Colour,Amount,Stage,Photos,Tags,Due date"));
    // Colour is still at index 1, because the removed Weight came after it.
    const auto colour = std::dynamic_pointer_cast<const collection::OptionsSchemaField>(stored.fields()[1]);
    ASSERT_EQ(colour->options().size(), 2u);
    // Green moves up from index 2 to 1 once Blue is gone.
    EXPECT_EQ(colour->options()[1].label, QStringLiteral("Green"));
    EXPECT_EQ(m_fake.offered.size(), 1u) << "the new and changed fields join the fill offer";
}

TEST_F(VarnelEditTest, AFieldRenamedInBetweenIsAConflictAndNothingIsWritten)
{
    inspect();
    // Built while the field is still called Colour. The edit has to exist before the rename below,
    // or there would be nothing out of date about it.
    const CollectionEditPtr first =
        built(R"({"collection":"Orders","rule_unchanged_because":"same","update_fields":[{"field":"Colour","description":"Paint."}]})");
    // Changes the stored collection behind the proposal's back, as another device or a settings
    // page could. Field 1 is Colour; the parts left as nullopt stay as they are.
    collection::Collection renamed = m_fake.stored(QStringLiteral("orders"));
    std::vector<collection::SchemaFieldPtr> fields = renamed.fields();
    fields[1] = fields[1]->copyWith(collection::SchemaField::Changes{QStringLiteral("Paint"), std::nullopt, std::nullopt});
    collection::Collection::Changes changes;
    changes.fields = fields;
    m_fake.replace(renamed.copyWith(changes));

    const VarnelDone done = tap(first, 0);
    EXPECT_EQ(first->status, CollectionEditStatus::failed);
    // The stored collection is compared before the write, so a conflict costs nothing and leaves
    // no half-applied change.
    EXPECT_EQ(m_fake.writes, 0);
    EXPECT_EQ(done.text, "The changes to Orders were not saved: This collection changed after the proposal, so nothing "
                         "was applied. Ask again to see its current state. If the user still wants them, read the "
                         "collection again with inspect_collection and propose them again.");
}

TEST_F(VarnelEditTest, AServerFailureIsNotSavedWhileALocalFailureAfterTheServerIs)
{
    inspect();
    // The write fails on the server, so neither copy changes and the edit ends as failed.
    m_fake.failure = FakeCollections::Failure::server;
    const CollectionEditPtr lost =
        built(R"({"collection":"Orders","rule_unchanged_because":"same","update_fields":[{"field":"Colour","description":"Paint."}]})");
    EXPECT_NE(tap(lost, 0).text.find("were not saved: something went wrong"), std::string::npos);
    EXPECT_EQ(lost->status, CollectionEditStatus::failed);

    // Now the server takes the write and just this device's copy fails to follow. Telling the user
    // it was not saved would be untrue, so the edit counts as applied.
    m_fake.failure = FakeCollections::Failure::localAfterServer;
    // The same entry as before still builds, because the failed attempt left the description
    // unchanged. Had it been saved, this would be refused as nothing to change.
    const CollectionEditPtr saved =
        built(R"({"collection":"Orders","rule_unchanged_because":"same","update_fields":[{"field":"Colour","description":"Paint."}]})");
    const VarnelDone done = tap(saved, 0);
    EXPECT_EQ(saved->status, CollectionEditStatus::applied);
    EXPECT_EQ(done.text.find("were not saved"), std::string::npos) << done.text;
    // The counter covers both attempts, so 1 also shows that the failure on the server caused no
    // refresh.
    EXPECT_EQ(m_fake.refreshes, 1) << "the collection is read again from the server";
    EXPECT_EQ(m_fake.stored(QStringLiteral("orders")).fields()[1]->description(), QStringLiteral("Paint."))
        << "this device's copy matches the server again";

    // The next proposal is checked against the refreshed copy: no false conflict.
    m_fake.failure = FakeCollections::Failure::none;
    // The description differs from "Paint." on purpose, as an entry equal to the stored field
    // would not build.
    const CollectionEditPtr next =
        built(R"({"collection":"Orders","rule_unchanged_because":"same","update_fields":[{"field":"Colour","description":"Paint colour."}]})");
    tap(next, 0);
    EXPECT_EQ(next->status, CollectionEditStatus::applied) << next->error.value_or(QString()).toStdString();
}

TEST_F(VarnelEditTest, AFailedCountStillWarnsOfDeletedValues)
{
    inspect();
    m_fake.countFails = true;
    const CollectionEditPtr edit =
        built(R"({"collection":"Orders","rule_unchanged_because":"same","remove_fields":["Weight"]})");
    // A failed count does not throw. It is noted on the edit, so the user can still decide, with a
    // warning that has no number.
    await(m_controller->edits().countEditEffects(edit));
    EXPECT_TRUE(edit->countFailed);
    EXPECT_EQ(m_controller->edits().editQuestion({edit}, false)->title,
              QStringLiteral("Apply changes to Orders? This deletes values from records."));

    // A rename deletes no values, so the title has no warning even though counting still fails
    // here.
    const CollectionEditPtr words =
        built(R"({"collection":"Orders","update_fields":[{"field":"Weight","rename":"Mass"}]})");
    await(m_controller->edits().countEditEffects(words));
    EXPECT_EQ(m_controller->edits().editQuestion({words}, false)->title, QStringLiteral("Apply changes to Orders?"));
}

TEST_F(VarnelEditTest, RefillableRecordsOfferApplyAndFill)
{
    inspect();
    // The number of existing records the fake reports as able to be filled again from their chats.
    m_fake.refill = 12;
    const CollectionEditPtr edit = built(R"({"collection":"Orders","rule_unchanged_because":"same","add_fields":[
        {"name":"Due date","type":"date","description":"When it is promised."}]})");
    await(m_controller->edits().countEditEffects(edit));
    const VarnelQuestionPtr card = m_controller->edits().editQuestion({edit}, false);
    ASSERT_EQ(card->options.size(), 2u);
    // With a fill on offer, the main button moves to the second option. Plain apply stays
    // available but is not the suggested one.
    EXPECT_FALSE(card->options[0].primary);
    // Nothing is removed, so neither values nor options are lost.
    EXPECT_FALSE(card->options[0].destructive);
    EXPECT_EQ(card->options[1].label, QStringLiteral("Apply and fill 12 records"));
    EXPECT_TRUE(card->options[1].primary);
    // Words typed instead of a tap do not settle the card. They come back with a description of
    // what is on it, including the fill option, and the same card can still be answered, as the
    // tap below shows.
    const VarnelHeard heard = std::get<VarnelHeard>(await(card->onWords(QStringLiteral("also add a size"))));
    EXPECT_TRUE(heard.state.contains(QStringLiteral("\"Apply and fill 12 records\" also fills 12 records")));

    // Option 0 applies without filling. The reply then mentions the 12 records so that the model
    // can offer it, and the empty `filled` list confirms that nothing was started.
    const VarnelDone offered = std::get<VarnelDone>(await(card->onReply(VarnelPicked{0})));
    EXPECT_NE(offered.text.find("12 records of Orders came from chats before these changes and could have Due date filled."),
              std::string::npos);
    EXPECT_EQ(offered.text.find("suggest_next"), std::string::npos) << "the offer names no tool this conversation lacks";
    EXPECT_EQ(offered.text.find("fill_records"), std::string::npos);
    EXPECT_TRUE(m_fake.filled.empty());

    // A second edit is needed because the first one is already applied. The fake still reports 12,
    // as filling is not simulated.
    const CollectionEditPtr again = built(R"({"collection":"Orders","rule_unchanged_because":"same","add_fields":[
        {"name":"Size","type":"text","description":"The size."}]})");
    await(m_controller->edits().countEditEffects(again));
    // Option 1 applies and starts the fill in one tap, so the reply speaks of a running fill and
    // not of an offer.
    const VarnelDone filled = tap(again, 1);
    EXPECT_NE(filled.text.find("Filling 12 records in the background."), std::string::npos);
    EXPECT_EQ(m_fake.filled.size(), 1u);
}

TEST_F(VarnelEditTest, TheFillOfferNamesTheFillToolsOnceTheConversationHasThem)
{
    // The tools have to be offered before the controller is made, so the one from SetUp is
    // replaced. The new one has an empty conversation, hence the inspection after it.
    m_harness.offer({VarnelTool::suggestNext, VarnelTool::fillRecords});
    startController();
    inspect();
    m_fake.refill = 12;
    const CollectionEditPtr edit = built(R"({"collection":"Orders","rule_unchanged_because":"same","add_fields":[
        {"name":"Due date","type":"date","description":"When it is promised."}]})");
    await(m_controller->edits().countEditEffects(edit));
    const VarnelDone offered =
        std::get<VarnelDone>(await(m_controller->edits().editQuestion({edit}, false)->onReply(VarnelPicked{0})));
    // Same edit and tap as in the test above; the difference is that the tools are now named, with
    // the rule that filling waits for the user's yes.
    EXPECT_NE(offered.text.find("could have Due date filled. Offer to fill them with suggest_next, naming how many records; "
                                "call fill_records with those fields only when they say so."),
              std::string::npos)
        << offered.text;
}

TEST_F(VarnelEditTest, FilesThatNoLongerFitAskFirstAndCanBeTrimmed)
{
    inspect();
    // Three records whose photos do not fit once the field takes a single image. Misfits are kept
    // by field uid as sets of record uids.
    m_fake.misfitsByField[QStringLiteral("f-photos")] = {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")};
    // No rule decision is given and none is asked, because `multiple` does not touch what counts
    // as a record.
    const CollectionEditPtr edit =
        built(R"({"collection":"Orders","update_fields":[{"field":"Photos","multiple":false}]})");
    await(m_controller->edits().countEditEffects(edit));
    // Without the count above the edit would know of no misfits, and the tap would not bring up
    // the second card.
    ASSERT_EQ(edit->misfitRecords().size(), 3u);
    const VarnelQuestionPtr confirm = m_controller->edits().editQuestion({edit}, false);
    // The tap on apply does not apply yet. It leads to a second card, since removing files needs
    // an answer of its own.
    const VarnelAfterWords tapped = await(confirm->onReply(VarnelPicked{0}));
    const VarnelQuestionPtr files = std::get<VarnelFollowUp>(tapped).question;
    EXPECT_EQ(files->title, QStringLiteral("3 records hold more files in Photos than it will take, or files of another "
                                           "kind. Remove the ones that don't fit, keeping the first, or let them keep them?"));
    EXPECT_EQ(edit->status, CollectionEditStatus::proposed) << "nothing is applied before the file-fit answer";
    // Skipping the second card is a step back and not a discard: it returns the very same confirm
    // card, and the edit stays proposed.
    EXPECT_EQ(std::get<VarnelFollowUp>(await(files->onReply(VarnelSkipped{}))).question, confirm) << "back";

    // The file card is answered again after the step back, so going back does not use it up.
    // Option 0 removes the files that do not fit.
    const VarnelDone done = std::get<VarnelDone>(await(files->onReply(VarnelPicked{0})));
    EXPECT_EQ(edit->status, CollectionEditStatus::applied);
    // One call for the Photos field with all three records, not one call for each record.
    ASSERT_EQ(m_fake.trimmed.size(), 1u);
    EXPECT_EQ(m_fake.trimmed[0].second.size(), 3);
    EXPECT_NE(done.text.find("On 3 records, files the changed file fields no longer take were removed"), std::string::npos);
}

TEST_F(VarnelEditTest, AFailedTrimIsToldAsAFailureNotAsFilesRemoved)
{
    inspect();
    m_fake.misfitsByField[QStringLiteral("f-photos")] = {QStringLiteral("r1"), QStringLiteral("r2")};
    // The schema is written first and the files are trimmed afterwards, so this failure comes when
    // the change is already saved.
    m_fake.trimFailure = "disk full";
    const CollectionEditPtr edit =
        built(R"({"collection":"Orders","update_fields":[{"field":"Photos","multiple":false}]})");
    await(m_controller->edits().countEditEffects(edit));
    const VarnelAfterWords tapped = await(m_controller->edits().editQuestion({edit}, false)->onReply(VarnelPicked{0}));
    const VarnelQuestionPtr files = std::get<VarnelFollowUp>(tapped).question;

    const VarnelDone done = std::get<VarnelDone>(await(files->onReply(VarnelPicked{0})));
    EXPECT_EQ(edit->status, CollectionEditStatus::applied) << "the schema change itself was saved";
    // The fake notes the attempt even though it fails, so this shows that trimming was tried and
    // not skipped.
    ASSERT_EQ(m_fake.trimmed.size(), 1u);
    EXPECT_EQ(done.text.find("files the changed file fields no longer take were removed"), std::string::npos) << done.text;
    // The reason from the port is passed on in brackets. The reply says that some records may
    // still hold the files, because a failure part of the way leaves it unknown how many were
    // done.
    EXPECT_NE(done.text.find("The user chose to remove the files the changed file fields no longer take from 2 records, "
                             "but removing them failed (disk full). Some of those records may still hold them."),
              std::string::npos)
        << done.text;
}

TEST_F(VarnelEditTest, DiscardingRejectsEveryEditAndTheToolPrefixesProblems)
{
    inspect();
    const CollectionEditPtr edit =
        built(R"({"collection":"Orders","update_fields":[{"field":"Weight","rename":"Mass"}]})");
    // A skip of the confirm card is the discard, unlike a skip of the file card, which leads back.
    const VarnelDone done = std::get<VarnelDone>(await(m_controller->edits().editQuestion({edit}, false)->onReply(VarnelSkipped{})));
    EXPECT_EQ(edit->status, CollectionEditStatus::rejected);
    EXPECT_EQ(done.text, "The user discarded these proposed changes to Orders. Nothing was changed.");

    // Three entries with a problem each: an empty new name, the same collection a second time in
    // lower case, and no collection at all. The second is found as a duplicate because the names
    // are matched without case.
    const Json args = Json::parse(R"({"edits":[{"collection":"Orders","rename":""},{"collection":"orders"},{"rename":"x"}]})");
    try {
        await(m_controller->edits().updateCollectionTool().handler()("call_bad", args, {}, m_controller->conversation()));
        FAIL() << "expected problems";
    } catch (const ToolValidationException& failed) {
        // Problems start with the name as the entry gave it, and with the entry's position when
        // there is none. The last line tells the model that one bad entry stops them all, so it
        // must send the whole list again.
        EXPECT_EQ(failed.errors(),
                  (std::vector<std::string>{
                      "Orders: `rename` is empty. Leave it out to keep the name Orders.",
                      "orders: appears more than once in `edits`. Put everything for a collection in one entry.",
                      "`edits[2]`: Collection `` does not exist. Existing collections: Orders",
                      "Nothing was proposed. Fix every problem above and call again with all of the collections, or tell "
                      "the user what you cannot do."}));
    }
}

TEST_F(VarnelEditTest, TheNewestProposalStartsOpenAndAToggleWins)
{
    inspect();
    // built() does not store the edit as the latest, so it is treated as one that is no longer the
    // newest and starts closed.
    const CollectionEditPtr older = built(R"({"collection":"Orders","update_fields":[{"field":"Weight","rename":"Mass"}]})");
    EXPECT_FALSE(m_controller->edits().isEditExpanded(*older));
    // The user's choice overrides the default, which would keep this edit closed.
    m_controller->edits().toggleEdit(*older);
    EXPECT_TRUE(m_controller->edits().isEditExpanded(*older));
}

TEST(VarnelFillRecordsTest, ARefillGoesThroughTheFillQueueAndSaysWhatItStarted)
{
    const collection::Collection orders = ordersCollection();
    // Weight is to be filled as a whole field, Colour for its option Blue. The messages name both,
    // so a field that is in the target through an option alone is not left out.
    const extraction::ExtractionRefillTarget target(orders.uid(), {QStringLiteral("f-weight")},
                                                    {{QStringLiteral("f-colour"), {QStringLiteral("Blue")}}});
    // What the queue can answer: a fill that runs, one that waits behind another, nothing to do,
    // or a start that fails.
    enum class Queue { runs, waits, nothing, unreachable };
    struct Case
    {
        const char* name;
        Queue queue;
        int records;
        int notOnDevice;
        const char* text;
    };
    // The texts also vary with the numbers: 1 gives "record" and 3 gives "records", and the
    // sentence about chats not on this device appears when notOnDevice is above 0, as with the 2
    // in the second case.
    const std::vector<Case> cases{
        {"three records", Queue::runs, 3, 0,
         "Filling Colour, Weight in the background on 3 Orders records, from the messages each came from. Their own "
         "drafts change in place; records already accepted get a change to accept. The user sees how far it has got. "
         "A note tells you when it is done, so do not check on it or call fill_records again."},
        {"one record, two elsewhere", Queue::runs, 1, 2,
         "Filling Colour, Weight in the background on 1 Orders record, from the messages each came from. 2 came from "
         "chats that are not on this device, so they are left as they are. Their own drafts change in place; records "
         "already accepted get a change to accept. The user sees how far it has got. A note tells you when it is done, so "
         "do not check on it or call fill_records again."},
        {"waits", Queue::waits, 0, 0,
         "Another read is already running on this device. Filling Colour, Weight on Orders records waits behind it and "
         "starts by itself when that one is done. Tell the user. A note tells you when it is done, so do not call "
         "fill_records again."},
        {"nothing to fill", Queue::nothing, 0, 1,
         "No Orders record needs Colour, Weight filled from its chats, so nothing was started. 1 came from chats that are "
         "not on this device, so they are left as they are. Tell the user in a line."},
        {"unreachable", Queue::unreachable, 0, 0,
         "Filling could not start: the app could not reach the server. Nothing was changed. Tell the user, and that they "
         "can ask again in a moment."},
    };
    for (const Case& c : cases) {
        // The lists are made anew for each case, so the sizes checked below count the calls of
        // that case alone. The ports write to them by reference, so they must outlive the ports.
        std::vector<extraction::ExtractionFillRequest> begun;
        std::vector<std::pair<QString, QStringList>> taken;
        QStringList dropped;
        VarnelRefillPorts ports;
        ports.dropUnlisted = [&](const QString& uid) { dropped << uid; };
        ports.begin = [&](extraction::ExtractionFillRequest request) {
            begun.push_back(request);
            // The failure comes through the future and not as a throw from the call. It must end
            // as a plain sentence for the model, not as an exception out of varnelFillRecords.
            if (c.queue == Queue::unreachable)
                return Future<extraction::ExtractionFillStart>::failed(
                    std::make_exception_ptr(extraction::ExtractionStartException(QStringLiteral("offline"))));
            extraction::ExtractionFillStart start;
            start.records = c.records;
            start.notOnDevice = c.notOnDevice;
            // The result is told apart by what is set: `fill` means it runs, `queuedStart` means
            // it waits. For Queue::nothing both stay unset, whatever notOnDevice says.
            if (c.queue == Queue::runs)
                start.fill = std::make_shared<extraction::ExtractionFill>(request.conversationId, request.collections,
                                                                          request.kind, nullptr, c.records, request.refillTarget);
            else if (c.queue == Queue::waits)
                start.queuedStart = Future<extraction::ExtractionFillStart>::ready(extraction::ExtractionFillStart{});
            return Future<extraction::ExtractionFillStart>::ready(std::move(start));
        };
        ports.takeFields = [&](QString uid, QStringList fields) {
            taken.emplace_back(uid, fields);
            return Future<void>::ready();
        };
        const extraction::ExtractionAgent agent(QStringLiteral("org"), QStringLiteral("user"), {}, extraction::systemWallClock());
        // Two blanks stand for instructions without content; the request must then carry none.
        EXPECT_EQ(await(varnelFillRecords(ports, {orders}, target, agent, QStringLiteral("conv-1"), QStringLiteral("  "))),
                  c.text)
            << c.name;
        // Stops the test when the refill was not handed over exactly once, before begun[0] is
        // read.
        ASSERT_EQ(begun.size(), 1u) << c.name;
        EXPECT_EQ(begun[0].kind, extraction::ExtractionFillKind::refill);
        EXPECT_EQ(begun[0].conversationId, QStringLiteral("conv-1"));
        ASSERT_TRUE(begun[0].refillTarget) << c.name;
        EXPECT_EQ(begun[0].refillTarget->fieldUids(), target.fieldUids());
        EXPECT_FALSE(begun[0].runInstructions) << "blank instructions are none";
        // The offered fields leave the offer only once the refill could start.
        EXPECT_EQ(taken.size(), c.queue == Queue::unreachable ? 0u : 1u) << c.name;
        // Checked in each case, also when the server is out of reach, so dropping does not depend
        // on whether the refill could start.
        EXPECT_EQ(dropped, QStringList{orders.uid()}) << "the report lists only what this refill meets";
    }

    // No collection matches the target this time. The answer has to come before the queue is
    // asked, so begin fails the test when it is called.
    VarnelRefillPorts never;
    never.begin = [](extraction::ExtractionFillRequest) -> Future<extraction::ExtractionFillStart> {
        ADD_FAILURE() << "a refill of a deleted collection started";
        return Future<extraction::ExtractionFillStart>::ready({});
    };
    const extraction::ExtractionAgent agent(QStringLiteral("org"), QStringLiteral("user"), {}, extraction::systemWallClock());
    EXPECT_EQ(await(varnelFillRecords(never, {}, target, agent, {})), "That collection no longer exists, so nothing was filled.");
}

} // namespace varnel_edit_test
} // namespace pellum::dorvik::varnel::test
