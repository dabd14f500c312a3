// The demo model's rules for the search tools, by the README.
#include "testing/model/DemoSearchRules.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace demo_search_rules_test {

using Json = nlohmann::ordered_json;
using model::DemoOfferedTool;
using model::DemoToolCall;

//! The set_filter schema of a collection with the record times, a text, a price and a date.
DemoOfferedTool setFilter()
{
    // _created_time takes the same start and end as ordered_on, yet the cases expect a month in
    // the request to land on ordered_on. Keeping both date fields here is what puts that choice
    // under test.
    return {"set_filter", Json::parse(R"({"type":"object","properties":{
        "_created_time":{"type":"object","properties":{"start":{"type":"string"},"end":{"type":"string"}}},
        "title":{"type":"object","properties":{"equals":{"type":"string"},"contains":{"type":"string"}}},
        "amount":{"type":"object","properties":{"equals":{"type":"number"},"min":{"type":"number"},"max":{"type":"number"}}},
        "ordered_on":{"type":"object","properties":{"start":{"type":"string"},"end":{"type":"string"}}}}})")};
}

// Shared by the four record cases. Two of the tools carry an empty object as schema, so the
// arguments the cases expect for set_text_query and finish cannot be derived from one.
std::vector<DemoOfferedTool> recordSubAgent()
{
    return {setFilter(), {"set_text_query", Json::object()}, {"finish", Json::object()}};
}

// Flattens the calls into one string, so that a case checks names, arguments and their order in a
// single comparison. ordered_json keeps keys in insertion order, so writing amount before
// ordered_on would fail too. No value gives "none" and an empty list gives an empty string, which
// keeps the two apart.
std::string shown(const std::optional<std::vector<DemoToolCall>>& calls)
{
    if (!calls)
        return "none";
    std::string out;
    for (const DemoToolCall& call : *calls)
        out += (out.empty() ? "" : " ") + call.name + call.arguments.dump();
    return out;
}

struct RuleCase
{
    // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
    // and underscores.
    std::string name;
    std::vector<DemoOfferedTool> tools;
    std::string user;
    // No value means that no tool has answered yet. Otherwise it is the text a tool gave back, and
    // that text decides the outcome: the "x" requests hold nothing to read.
    std::optional<std::string> toolResult;
    std::string expected;
};

class DemoSearchRules : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(DemoSearchRules, AnswerTheSearchToolsByTheirRules)
{
    EXPECT_EQ(shown(model::searchToolCalls(GetParam().tools, GetParam().user, GetParam().toolResult)), GetParam().expected);
}

// May 2025 spreads to 2025-05-01 through 2025-05-31, and February 2024 ends on the 29th as a leap
// year. Amounts are dumped as doubles, hence 500.0 for a typed 500. A location index is a string:
// "1" for the first numbered result, "0" with a message when nothing was found. The text before
// the colon becomes the collection of search_records, so a request without a colon gets no call.
INSTANTIATE_TEST_SUITE_P(
    Rules, DemoSearchRules,
    ::testing::Values(
        RuleCase{"RecordCriteria", recordSubAgent(),
                 R"(Find records in "Orders" matching: "orders from Anna over 500 in May 2025")", std::nullopt,
                 R"(set_text_query{"query":"Anna"} set_filter{"ordered_on":{"start":"2025-05-01","end":"2025-05-31"},"amount":{"min":500.0}})"},
        RuleCase{"LeapFebruaryAndUnder", recordSubAgent(), R"(matching: "under 20.5 in February 2024")", std::nullopt,
                 R"(set_filter{"ordered_on":{"start":"2024-02-01","end":"2024-02-29"},"amount":{"max":20.5}})"},
        RuleCase{"NoCriteria", recordSubAgent(), R"(matching: "the usual ones")", std::nullopt,
                 R"(finish{"failure":true,"feedback":"The demo model read no criteria."})"},
        RuleCase{"RecordResults", recordSubAgent(), "x", "Applied: ...",
                 R"(finish{"feedback":"Done: the demo model read the results."})"},
        RuleCase{"LocationSearch", {{"search_locations", Json::object()}, {"respond", Json::object()}},
                 R"(Find this location: "Eiffel Tower, Paris")", std::nullopt,
                 R"(search_locations{"query":"Eiffel Tower, Paris"})"},
        RuleCase{"LocationFirst", {{"search_locations", Json::object()}, {"respond", Json::object()}}, "x",
                 "1. Eiffel Tower\n2. Louvre", R"(respond{"index":"1"})"},
        RuleCase{"LocationNone", {{"search_locations", Json::object()}, {"respond", Json::object()}}, "x",
                 "No locations found for \"x\". Try a different search term.",
                 R"(respond{"index":"0","message":"Nothing fit."})"},
        RuleCase{"SearchRecords", {{"search_records", Json::object()}}, "Orders: orders from Anna", std::nullopt,
                 R"(search_records{"collection":"Orders","instructions":"orders from Anna"})"},
        RuleCase{"SearchRecordsWithoutColon", {{"search_records", Json::object()}}, "orders from Anna", std::nullopt,
                 "none"},
        RuleCase{"FindPlace", {{"find_precise_location", Json::object()}}, R"(Where is "Eiffel Tower, Paris"?)",
                 std::nullopt, R"(find_precise_location{"query":"Eiffel Tower, Paris"})"},
        RuleCase{"AfterTheSearch", {{"search_records", Json::object()}}, "Orders: x", "Searched Orders: ...", "none"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

} // namespace demo_search_rules_test
} // namespace pellum::test
