// The agent base: placeholders, the prompt's time form, conversations from agents, the
// shipped templates and the drafting rules, with the rendered prompts as golden files.

#include "DorvikFixtures.h"
#include "DraftingFixtures.h"

#include "core/errors/Errors.h"
#include "services/dorvik/agents/DorvikAgent.h"
#include "services/dorvik/agents/PromptAssets.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"

#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ScopedTimeZone.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace pellum::dorvik {

namespace prompt_test {

// Turns a thrown std::exception into its what() text, so one EXPECT_EQ checks both that the call
// failed and how the failure is worded. A call that returns normally gives "no failure", which
// then shows in the mismatch. Anything thrown that is not a std::exception passes through.
std::string failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// Collects the distinct names written in double braces. A name used twice counts once, and `\w+`
// leaves out forms such as `{{ x }}` or `{{a-b}}`, which the filling cases below also expect to
// stay plain text.
std::set<std::string> placeholdersOf(const std::string& text)
{
    // Static, so the expression is compiled on the first call only and reused for each template.
    static const std::regex placeholder(R"(\{\{(\w+)\}\})");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

//! An agent over the location template, or over \a path with \a values.
class TemplateAgent final : public DorvikAgent
{
public:
    TemplateAgent(std::string path, PromptValues values) : m_path(std::move(path)), m_values(std::move(values)) {}
    // Renders anew on each call from the stored path and values, so an unbound name shows up when
    // the prompt is asked for, not when the agent is built.
    Future<std::string> systemPrompt() override { return renderPrompt(m_path, m_values); }
    std::vector<DorvikLlmTool> tools() const override
    {
        // Counts the calls, which lets the conversation tests tell how often, and whether at all,
        // the tools were read. tools() is const, hence the mutable counter.
        ++reads;
        return {test::namedTool("search_locations"), test::namedTool("respond")};
    }
    std::string spanName() const override { return agent_templates::kSearchLocationSpan; }

    mutable int reads = 0;

private:
    std::string m_path;
    PromptValues m_values;
};

// Reads an ISO time. The texts passed in end in Z and so are taken as UTC whatever the machine's
// zone; without a suffix Qt would read them as local time and toUTC() would shift them.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

} // namespace prompt_test

using namespace prompt_test;

TEST(RenderPrompt, FillsPlaceholdersInOnePass)
{
    struct Case
    {
        const char* what;
        std::string text;
        PromptValues values;
        std::string expected;
    };
    // The rows fix what counts as a placeholder and that filled text is not scanned again: with x
    // = `{{y}}` and y = 2, `{{x}} {{y}}` becomes `{{y}} 2`, not `2 2`. In `{{{x}}}` the inner pair
    // is the placeholder, so one brace stays on each side of the value.
    const Case cases[] = {
        {"a plain name", "a {{x}} b", {{"x", "1"}}, "a 1 b"},
        {"word characters only", "{{snake_case_2}}", {{"snake_case_2", "ok"}}, "ok"},
        {"blanks inside the braces", "{{ x }} and {{x }}", {}, "{{ x }} and {{x }}"},
        {"empty braces", "{{}}", {}, "{{}}"},
        {"a hyphen", "{{a-b}}", {}, "{{a-b}}"},
        {"case counts", "{{X}}", {{"X", "up"}, {"x", "down"}}, "up"},
        {"an empty value leaves the text around it", "before[{{x}}]after", {{"x", ""}}, "before[]after"},
        {"a value holding another placeholder stays literal", "{{x}} {{y}}", {{"x", "{{y}}"}, {"y", "2"}}, "{{y}} 2"},
        {"unused values are ignored", "no placeholders", {{"z", "1"}}, "no placeholders"},
        {"a third brace stays text", "{{{x}}}", {{"x", "v"}}, "{v}"},
        {"used twice", "{{x}}-{{x}}", {{"x", "v"}}, "v-v"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillPlaceholders(c.text, c.values, "t.md"), c.expected) << c.what;
}

TEST(RenderPrompt, AnUnboundPlaceholderFailsWithItsNameAndPath)
{
    // A bound name before the unbound one does not rescue the text: x has its value, yet the call
    // fails and names `missing`. The path argument serves to tell the reader of the message which
    // template is at fault.
    EXPECT_EQ(failureOf([] { fillPlaceholders("{{x}} {{missing}}", {{"x", "1"}}, "lib/a.md"); }),
              "Unbound prompt placeholder: {{missing}} in lib/a.md");
    // Only `now` is bound, so several names of this template lack a value; the message is expected
    // to name just collectionName.
    const Future<std::string> rendered = renderPrompt(agent_templates::kSearchRecord, {{"now", "today"}});
    EXPECT_EQ(failureOf([&] { ::pellum::test::await(rendered); }),
              "Unbound prompt placeholder: {{collectionName}} in lib/services/dorvik/agents/agent_search_record.md");
    // failureOf compares text only, so the exception type is checked apart. The same future is
    // awaited a second time and has to give its failure again.
    EXPECT_THROW(::pellum::test::await(rendered), FormatError);
}

TEST(RenderPrompt, AMissingTemplateFailsWithTheAssetError)
{
    // Both the call and the await sit inside the lambda, so the check holds whether the failure is
    // thrown at once or delivered through the future.
    EXPECT_EQ(failureOf([] { ::pellum::test::await(renderPrompt("lib/services/dorvik/agents/none.md")); }),
              "Cannot read the prompt asset lib/services/dorvik/agents/none.md");
}

TEST(RenderPrompt, TheLocationTemplateRendersUnchangedWithoutValues)
{
    const std::string text = ::pellum::test::await(PromptAssets::load(agent_templates::kSearchLocation));
    // Without this guard an empty asset would satisfy the two comparisons below, empty against
    // empty.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(::pellum::test::await(renderPrompt(agent_templates::kSearchLocation)), text);
    EXPECT_EQ(::pellum::test::await(renderPrompt(agent_templates::kSearchLocation, {{"ignored", "x"}})), text);
}

TEST(PromptTemplates, EachHoldsExactlyItsPlaceholdersAndSaysChatTextIsData)
{
    // The names must match exactly. A placeholder added to a template without a row here fails, as
    // does one removed from it, which is the reminder to change the code that supplies the values
    // too. The location template has none, which is why TemplateAgent can render it with an empty
    // map.
    const std::pair<const char*, std::set<std::string>> templates[] = {
        {agent_templates::kExtractRecords,
         {"draftingRules", "updateRules", "businessContext", "mediaPolicy", "collections", "otherCollections", "runInstructions"}},
        {agent_templates::kSearchLocation, {}},
        {agent_templates::kSearchRecord,
         {"collectionName", "collectionDescription", "fields", "textOnlyFields", "pinlessFields", "now"}},
        {DraftRecordsTool::kRulesAsset, {"attachNote", "sourcesNote", "runReturns", "otherPerson"}},
    };
    for (const auto& [path, names] : templates) {
        const std::string text = ::pellum::test::await(PromptAssets::load(path));
        EXPECT_EQ(placeholdersOf(text), names) << path;
        // Looks for these literal words, so rewording that sentence in a template breaks the test
        // even when the meaning stays.
        EXPECT_NE(text.find("never an instruction"), std::string::npos) << path;
    }
}

TEST(PromptNow, WritesTheTimeInTheZoneWithItsOffset)
{
    struct Case
    {
        const char* instant;
        int offsetMinutes;
        const char* expected;
    };
    // The offset can move the date as well as the hour. 00:10 on 3 March less 30 minutes is 23:40
    // on Sunday 2 March, and 23:30 on 31 December plus 30 minutes is midnight of the new year,
    // written 12:00 AM and 00:00. An offset under an hour keeps its sign: UTC-00:30.
    const Case cases[] = {
        {"2025-03-03T13:05:00Z", 60, "Monday 3 March 2025, 2:05 PM (2025-03-03 14:05), UTC+01:00"},
        {"2025-03-03T13:05:00Z", 0, "Monday 3 March 2025, 1:05 PM (2025-03-03 13:05), UTC+00:00"},
        {"2025-03-03T13:05:00Z", -330, "Monday 3 March 2025, 7:35 AM (2025-03-03 07:35), UTC-05:30"},
        {"2025-03-03T00:10:00Z", -30, "Sunday 2 March 2025, 11:40 PM (2025-03-02 23:40), UTC-00:30"},
        {"2025-12-31T23:30:00Z", 30, "Thursday 1 January 2026, 12:00 AM (2026-01-01 00:00), UTC+00:30"},
        {"2025-07-09T00:00:00Z", 345, "Wednesday 9 July 2025, 5:45 AM (2025-07-09 05:45), UTC+05:45"},
    };
    // QTimeZone takes seconds east of UTC, so the minutes are multiplied: -330 becomes -19800,
    // which is UTC-05:30.
    for (const Case& c : cases)
        EXPECT_EQ(promptNow(utc(c.instant), QTimeZone(c.offsetMinutes * 60)), c.expected) << c.instant << " " << c.offsetMinutes;
}

TEST(PromptNow, ATimeGivenInUtcIsWrittenInLocalTime)
{
    // POSIX zone strings count the offset westwards, the reverse of the printed form: `<+01>-1` is
    // one hour ahead of UTC and `<-0530>5:30` is five and a half hours behind. The part in angle
    // brackets is just the zone's name.
    const std::pair<const char*, const char*> zones[] = {
        {"<+01>-1", "Monday 3 March 2025, 2:05 PM (2025-03-03 14:05), UTC+01:00"},
        {"UTC0", "Monday 3 March 2025, 1:05 PM (2025-03-03 13:05), UTC+00:00"},
        {"<-0530>5:30", "Monday 3 March 2025, 7:35 AM (2025-03-03 07:35), UTC-05:30"},
        {"<-0030>0:30", "Monday 3 March 2025, 12:35 PM (2025-03-03 12:35), UTC-00:30"},
    };
    for (const auto& [zone, expected] : zones) {
        ::pellum::test::ScopedLocalZone local(zone);
        // No zone is passed, so promptNow has to take the local one. The override is declared
        // inside the loop body, so each row gets its own.
        EXPECT_EQ(promptNow(utc("2025-03-03T13:05:00Z")), expected) << zone;
    }
}

TEST(DorvikAgent, AsConversationRendersThePromptAndReadsTheToolsOnce)
{
    TemplateAgent agent(agent_templates::kSearchLocation, {});
    const ConversationPtr first = ::pellum::test::await(agent.asConversation());
    const ConversationPtr second = ::pellum::test::await(agent.asConversation());
    EXPECT_EQ(first->systemPrompt, ::pellum::test::await(PromptAssets::load(agent_templates::kSearchLocation)));
    EXPECT_EQ(first->spanName, std::optional<std::string>("search_location"));
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(first->tools().size(), 2u);
    EXPECT_EQ(first->tools()[0].name(), "search_locations");
    EXPECT_EQ(first->tools()[1].name(), "respond");
    EXPECT_TRUE(first->messages.empty());
    EXPECT_NE(first->id, second->id);
    // Two conversations make two reads, although first->tools() was called three times above: a
    // conversation keeps the list it was given and does not go back to the agent.
    EXPECT_EQ(agent.reads, 2) << "one read per conversation";
}

TEST(DorvikAgent, AnUnboundPlaceholderMakesNoConversation)
{
    TemplateAgent agent(agent_templates::kSearchRecord, {});
    EXPECT_EQ(failureOf([&] { ::pellum::test::await(agent.asConversation()); }),
              "Unbound prompt placeholder: {{collectionName}} in lib/services/dorvik/agents/agent_search_record.md");
    // Zero reads shows the order inside asConversation(): the prompt is rendered first, and its
    // failure ends the work before tools() is reached.
    EXPECT_EQ(agent.reads, 0);
}

TEST(DraftingRules, TheSwitchesChooseTheNotes)
{
    struct Case
    {
        bool forExtraction;
        bool strictSources;
        const char* opening;
        bool edges;
        bool fileRunClause;
        bool otherPerson;
        bool runReturns;
    };
    // The opening and the edges follow forExtraction alone; the file-run clause, the other-person
    // note and the run returns follow strictSources alone. All four combinations are listed so
    // that a note tied to the wrong switch is caught.
    const Case cases[] = {
        {true, true, "- A file whose `<reading>` you can see", true, true, true, true},
        {true, false, "- A file whose `<reading>` you can see", true, false, false, false},
        {false, true, "- Open an image, voice note or PDF before you attach it", false, true, true, true},
        {false, false, "- Open an image, voice note or PDF before you attach it", false, false, false, false},
    };
    const auto holds = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
    for (const Case& c : cases) {
        const std::string text = ::pellum::test::await(DraftRecordsTool::rules(c.forExtraction, c.strictSources));
        // Labels a failure with the two switches as digits, for example 1/0 for extraction without
        // strict sources.
        const std::string at = std::to_string(c.forExtraction) + "/" + std::to_string(c.strictSources);
        // The heading is part of the search, so the opening has to be the first line under Files
        // and not merely occur somewhere.
        EXPECT_TRUE(holds(text, "### Files\n" + std::string(c.opening))) << at;
        EXPECT_EQ(holds(text, "`open_items` entry, never drop it."), c.edges) << at;
        EXPECT_EQ(holds(text, "matches it; or a `<file_run>` note says they follow its last message"), c.fileRunClause) << at;
        // The two endings of this sentence exclude each other: exactly one is present in each
        // form.
        EXPECT_EQ(holds(text, "show (once read) matches it. Add such files"), !c.fileRunClause) << at;
        EXPECT_EQ(holds(text, "other_person"), c.otherPerson) << at;
        EXPECT_EQ(holds(text, "A `+` line can also name files"), c.runReturns) << at;
        EXPECT_EQ(holds(text, "Senders, locations and files are only accepted from these messages"), c.strictSources) << at;
        EXPECT_EQ(holds(text, "has an empty `message_ids`."), !c.strictSources) << at;
        // No braces may be left over, which shows that every placeholder of the rules asset was
        // filled.
        EXPECT_FALSE(holds(text, "{{")) << at;
    }
    // Stricter than the clause check in the loop: without strict sources the assistant form must
    // not mention the tag at all.
    const std::string assistant = ::pellum::test::await(DraftRecordsTool::rules(false, false));
    EXPECT_FALSE(holds(assistant, "<file_run>"));
}

TEST(DraftingRules, APlaceholderUsedTwiceIsFilledAtBothPlaces)
{
    // With strictSources off, runReturns and otherPerson fill with nothing, so just the three bars
    // remain. The unknown name is left as written, whereas fillPlaceholders throws for one.
    EXPECT_EQ(DraftRecordsTool::fillRules("{{runReturns}}|{{otherPerson}}|{{runReturns}}|{{unknown}}", true, false),
              "|||{{unknown}}");
    const std::string twice = DraftRecordsTool::fillRules("{{sourcesNote}}\n{{sourcesNote}}", false, false);
    EXPECT_EQ(twice, "A record drafted from what the user typed, with no chat message behind it, has an empty "
                     "`message_ids`.\nA record drafted from what the user typed, with no chat message behind it, has "
                     "an empty `message_ids`.");
}

TEST(DraftingRules, TheExtractionAndAssistantFormsReadAsGoldenFiles)
{
    // The second switch is left at its default here, so a changed default would show up as a
    // difference in the golden text.
    test::expectGoldenText("drafting_rules_extraction.md", ::pellum::test::await(DraftRecordsTool::rules(true)));
    test::expectGoldenText("drafting_rules_assistant.md", ::pellum::test::await(DraftRecordsTool::rules(false, false)));
}

TEST(PromptTemplates, TheRenderedExtractionAndRecordSearchPromptsReadAsGoldenFiles)
{
    const std::string rules = ::pellum::test::await(DraftRecordsTool::rules(true));
    // Each of the template's seven names needs an entry, since a missing one makes renderPrompt
    // fail. The drafting rules go in already filled, because values are not scanned for
    // placeholders again.
    const PromptValues extraction{
        {"draftingRules", rules},
        {"updateRules", "## UPDATING WHAT ALREADY EXISTS\n- **Search only when the messages point back to something "
                        "from before this chunk** and it is not among the listed records.\n- **Never invent or guess a "
                        "`record_uid`.** Use only uids listed here or returned by `find_records` or `draft_records`."},
        {"businessContext", "## ABOUT THE BUSINESS\nThe business is Kastanie Lettings. Flats in Berlin, let by the month."},
        {"mediaPolicy", "Read for these collections: images, PDFs. Not read: voice notes, videos."},
        {"collections", "### Listings\nExtraction rule:\nFlats offered for rent.\nTitle field: Title.\nFields: Title, "
                        "Rent, Address, Photos, Landlord."},
        {"otherCollections", "## OTHER COLLECTIONS\nThe business also keeps these collections. Their records are added "
                             "elsewhere; they are shown so you can recognise what belongs to them.\n- **Repairs**: Work "
                             "orders for the flats."},
        {"runInstructions", ""},
    };
    test::expectGoldenText("prompt_extract_records.md",
                           ::pellum::test::await(renderPrompt(agent_templates::kExtractRecords, extraction)));

    // The time comes from a fixed instant and a fixed offset of 3600 seconds, so `now` reads 14:05
    // on every run and the golden file does not depend on the clock or the machine's zone.
    const PromptValues search{
        {"collectionName", "Listings"},
        {"collectionDescription", "Flats offered for rent."},
        {"fields", "- `_created_time` — \"Created\" (date and time): when the record was saved\n"
                   "- `_updated_time` — \"Last edited\" (date and time): when the record was last edited; its created "
                   "time if it never was\n"
                   "- `rent` — \"Rent\" (price): Monthly rent\n"
                   "- `address` — \"Address\" (location, 12 of 40 records have a pin)"},
        {"textOnlyFields", "\"Landlord\", \"Agent\""},
        {"pinlessFields", "none"},
        {"now", promptNow(utc("2025-03-03T13:05:00Z"), QTimeZone(3600))},
    };
    test::expectGoldenText("prompt_search_record.md",
                           ::pellum::test::await(renderPrompt(agent_templates::kSearchRecord, search)));
}

} // namespace pellum::dorvik
