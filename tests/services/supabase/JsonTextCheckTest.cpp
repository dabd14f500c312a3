// The backend stand-in's check of stored JSON text: it answers what the JSON library's own
// check answers, on a table of the cases that matter (numbers, escapes, surrogates, UTF-8,
// nesting, what follows a value) and on many byte-level changes of valid texts.
#include "testing/backend/JsonTextCheck.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace pellum::test {
namespace {

using backend::isJsonText;

TEST(JsonTextCheckTest, AnswersAsTheLibraryDoesOnEachCase)
{
    struct Case
    {
        std::string text;
        bool json;
    };
    const std::vector<Case> cases = {
        {R"({"field":"f01","string":"value 1 of 2"})", true},
        {" \t\r\n[1, -0, 0.5, -12.5e+3, 1E-2, 7e9]\n", true},
        {R"({"a":{"b":[{},[],{"c":null}]},"d":true,"e":false})", true},
        {R"("\" \\ \/ \b \f \n \r \t \u00e9 \uD83D\uDE00")", true},
        {"\"é 😀 \xE2\x82\xAC \xF4\x8F\xBF\xBF\"", true},
        {"\"\x7f\"", true},
        {std::string(2000, '[') + std::string(2000, ']'), true},
        {"1e308", true},
        {"1.7976931348623157e308", true},
        {"-17976931348623157" + std::string(292, '0') + ".5", true},
        {"17976931348623159" + std::string(292, '0'), false},
        {"0.00000000000000000000001e330", true},
        {"1e-999", true},
        {"12345678901234567890123456789", true},
        {"1e309", false},
        {"1.8e308", false},
        {"-1e999", false},
        {"[1e99999999999999]", false},
        {"10e308", false},
        {"", false},
        {"   ", false},
        {"{not json", false},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"{\"a\" 1}", false},
        {"{1:2}", false},
        {"[1 2]", false},
        {"01", false},
        {"-", false},
        {"1.", false},
        {".5", false},
        {"1e", false},
        {"+1", false},
        {"tru", false},
        {"nulll", false},
        {"[1]]", false},
        {"[[1]", false},
        {"{}{}", false},
        {"\"open", false},
        {"\"tab\there\"", false},
        {std::string("\"nul\0\"", 6), false},
        {R"("\x")", false},
        {R"("\u12")", false},
        {R"("\uD83D")", false},
        {R"("\uD83D\u0041")", false},
        {R"("\uDE00")", false},
        {"\"\xC0\xAF\"", false},
        {"\"\xE0\x80\xAF\"", false},
        {"\"\xED\xA0\x80\"", false},
        {"\"\xF4\x90\x80\x80\"", false},
        {"\"\xF5\x80\x80\x80\"", false},
        {"\"\xC3\"", false},
        {"\"\x80\"", false},
        {"\"AB\xFF" "C\"", false},
        {"/* c */ 1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isJsonText(c.text), c.json) << c.text;
        EXPECT_EQ(isJsonText(c.text), nlohmann::json::accept(c.text)) << c.text;
    }
    // The library skips a byte order mark before a document; a stored value is written
    // inside a larger answer, where the mark would break it, so it is no JSON value.
    EXPECT_TRUE(nlohmann::json::accept("\xEF\xBB\xBF{}"));
    EXPECT_FALSE(isJsonText("\xEF\xBB\xBF{}"));
}

TEST(JsonTextCheckTest, AgreesWithTheLibraryOnChangedBytesOfValidTexts)
{
    // The last one holds numbers near the largest double, where a changed digit decides
    // whether the number overflows.
    const std::vector<std::string> seeds = {
        R"({"field":"f01","string":"value 1 of 2","n":[1,-2.5e3,0,true,false,null]})",
        R"([{"a":"\u00e9\uD83D\uDE00"},{"b":{"c":[[]]}},"é😀"])",
        R"({"number":1.5,"when":"2024-01-01T00:00:00Z","list":["x","y"]})",
        R"([1.7976931348623157e308,-17976931348623157e292,0.1797e309,9e307])",
    };
    const std::string bytes = "{}[]\",:\\-+.eE0123456789 \tu\x80\xC3\xE2\xF0\xFF" "abcfnrtl";
    std::mt19937 random(20240501);
    int rejected = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[std::size_t(round) % seeds.size()];
        const int changes = 1 + int(random() % 3);
        for (int i = 0; i < changes; ++i) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text[at] = bytes[random() % bytes.size()]; break;
            case 1: text.erase(at, 1); break;
            default: text.insert(at, 1, bytes[random() % bytes.size()]); break;
            }
        }
        const bool expected = nlohmann::json::accept(text);
        rejected += expected ? 0 : 1;
        ASSERT_EQ(isJsonText(text), expected) << text;
    }
    // Most changes break the text; the rest still must be told apart.
    EXPECT_GT(rejected, 10000);
    EXPECT_LT(rejected, 20000);
}

} // namespace
} // namespace pellum::test
