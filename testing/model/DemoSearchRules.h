#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace pellum::model {

//! One tool the request offers: its name and its parameters' schema.
struct DemoOfferedTool
{
    std::string name;
    nlohmann::ordered_json schema;
};

//! One call the demo makes.
struct DemoToolCall
{
    std::string name;
    nlohmann::ordered_json arguments;
};

//! \brief The demo's calls for the search tools (`search_records` and its sub-agent's
//! `set_filter`, `set_text_query` and `finish`; `find_precise_location` and its sub-agent's
//! `search_locations` and `respond`), by the rules of the README; none when no search rule
//! applies. \a lastToolResult is the text of the last turn when it is a tool result.
std::optional<std::vector<DemoToolCall>> searchToolCalls(const std::vector<DemoOfferedTool>& tools,
                                                         const std::string& lastUserText,
                                                         const std::optional<std::string>& lastToolResult);

//! The first quoted phrase of \a text, else the whole text trimmed.
std::string demoQuotedOrAll(const std::string& text);

} // namespace pellum::model
