// What the AI layer relies on of core/: the listener pass of stopGeneration, the lenient
// decoding of tool arguments, the validation texts the model reads and the loop
// detector's similarity rule.

#include "core/utils/JsonSchema.h"
#include "core/utils/TextSimilarityUtils.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::dorvik;
using utils::JsonParameterType;
using utils::JsonSchema;
using utils::TextSimilarityUtils;

// Listeners are keyed by name. Setting "b" a second time swaps the callback but keeps its place,
// so the expected order starts with "b2" and not with "a". The throw in "a" must not stop the
// listeners after it, nor reach the caller of stopGeneration.
TEST(CoreContract, ListenersRunInInsertionOrderAndFailuresAreSwallowed)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("s");
    std::vector<std::string> calls;
    Completer<void> awaitedFailure;
    Completer<void> notAwaited;
    conversation->setListener("b", [&] { calls.push_back("b"); });
    conversation->setListener("a", [&] {
        calls.push_back("a");
        throw FormatError("broken");
    });
    conversation->setListener("awaited", [&] {
        calls.push_back("awaited");
        return awaitedFailure.future();
    }, true);
    // Registered without the trailing true, so the future it returns does not hold up the stop.
    // notAwaited is never completed here; if it were waited for, the last await could not finish.
    conversation->setListener("free", [&] {
        calls.push_back("free");
        return notAwaited.future();
    });
    conversation->setListener("b", [&] { calls.push_back("b2"); }); // replaced in place
    conversation->removeListener("missing");                         // nothing to remove

    auto stop = conversation->stopGeneration();
    // Checked before anything is settled: the whole pass has run by the time stopGeneration
    // returns, and only the waiting is left to the future.
    EXPECT_EQ(calls, (std::vector<std::string>{"b2", "a", "awaited", "free"}));
    pellum::test::settle();
    EXPECT_FALSE(stop.isReady()) << "waits for the awaited listener";
    awaitedFailure.completeError(FormatError("failed later"));
    EXPECT_NO_THROW(pellum::test::await(stop)) << "its failure is ignored; the free one is not waited for";
}

TEST(CoreContract, ArgumentsWrittenOutAsTextAreDecodedWithBracketBalancing)
{
    const JsonSchema item(JsonParameterType::Object,
                          JsonSchema::Fields().withProperties({{"title", JsonSchema(JsonParameterType::String)}}));
    const JsonSchema parameters(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties({{"records", JsonSchema::array(item)}, {"note", JsonSchema(JsonParameterType::String)}}));
    // Row by row: records is a list in the schema, so its text is parsed, while note is a string
    // and keeps "[x" as it is; a missing closing bracket is added; a surplus one is dropped; text
    // that breaks off inside a title cannot be balanced and stays text; text that is not JSON
    // stays untouched.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"records":"[{\"title\":\"A\"}]","note":"[x"})", R"({"records":[{"title":"A"}],"note":"[x"})"},
        {R"({"records":"[{\"title\":\"A\"}"})", R"({"records":[{"title":"A"}]})"},
        {R"({"records":"[{\"title\":\"A\"}]]"})", R"({"records":[{"title":"A"}]})"},
        {R"({"records":"[{\"title\":"})", R"({"records":"[{\"title\":"})"},
        {R"({"records":" not json"})", R"({"records":" not json"})"},
    };
    // Dumped text is compared, so the order of the keys counts as well as the values.
    for (const auto& [sent, decoded] : cases)
        EXPECT_EQ(parameters.decodeStringified(Json::parse(sent)).dump(), decoded) << sent;
}

TEST(CoreContract, ValidationTextsTellTheModelWhatToFix)
{
    const JsonSchema parameters(
        JsonParameterType::Object,
        JsonSchema::Fields().withProperties(
            {{"outcome", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withRequired().withEnum({"done", "none"}))},
             {"items", JsonSchema::array(JsonSchema(JsonParameterType::Object))}}));
    // One pass reports every problem: missing required properties first, then wrong values, then
    // unknown keys. The model reads these texts, so they are pinned word for word.
    EXPECT_EQ(parameters.validate(Json::parse(R"({"items":"[]","extra":1})"), "arguments"),
              (std::vector<std::string>{
                  "arguments: required property \"outcome\" is missing",
                  "arguments.items: expected a list, got text. Send the list itself, not JSON written out as text",
                  "arguments: property \"extra\" is not allowed here. Allowed here: outcome, items"}));
    EXPECT_EQ(parameters.validate(Json::parse(R"({"outcome":"maybe","items":[1]})"), "arguments"),
              (std::vector<std::string>{
                  "arguments.outcome: value `maybe` is not allowed. Allowed values are: `done`, `none`",
                  "arguments.items[0]: expected an object, got integer"}));
    // Holds even though outcome is required: null in place of the whole object gives no messages
    // at all.
    EXPECT_TRUE(parameters.validate(nullptr, "arguments").empty()) << "an absent value always fits";
}

TEST(CoreContract, SimilarityUsesEditDistanceAboveThirtyCharactersBeforeNormalising)
{
    // Normalised, both texts have 25 letters and differ in the last; the "!" only count
    // for the length rule, which reads the texts as given.
    const QString a = QStringLiteral("abcdefghijklmnopqrstuvwxy");
    const QString b = QStringLiteral("abcdefghijklmnopqrstuvwxz");
    ASSERT_GE(TextSimilarityUtils::ngramSimilarity(a, b), TextSimilarityUtils::kTrigramGate);
    const double jaroWinkler = TextSimilarityUtils::jaroWinklerSimilarity(a, b);
    const double levenshtein = TextSimilarityUtils::levenshteinSimilarity(a, b);
    // With equal scores the table below could not show which of the two measures was picked.
    ASSERT_NE(jaroWinkler, levenshtein);
    // The marks set the raw length: 25 + 5 = 30 still takes Jaro-Winkler, 25 + 6 = 31 is the first
    // length to take the edit distance.
    const struct
    {
        int marks;
        double expected;
    } cases[] = {{0, jaroWinkler}, {5, jaroWinkler}, {6, levenshtein}};
    for (const auto& c : cases) {
        const QString suffix(c.marks, u'!');
        EXPECT_DOUBLE_EQ(TextSimilarityUtils::_computeSimilarityScore(a + suffix, b + suffix), c.expected)
            << "length " << (a.size() + c.marks);
        EXPECT_TRUE(TextSimilarityUtils::isSimilar(a + suffix, b + suffix));
    }
    // A shared last word is not enough: the two differ only in the verb and must stay distinct.
    EXPECT_FALSE(TextSimilarityUtils::isSimilar(QStringLiteral("draft records"), QStringLiteral("find records")));
}
