#include "testing/model/DemoSearchRules.h"
#include "testing/common/TextTrim.h"

#include <array>
#include <cctype>
#include <regex>

namespace pellum::model {

namespace demo_search_rules_local {

using Json = nlohmann::ordered_json;

const DemoOfferedTool* offered(const std::vector<DemoOfferedTool>& tools, const char* name)
{
    for (const DemoOfferedTool& tool : tools) {
        if (tool.name == name)
            return &tool;
    }
    return nullptr;
}

using standin::trimmed;

//! The first phrase between double quotes, else the whole text.
std::string quotedOrAll(const std::string& text)
{
    static const std::regex quoted("\"([^\"]+)\"");
    std::smatch match;
    if (std::regex_search(text, match, quoted))
        return match[1].str();
    return trimmed(text);
}

constexpr std::array<const char*, 12> kMonths{"january", "february", "march",     "april",   "may",      "june",
                                              "july",    "august",   "september", "october", "november", "december"};

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int monthOf(const std::string& word)
{
    const std::string name = lower(word);
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (name == kMonths[i])
            return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string twoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

int daysIn(int year, int month)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

//! "May 2025" as the whole month, "2025-05-14" as that day.
std::optional<Json> dateRange(const std::string& text)
{
    static const std::regex iso("\\b(\\d{4})-(\\d{2})-(\\d{2})\\b");
    static const std::regex monthYear("\\b([A-Za-z]+) (\\d{4})\\b");
    std::smatch match;
    if (std::regex_search(text, match, iso)) {
        const std::string day = match[0].str();
        return Json{{"start", day}, {"end", day}};
    }
    for (auto it = std::sregex_iterator(text.begin(), text.end(), monthYear); it != std::sregex_iterator(); ++it) {
        const int month = monthOf((*it)[1].str());
        if (month == 0)
            continue;
        const int year = std::stoi((*it)[2].str());
        const std::string prefix = std::to_string(year) + "-" + twoDigits(month) + "-";
        return Json{{"start", prefix + "01"}, {"end", prefix + twoDigits(daysIn(year, month))}};
    }
    return std::nullopt;
}

//! "over 500" as {"min": 500}, "under 20" as {"max": 20}.
std::optional<Json> amountRange(const std::string& text)
{
    static const std::regex bound("\\b(over|above|more than|at least|under|below|less than|at most) (\\d+(?:\\.\\d+)?)\\b");
    std::smatch match;
    if (!std::regex_search(text, match, bound))
        return std::nullopt;
    const std::string word = match[1].str();
    const bool lowerBound = word == "over" || word == "above" || word == "more than" || word == "at least";
    return Json{{lowerBound ? "min" : "max", std::stod(match[2].str())}};
}

//! Capitalised words past the first that are no month: the names and references.
std::string namesOf(const std::string& text)
{
    static const std::regex word("[A-Za-z][A-Za-z0-9]*");
    std::string names;
    bool first = true;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        const std::string w = it->str();
        const bool wasFirst = first;
        first = false;
        if (wasFirst || !std::isupper(static_cast<unsigned char>(w[0])) || monthOf(w) != 0)
            continue;
        names += (names.empty() ? "" : " ") + w;
    }
    return names;
}

//! The first property of \a schema whose own schema has \a member, preferring keys that do
//! not begin with "_" (the record times) when \a userFieldsFirst.
std::optional<std::string> propertyWith(const Json& schema, const char* member, bool userFieldsFirst)
{
    const auto properties = schema.find("properties");
    if (properties == schema.end() || !properties->is_object())
        return std::nullopt;
    std::optional<std::string> fallback;
    for (const auto& [key, property] : properties->items()) {
        const auto inner = property.find("properties");
        if (inner == property.end() || !inner->contains(member))
            continue;
        if (!userFieldsFirst || key.rfind('_', 0) != 0)
            return key;
        if (!fallback)
            fallback = key;
    }
    return fallback;
}

std::vector<DemoToolCall> recordSearchCalls(const DemoOfferedTool& setFilter, const std::string& userText)
{
    static const std::regex matching("matching: \"(.*)\"\\s*$");
    std::smatch match;
    const std::string asked = std::regex_search(userText, match, matching) ? match[1].str() : userText;
    std::vector<DemoToolCall> calls;
    if (const std::string names = namesOf(asked); !names.empty())
        calls.push_back({"set_text_query", Json{{"query", names}}});
    Json filters = Json::object();
    if (const std::optional<Json> dates = dateRange(asked)) {
        if (const std::optional<std::string> key = propertyWith(setFilter.schema, "start", true))
            filters[*key] = *dates;
    }
    if (const std::optional<Json> amount = amountRange(asked)) {
        if (const std::optional<std::string> key = propertyWith(setFilter.schema, "min", false))
            filters[*key] = *amount;
    }
    if (!filters.empty())
        calls.push_back({"set_filter", filters});
    if (calls.empty())
        calls.push_back({"finish", Json{{"failure", true}, {"feedback", "The demo model read no criteria."}}});
    return calls;
}

} // namespace demo_search_rules_local

std::optional<std::vector<DemoToolCall>> searchToolCalls(const std::vector<DemoOfferedTool>& tools,
                                                         const std::string& lastUserText,
                                                         const std::optional<std::string>& lastToolResult)
{
    using namespace demo_search_rules_local;
    const DemoOfferedTool* setFilter = offered(tools, "set_filter");
    if (setFilter && offered(tools, "finish")) {
        if (lastToolResult)
            return std::vector<DemoToolCall>{{"finish", Json{{"feedback", "Done: the demo model read the results."}}}};
        return recordSearchCalls(*setFilter, lastUserText);
    }
    if (offered(tools, "search_locations") && offered(tools, "respond")) {
        if (!lastToolResult)
            return std::vector<DemoToolCall>{{"search_locations", Json{{"query", quotedOrAll(lastUserText)}}}};
        if (lastToolResult->rfind("1. ", 0) == 0)
            return std::vector<DemoToolCall>{{"respond", Json{{"index", "1"}}}};
        return std::vector<DemoToolCall>{{"respond", Json{{"index", "0"}, {"message", "Nothing fit."}}}};
    }
    if (lastToolResult)
        return std::nullopt;
    if (offered(tools, "search_records")) {
        const auto colon = lastUserText.find(':');
        if (colon != std::string::npos)
            return std::vector<DemoToolCall>{{"search_records", Json{{"collection", trimmed(lastUserText.substr(0, colon))},
                                                                     {"instructions", trimmed(lastUserText.substr(colon + 1))}}}};
    }
    if (offered(tools, "find_precise_location") && lastUserText.find('"') != std::string::npos)
        return std::vector<DemoToolCall>{{"find_precise_location", Json{{"query", quotedOrAll(lastUserText)}}}};
    return std::nullopt;
}

} // namespace pellum::model
