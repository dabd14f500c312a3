// The request-body reader the stand-ins share: its depth scan counts brackets outside
// strings only, and its refusals come before any parsing.
#include "testing/common/RequestBody.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

struct DepthCase
{
    const char* text;
    std::size_t depth;
};

// Runs one test per table row, so a wrong depth is reported with its own text.
class NestingDepthTable : public ::testing::TestWithParam<DepthCase>
{
};

TEST_P(NestingDepthTable, CountsBracketsOutsideStrings)
{
    EXPECT_EQ(json::nestingDepth(GetParam().text), GetParam().depth) << GetParam().text;
}

// The depth is the deepest point reached, not the number of brackets: {"a":[{"b":[]}]} opens four
// levels. An escaped quote keeps a string open, while an escaped backslash does not, so the
// brackets after "\\" count and give 3. Closers with nothing open do not take the depth below
// zero, which is why ]]][ gives 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, NestingDepthTable,
    ::testing::Values(DepthCase{"", 0}, DepthCase{"12", 0}, DepthCase{"[]", 1}, DepthCase{R"({"a":[{"b":[]}]})", 4},
                      DepthCase{R"(["[[[["])", 1}, DepthCase{R"(["\"[[[["])", 1}, DepthCase{R"(["\\",[[]]])", 3},
                      DepthCase{R"({"k\u005b":"{"})", 1}, DepthCase{"[[[", 3}, DepthCase{"]]][", 1},
                      DepthCase{"[\"unclosed [[[[", 1}));

TEST(RequestBodyTest, RefusesTooLargeAndTooDeepBeforeParsingAndReadsTheRest)
{
    using json::JsonFault;
    // Exactly as many levels as the limit allows; the next check but one wraps it in one more pair
    // to go over.
    const std::string atLimit = std::string(standin::kRequestNestingLimit, '[') + std::string(standin::kRequestNestingLimit, ']');
    EXPECT_EQ(standin::readRequestJson(atLimit).fault, JsonFault::None);
    EXPECT_EQ(standin::readRequestJson("[" + atLimit + "]").fault, JsonFault::TooDeep);
    // Too deep even when the text would not parse at all: the scan never needs the end.
    EXPECT_EQ(standin::readRequestJson(std::string(100000, '[')).fault, JsonFault::TooDeep);
    // The two quotes count towards the size: 98 letters make 100 bytes, which fits the limit, and
    // 99 make 101.
    EXPECT_EQ(standin::readRequestJson("\"" + std::string(98, 'x') + "\"", 100).fault, JsonFault::None);
    EXPECT_EQ(standin::readRequestJson("\"" + std::string(99, 'x') + "\"", 100).fault, JsonFault::TooLarge);
    const auto notJson = standin::readRequestJson("{\"a\":");
    EXPECT_EQ(notJson.fault, JsonFault::NotJson);
    EXPECT_TRUE(notJson.value.is_discarded());
    EXPECT_EQ(standin::readRequestJson(R"({"a":[1]})").value["a"][0], 1);
    // Queries nest by round brackets; the limit itself is accepted and one more is not.
    EXPECT_TRUE(standin::queryNestingWithin(std::string(standin::kRequestNestingLimit, '(')));
    EXPECT_FALSE(standin::queryNestingWithin(std::string(standin::kRequestNestingLimit + 1, '(')));
    EXPECT_TRUE(standin::queryNestingWithin("\"" + std::string(1000, '(') + "\""));
}

} // namespace
} // namespace pellum::test
