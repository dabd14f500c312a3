#include "testing/model/DemoSearchRules.h"
#include "testing/common/TextTrim.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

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

// The rules read a user's text by hand, not with regular expressions: the standard
// library's matcher recurses once for every character a repetition takes, and a run of
// some ten thousand letters or digits in the text would end the process.

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

//! A character of a word, as a regular expression's word boundary sees it.
bool isWordChar(const std::string& text, std::size_t at)
{
    return at < text.size() && (isLetter(text[at]) || isDigit(text[at]) || text[at] == '_');
}

//! The end of the run of digits that starts at \a from (\a from itself when none).
std::size_t digitsEnd(const std::string& text, std::size_t from)
{
    while (from < text.size() && isDigit(text[from]))
        ++from;
    return from;
}

//! The first phrase between double quotes, else the whole text.
std::string quotedOrAll(const std::string& text)
{
    for (std::size_t open = text.find('"'); open != std::string::npos;) {
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string::npos)
            break;
        if (close > open + 1)
            return text.substr(open + 1, close - open - 1);
        open = close;
    }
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

//! The first "YYYY-MM-DD" that stands as a word of its own.
std::optional<std::string> isoDay(const std::string& text)
{
    for (std::size_t at = 0; at + 10 <= text.size(); ++at) {
        if (at > 0 && isWordChar(text, at - 1))
            continue;
        if (digitsEnd(text, at) == at + 4 && text[at + 4] == '-' && digitsEnd(text, at + 5) == at + 7 && text[at + 7] == '-'
            && digitsEnd(text, at + 8) == at + 10 && !isWordChar(text, at + 10))
            return text.substr(at, 10);
    }
    return std::nullopt;
}

//! "May 2025" as the whole month, "2025-05-14" as that day.
std::optional<Json> dateRange(const std::string& text)
{
    if (const std::optional<std::string> day = isoDay(text))
        return Json{{"start", *day}, {"end", *day}};
    // A word of letters, one space and a year of four digits, each standing alone.
    for (std::size_t start = 0; start < text.size();) {
        if (!isLetter(text[start]) || (start > 0 && isWordChar(text, start - 1))) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < text.size() && isLetter(text[end]))
            ++end;
        const std::size_t year = end + 1;
        const int month = end - start <= 9 ? monthOf(text.substr(start, end - start)) : 0;
        if (month != 0 && end < text.size() && text[end] == ' ' && digitsEnd(text, year) == year + 4 && !isWordChar(text, year + 4)) {
            const std::string yearText = text.substr(year, 4);
            const std::string prefix = yearText + "-" + twoDigits(month) + "-";
            return Json{{"start", prefix + "01"}, {"end", prefix + twoDigits(daysIn(std::stoi(yearText), month))}};
        }
        start = end;
    }
    return std::nullopt;
}

//! "over 500" as {"min": 500}, "under 20" as {"max": 20}.
std::optional<Json> amountRange(const std::string& text)
{
    static constexpr std::array<const char*, 8> kBounds{"over",  "above", "more than", "at least",
                                                        "under", "below", "less than", "at most"};
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (at > 0 && isWordChar(text, at - 1))
            continue;
        for (std::size_t b = 0; b < kBounds.size(); ++b) {
            const std::string word = kBounds[b];
            const std::size_t number = at + word.size() + 1;
            if (text.compare(at, word.size(), word) != 0 || number >= text.size() || text[number - 1] != ' ')
                continue;
            const std::size_t whole = digitsEnd(text, number);
            if (whole == number)
                continue;
            // A fraction when one follows and ends the word; else the whole number when
            // it ends the word; else no bound here.
            std::size_t end = whole;
            if (whole + 1 < text.size() && text[whole] == '.' && digitsEnd(text, whole + 1) > whole + 1
                && !isWordChar(text, digitsEnd(text, whole + 1)))
                end = digitsEnd(text, whole + 1);
            else if (isWordChar(text, whole))
                continue;
            const double value = std::strtod(text.substr(number, end - number).c_str(), nullptr);
            if (!std::isfinite(value))
                return std::nullopt;
            return Json{{b < 4 ? "min" : "max", value}};
        }
    }
    return std::nullopt;
}

//! Capitalised words past the first that are no month: the names and references.
std::string namesOf(const std::string& text)
{
    std::string names;
    bool first = true;
    for (std::size_t start = 0; start < text.size();) {
        if (!isLetter(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start + 1;
        while (end < text.size() && (isLetter(text[end]) || isDigit(text[end])))
            ++end;
        const std::string w = text.substr(start, end - start);
        start = end;
        const bool wasFirst = first;
        first = false;
        if (wasFirst || !std::isupper(static_cast<unsigned char>(w[0])) || monthOf(w) != 0)
            continue;
        names += (names.empty() ? "" : " ") + w;
    }
    return names;
}

//! What the user asked for in a sub-agent's instruction: the text of its last
//! `matching: "..."` (the quotes closing the text, the phrase on one line), else all of it.
std::string askedIn(const std::string& userText)
{
    const std::size_t last = userText.find_last_not_of(" \t\n\v\f\r");
    if (last == std::string::npos || userText[last] != '"')
        return userText;
    const std::string marker = "matching: \"";
    for (std::size_t at = userText.find(marker); at != std::string::npos && at + marker.size() <= last;
         at = userText.find(marker, at + 1)) {
        const std::size_t from = at + marker.size();
        if (userText.find_first_of("\r\n", from) >= last)
            return userText.substr(from, last - from);
    }
    return userText;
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
    const std::string asked = askedIn(userText);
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

std::string demoQuotedOrAll(const std::string& text)
{
    return demo_search_rules_local::quotedOrAll(text);
}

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
