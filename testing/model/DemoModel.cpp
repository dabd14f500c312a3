/*
 * Answers a model request by fixed rules. demoAnswer() reads the OpenAI, Anthropic or Gemini body
 * into one Conversation, so that decide() works on a single shape, and packs the resulting
 * Decision into a reply in the format the request came in. decide() is a chain of rules that
 * return early, so their order settles which rule gets a request. Tool arguments and JSON answers
 * come from fill(), which walks a JSON schema and takes its values from a FillSource. Progress is
 * read from the turns each time, not stored between requests.
 */
#include "testing/model/DemoModel.h"

#include "testing/model/DemoFacts.h"
#include "testing/model/DemoSearchRules.h"
#include "testing/model/ModelServer.h"
#include "testing/model/WireEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <map>
#include <regex>
#include <sstream>
#include <set>

namespace pellum::model {

using Json = nlohmann::ordered_json;

namespace demo_model_local {

// An attachment as the request carried it; the data stays encoded until decide() has it described.
struct Media
{
    std::string mimeType;
    std::string base64;
};

// One step of the conversation in a form common to the three formats. System messages do not
// become turns, and tool results have the role "tool" even where the format sends them inside a
// user message.
struct Turn
{
    //! "user", "assistant" or "tool".
    std::string role;
    std::string text;
    std::vector<Media> media;
};

struct Tool
{
    std::string name;
    std::string description;
    Json schema;
};

// What decide() needs from a request. responseSchema stays null when the request brings none, and
// the OpenAI and Gemini readers use that to tell whether JSON is wanted.
struct Conversation
{
    std::string system;
    std::vector<Turn> turns;
    std::vector<Tool> tools;
    Json responseSchema;
    bool jsonWanted = false;
    bool thinking = false;
};

// Gives an empty string for a missing key, a value that is not a string and a v that is not an
// object, so the readers can chain it without checking each shape.
std::string str(const Json& v, const char* key)
{
    return v.is_object() && v.contains(key) && v[key].is_string() ? v[key].get<std::string>() : std::string();
}

void appendText(std::string& to, const std::string& text)
{
    if (text.empty())
        return;
    if (!to.empty())
        to += "\n";
    to += text;
}

//! "data:<type>;base64,<data>" as media.
Media fromDataUrl(const std::string& url)
{
    Media m;
    const auto comma = url.find(',');
    if (url.rfind("data:", 0) == 0 && comma != std::string::npos) {
        // "data:image/png;base64,AAAA" gives the type "image/png", from after "data:" up to the
        // semicolon, and the data "AAAA". An address of another kind leaves both fields empty.
        m.mimeType = url.substr(5, url.find(';') - 5);
        m.base64 = url.substr(comma + 1);
    }
    return m;
}

Conversation readOpenAi(const Json& body)
{
    Conversation c;
    for (const auto& m : body.value("messages", Json::array())) {
        const std::string role = str(m, "role");
        Turn t{role == "tool" ? "tool" : role, {}, {}};
        const Json content = m.value("content", Json());
        if (content.is_string())
            t.text = content.get<std::string>();
        else if (content.is_array())
            for (const auto& part : content) {
                const std::string type = str(part, "type");
                if (type == "text")
                    appendText(t.text, str(part, "text"));
                else if (type == "image_url")
                    t.media.push_back(fromDataUrl(str(part.value("image_url", Json::object()), "url")));
                else if (type == "input_audio")
                    t.media.push_back({"audio/" + str(part["input_audio"], "format"), str(part["input_audio"], "data")});
                else if (type == "file")
                    t.media.push_back(fromDataUrl(str(part.value("file", Json::object()), "file_data")));
            }
        // System and developer messages are gathered in one text instead of becoming turns, so the
        // rules that look at the last turn see only the exchange itself.
        if (role == "system" || role == "developer")
            appendText(c.system, t.text);
        else
            c.turns.push_back(std::move(t));
    }
    for (const auto& tool : body.value("tools", Json::array())) {
        const Json f = tool.value("function", Json::object());
        c.tools.push_back({str(f, "name"), str(f, "description"), f.value("parameters", Json::object())});
    }
    const Json format = body.value("response_format", Json::object());
    if (str(format, "type") == "json_schema")
        c.responseSchema = format.value("json_schema", Json::object()).value("schema", Json::object());
    // A "json_schema" format without a schema leaves an empty object, which is not null: JSON is
    // still wanted, and decide() then uses its fixed answer.
    c.jsonWanted = str(format, "type") == "json_object" || !c.responseSchema.is_null();
    c.thinking = body.contains("reasoning_effort") && str(body, "reasoning_effort") != "none";
    return c;
}

Conversation readAnthropic(const Json& body)
{
    Conversation c;
    const Json system = body.value("system", Json());
    if (system.is_string())
        c.system = system.get<std::string>();
    else if (system.is_array())
        for (const auto& b : system)
            appendText(c.system, str(b, "text"));
    for (const auto& m : body.value("messages", Json::array())) {
        Turn t{str(m, "role"), {}, {}};
        // Anthropic sends tool results inside user messages. They are collected in a turn of their
        // own so that the rules can recognise a result by its role.
        Turn results{"tool", {}, {}};
        const Json content = m.value("content", Json());
        if (content.is_string())
            t.text = content.get<std::string>();
        else if (content.is_array())
            for (const auto& b : content) {
                const std::string type = str(b, "type");
                if (type == "text")
                    appendText(t.text, str(b, "text"));
                else if (type == "image" || type == "document") {
                    const Json source = b.value("source", Json::object());
                    t.media.push_back({str(source, "media_type"), str(source, "data")});
                } else if (type == "tool_result") {
                    const Json r = b.value("content", Json());
                    appendText(results.text, r.is_string() ? r.get<std::string>() : r.dump());
                }
            }
        // A message holding only an empty result still gives a tool turn, because decide() and
        // demoDesign() go by those turns. Results are pushed before the user's own text, so a
        // message with both ends on the user's turn.
        if (!results.text.empty() || (t.text.empty() && t.media.empty() && content.is_array() && !content.empty()
                                      && str(content[0], "type") == "tool_result"))
            c.turns.push_back(std::move(results));
        if (!t.text.empty() || !t.media.empty())
            c.turns.push_back(std::move(t));
    }
    for (const auto& tool : body.value("tools", Json::array()))
        c.tools.push_back({str(tool, "name"), str(tool, "description"), tool.value("input_schema", Json::object())});
    c.thinking = str(body.value("thinking", Json::object()), "type") != "disabled" && body.contains("thinking");
    return c;
}

//! Gemini's upper-case schema types in the lower case of JSON Schema, in place: each
//! level is visited once, however deep the schema nests.
void lowerTypesIn(Json& schema)
{
    if (schema.is_object()) {
        for (auto& [key, value] : schema.items()) {
            // Only a string under "type" is lowered. A property that happens to be called "type"
            // has an object as its value and is walked like the rest.
            if (key == "type" && value.is_string()) {
                std::string& t = value.get_ref<std::string&>();
                for (auto& ch : t)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            } else {
                lowerTypesIn(value);
            }
        }
    } else if (schema.is_array()) {
        for (auto& v : schema)
            lowerTypesIn(v);
    }
}

// Takes a copy, so the captured request body stays as it arrived.
Json lowerTypes(Json schema)
{
    lowerTypesIn(schema);
    return schema;
}

Conversation readGemini(const Json& body)
{
    Conversation c;
    for (const auto& p : body.value("systemInstruction", Json::object()).value("parts", Json::array()))
        appendText(c.system, str(p, "text"));
    for (const auto& content : body.value("contents", Json::array())) {
        Turn t{str(content, "role") == "model" ? "assistant" : "user", {}, {}};
        bool results = false;
        for (const auto& p : content.value("parts", Json::array())) {
            // Parts marked as thoughts are the model's earlier thinking and would otherwise be
            // read as its answer.
            if (p.value("thought", false))
                continue;
            if (p.contains("text"))
                appendText(t.text, str(p, "text"));
            if (p.contains("inlineData"))
                t.media.push_back({str(p["inlineData"], "mimeType"), str(p["inlineData"], "data")});
            if (p.contains("functionResponse")) {
                results = true;
                // A result sent as {"content": text} is that text, as in the other formats.
                const Json response = p["functionResponse"].value("response", Json::object());
                appendText(t.text, response.size() == 1 && response.contains("content") && response["content"].is_string()
                                       ? response["content"].get<std::string>()
                                       : response.dump());
            }
        }
        // A single function response makes the whole turn a tool turn, whatever role the content
        // had.
        if (results)
            t.role = "tool";
        c.turns.push_back(std::move(t));
    }
    for (const auto& group : body.value("tools", Json::array()))
        for (const char* key : {"function_declarations", "functionDeclarations"})
            for (const auto& f : group.value(key, Json::array()))
                c.tools.push_back({str(f, "name"), str(f, "description"), lowerTypes(f.value("parameters", Json::object()))});
    const Json config = body.value("generationConfig", Json::object());
    if (config.contains("responseSchema"))
        c.responseSchema = lowerTypes(config["responseSchema"]);
    // This field holds ordinary JSON Schema, whose types are in lower case already. It replaces
    // responseSchema when a request has both.
    if (config.contains("responseJsonSchema"))
        c.responseSchema = config["responseJsonSchema"];
    c.jsonWanted = str(config, "responseMimeType") == "application/json" || !c.responseSchema.is_null();
    c.thinking = config.value("thinkingConfig", Json::object()).value("includeThoughts", false);
    return c;
}

// Each byte is mixed in before the multiplication, which wraps modulo 2^64 as unsigned arithmetic
// does. The result depends on the bytes and their order alone, so the same body gives the same ids
// on each run.
std::uint64_t fnv1a(const std::string& bytes)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Prints sixteen digits, leading zeros included, and keeps the first ones: 12 digits are the upper
// 48 bits. digits has to lie between 0 and 16 to mean anything.
std::string hex(std::uint64_t value, int digits)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return std::string(buffer).substr(0, static_cast<std::size_t>(digits));
}

//! The lower-case words of a text, common little words left out.
std::set<std::string> wordsOf(const std::string& text)
{
    static const std::set<std::string> little = {"a",  "an",   "and", "are",  "as",   "at",   "be",  "by",   "for",
                                                 "from", "i", "in",  "is",   "it",   "me",   "my",  "of",   "on",
                                                 "or", "our", "please", "that", "the", "this", "to", "we", "with", "you", "your"};
    std::set<std::string> out;
    std::string word;
    // The added space closes the last word. Punctuation and underscores separate words, so
    // "message_id" gives "message" and "id".
    for (char ch : text + " ") {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c)) {
            word += static_cast<char>(std::tolower(c));
        } else {
            // Words of one character are dropped along with the little ones, so a key such as "x"
            // yields no words at all.
            if (word.size() > 1 && !little.count(word)) {
                out.insert(word);
                // "contacts" and "contact" are one word here.
                if (word.size() > 3 && word.back() == 's')
                    out.insert(word.substr(0, word.size() - 1));
            }
            word.clear();
        }
    }
    return out;
}

//! What one value of a filled schema is made from.
struct FillSource
{
    // The facts read from the text this value is filled from.
    DemoFacts facts;
    // Set only while a record is drafted from one message. Empty otherwise, which turns off the
    // contact and source-message rules of fill().
    std::string messageId;
    //! The ids of the messages that carry the record's files.
    std::vector<std::string> files;
    //! Every message the record comes from, in chat order: its own and its files'.
    std::vector<std::string> messageIds;
    // Where coordinates, matching options and the last fallback of a required text come from.
    std::string text;
    // A ready sentence for fields that ask for prose, such as "summary" or "message"; depending on
    // the rule it is a list of facts, a rewritten draft or a fixed line.
    std::string summary;
    //! The words the user typed (the `<user_message>` of the last user turn); empty when
    //! that turn holds none.
    std::string typed;
    //! The id of the newest `<chat_message>` of the user turns: a text keyed `message_id`.
    std::string newestMessageId;
};

bool hasWord(const std::set<std::string>& words, std::initializer_list<const char*> wanted)
{
    for (const char* w : wanted)
        if (words.count(w))
            return true;
    return false;
}

// Finds one type name however the schema states it. ["null", "string"] gives "string"; a schema
// without "type" is an object when it has properties and an array when it has items; otherwise the
// first alternative that is not "null" decides. Empty means that nothing told.
std::string typeOf(const Json& schema)
{
    if (!schema.is_object())
        return {};
    const Json type = schema.value("type", Json());
    if (type.is_string())
        return type.get<std::string>();
    if (type.is_array())
        for (const auto& t : type)
            if (t.is_string() && t != "null")
                return t.get<std::string>();
    if (schema.contains("properties"))
        return "object";
    if (schema.contains("items"))
        return "array";
    for (const char* list : {"anyOf", "oneOf"})
        if (schema.contains(list) && schema[list].is_array())
            for (const auto& option : schema[list])
                if (std::string type = typeOf(option); type != "null")
                    return type;
    return {};
}

// Steps over a "null" alternative, so {"anyOf": [{"type": "null"}, {"type": "string"}]} is treated
// as the string. The result points into the given schema or is that schema itself, so the argument
// must outlive it.
const Json& firstOption(const Json& schema)
{
    for (const char* list : {"anyOf", "oneOf"})
        if (schema.is_object() && schema.contains(list) && schema[list].is_array())
            for (const auto& option : schema[list])
                if (typeOf(option) != "null")
                    return option;
    return schema;
}

Json fill(const Json& schema, const std::string& key, const FillSource& source, bool required);

std::string firstOf(const std::vector<std::string>& list)
{
    return list.empty() ? std::string() : list.front();
}

//! At most \a bytes of \a text, never ending inside a character.
std::string utf8Prefix(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

//! The currency code of an amount as the demo reads amounts: a symbol before it or a code
//! or word after it; empty when it names none.
std::string currencyOf(const std::string& amount)
{
    static const std::vector<std::pair<std::string, std::string>> names{
        {"\u20ac", "EUR"}, {"$", "USD"}, {"\u00a3", "GBP"}, {"\u00a5", "JPY"}, {"EUR", "EUR"}, {"USD", "USD"}, {"GBP", "GBP"},
        {"CHF", "CHF"}, {"JPY", "JPY"}, {"euro", "EUR"}, {"dollar", "USD"}, {"pound", "GBP"}};
    // The order of the table decides, not the position in the amount. "euro" also finds "20
    // euros", which gives "EUR".
    for (const auto& [mark, code] : names)
        if (amount.find(mark) != std::string::npos)
            return code;
    return {};
}

//! The coordinate \a name ("lat" or "lng") of the first `<location>` tag of \a text.
std::optional<double> tagCoordinate(const std::string& text, const std::string& name)
{
    std::smatch match;
    // The pattern is built on each call because the attribute name is part of it. It lets an
    // optional minus, digits and one decimal part through to stod: for lng="2.29" the result is
    // 2.29.
    if (!std::regex_search(text, match, std::regex("<location\\b[^>]*\\b" + name + "=\"(-?[0-9]+(\\.[0-9]+)?)\"")))
        return std::nullopt;
    return std::stod(match[1].str());
}

//! The fact a text field's key names, else the one its description names; empty when
//! they name none or the text holds none of it.
std::string namedFact(const Json& schema, const std::string& key, const FillSource& source)
{
    // The kinds are tested in this order, and the first one a word names gives the answer, even an
    // empty one. "contact_email" therefore reads the e-mail and not the name, and "currency" is
    // tested ahead of the amounts it is taken from.
    auto byWords = [&](const std::set<std::string>& w) -> std::string {
        if (hasWord(w, {"currency"}))
            return currencyOf(firstOf(source.facts.amounts));
        if (hasWord(w, {"phone", "tel", "telephone", "mobile", "number"}))
            return firstOf(source.facts.phones);
        if (hasWord(w, {"email", "mail"}))
            return firstOf(source.facts.emails);
        if (hasWord(w, {"date", "day", "when", "deadline", "birthday", "due"})) {
            const std::string date = firstOf(source.facts.dates);
            // Gemini's schemas carry no pattern or format: their description names it.
            const bool iso = str(schema, "format") == "date" || str(schema, "pattern").find("\\d{4}") != std::string::npos
                             || str(schema, "description").find("YYYY-MM-DD") != std::string::npos;
            // A date is rewritten as 2026-03-14 only when the schema asks for that form; otherwise
            // it stays as the text wrote it.
            return iso ? isoDate(date) : date;
        }
        if (hasWord(w, {"amount", "price", "cost", "total", "fee", "budget", "sum", "rent"}))
            return firstOf(source.facts.amounts);
        if (hasWord(w, {"location", "place", "address", "venue", "city", "where"}))
            return firstOf(source.facts.locations);
        if (hasWord(w, {"name", "person", "who", "title", "contact"}))
            return firstOf(source.facts.names);
        // Both words are needed here: "message_id" gives the id, while a plain "message" is left
        // for the summary.
        if (hasWord(w, {"message", "source"}) && hasWord(w, {"id", "ids"}))
            return source.messageId;
        return {};
    };
    // The key's own words decide first, the description's only when they name nothing.
    const std::string byKey = byWords(wordsOf(key));
    return byKey.empty() ? byWords(wordsOf(str(schema, "description"))) : byKey;
}

std::string trimmedText(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

//! A text value chosen by the words of its key and description.
std::string textFor(const Json& schema, const std::string& key, const FillSource& source, bool required)
{
    const std::set<std::string> words = wordsOf(key + " " + str(schema, "description"));
    // Sources are tried from the most specific to the least: a message id, a named fact, the
    // summary, something that fits the pattern, the user's words, and last the summary or the
    // start of the text. The last two steps serve required fields only, so an optional one can
    // stay empty and be left out by fill().
    std::string value = key == "message_id" && source.messageId.empty() ? source.newestMessageId : std::string();
    if (value.empty())
        value = namedFact(schema, key, source);
    if (value.empty() && hasWord(words, {"summary", "outcome", "report", "result", "answer", "reason", "note", "notes", "content",
                                         "text", "message", "response", "digest"}))
        value = source.summary;
    if (schema.contains("pattern") && schema["pattern"].is_string()) {
        // A pattern std::regex does not accept throws in the constructor, before value is touched,
        // and the field is then filled as if it had none.
        try {
            const std::regex pattern(schema["pattern"].get<std::string>());
            // A value the pattern refuses is no value.
            if (!value.empty() && !std::regex_search(value, pattern))
                value.clear();
            // The lists are tried in this order, and the first fitting entry stays, since value is
            // then no longer empty.
            for (const auto* list : {&source.facts.dates, &source.facts.phones, &source.facts.emails, &source.facts.amounts})
                for (const auto& v : *list)
                    if (value.empty() && std::regex_search(v, pattern))
                        value = v;
            // Else the last word of the description that fits, as the currency code a price's
            // description ends with.
            const std::string description = str(schema, "description");
            static const std::regex word("[A-Za-z0-9_+.@-]+");
            // Later words overwrite earlier ones: for "Price, in EUR" and the pattern "^[A-Z]{3}$"
            // only "EUR" fits and is kept.
            std::string fitting;
            for (auto it = std::sregex_iterator(description.begin(), description.end(), word); it != std::sregex_iterator(); ++it) {
                if (std::regex_search(it->str(), pattern))
                    fitting = it->str();
            }
            if (value.empty())
                value = fitting;
        } catch (const std::regex_error&) {
        }
    }
    // The user's own words come before any generic text. They are trimmed here because typedText()
    // returns them with the blanks and line breaks inside the tag.
    if (value.empty() && required && !source.typed.empty())
        value = key == "query" ? demoQuotedOrAll(source.typed) : trimmedText(source.typed);
    // A required text gets the summary or, without one, at most the first 80 bytes of the source,
    // so it is empty only when both are.
    if (value.empty() && required)
        value = source.summary.empty() ? utf8Prefix(source.text, 80) : source.summary;
    return value;
}

//! The number a key names, of \a type "integer" or "number": a coordinate of the first
//! `<location>` tag or the first amount; none when the text holds none.
std::optional<Json> numberFact(const std::string& type, const std::string& key, const FillSource& source)
{
    const std::set<std::string> keyWords = wordsOf(key);
    // A coordinate is read from the tag in the text, because the facts hold places as labels and
    // not as separate numbers.
    if (hasWord(keyWords, {"lat", "latitude", "lng", "lon", "longitude"})) {
        const bool latitude = hasWord(keyWords, {"lat", "latitude"});
        if (const auto coordinate = tagCoordinate(source.text, latitude ? "lat" : "lng"))
            return Json(*coordinate);
    }
    if (hasWord(keyWords, {"amount", "price", "cost", "total", "fee", "budget", "sum"}) && !source.facts.amounts.empty()) {
        // Currency signs and thousands separators are dropped: "$1,250.50" gives 1250.5 for a
        // "number".
        std::string digits;
        for (char c : source.facts.amounts.front())
            if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && type == "number"))
                digits += c;
        if (!digits.empty())
            return type == "integer" ? Json(std::stoll(digits)) : Json(std::stod(digits));
    }
    return std::nullopt;
}

bool hasEnum(const Json& schema)
{
    return schema.contains("enum") && schema["enum"].is_array() && !schema["enum"].empty();
}

// Entries that are not strings are ignored, and a schema without the list requires nothing.
std::set<std::string> requiredOf(const Json& schema)
{
    std::set<std::string> out;
    for (const auto& r : schema.value("required", Json::array()))
        if (r.is_string())
            out.insert(r.get<std::string>());
    return out;
}

//! How far the facts of a text fill a schema: how many of its values take one, and whether
//! every required value has something (an option or a truth value always has).
struct SchemaFit
{
    // Adds up over nested objects, so decide() can compare tools by it.
    std::size_t facts = 0;
    // Turns false as soon as one required value has no fact, which rules the tool out in decide().
    bool complete = true;
};

// A dry run beside fill(): it asks the same fact functions but builds nothing. Take a schema with
// a required e-mail and an optional date. A text with just an e-mail gives one fact and is
// complete; a text with just a date also gives one fact but is not complete.
SchemaFit fitOf(const Json& raw, const std::string& key, const FillSource& source, bool required)
{
    const Json& schema = firstOption(raw);
    const std::string type = typeOf(schema);
    // fill() can always answer these, with an option or a truth value, so they neither count as
    // facts nor make the fit incomplete.
    if (hasEnum(schema) || type == "boolean")
        return {};
    SchemaFit out;
    if (type == "object") {
        const std::set<std::string> requiredKeys = requiredOf(schema);
        const Json properties = schema.value("properties", Json::object());
        for (const auto& [name, child] : properties.items()) {
            const SchemaFit part = fitOf(child, name, source, requiredKeys.count(name) > 0);
            out.facts += part.facts;
            out.complete = out.complete && part.complete;
        }
        return out;
    }
    // Only a list of strings can take a fact. A required list of anything else therefore leaves
    // the fit incomplete.
    if (type == "array") {
        const Json items = schema.value("items", Json::object());
        if (typeOf(items) == "string")
            out.facts = fitOf(items, key, source, false).facts;
    } else if (type == "string") {
        out.facts = namedFact(schema, key, source).empty() ? 0 : 1;
    } else if (type == "integer" || type == "number") {
        out.facts = numberFact(type, key, source) ? 1 : 0;
    }
    out.complete = out.facts > 0 || !required;
    return out;
}

// Builds a value for one schema, level by level. Options and contacts are settled before the type
// is looked at, since their schemas may state a type too. required asks for a fallback where no
// fact fits; an optional field without one gives null or something empty, which the enclosing
// object leaves out.
Json fill(const Json& raw, const std::string& key, const FillSource& source, bool required)
{
    const Json& schema = firstOption(raw);
    const std::string type = typeOf(schema);
    const std::set<std::string> keyWords = wordsOf(key);
    if (hasEnum(schema)) {
        // The option whose words best match the text, else the first.
        const std::set<std::string> textWords = wordsOf(source.text + " " + source.summary);
        const Json* best = &schema["enum"][0];
        std::size_t bestScore = 0;
        for (const auto& option : schema["enum"]) {
            std::size_t score = 0;
            for (const auto& w : wordsOf(option.is_string() ? option.get<std::string>() : option.dump()))
                score += textWords.count(w);
            // Only a higher score replaces the choice, so the earlier option wins a tie and the
            // first one stays when nothing matches. With the options "new" and "paid", the text
            // "order paid" scores 0 and 1 and picks "paid".
            if (score > bestScore) {
                best = &option;
                bestScore = score;
            }
        }
        return *best;
    }
    // A contact by its key, or an object that names a person by the message they sent.
    const bool senderObject = type == "object" && schema.contains("properties") && schema["properties"].is_object()
                              && schema["properties"].contains("sender");
    // With the message id "m7" the key "contact" becomes {"sender": "m7"}. A schema that states no
    // type is accepted, while a contact field typed as a string goes on to the text rules.
    if ((hasWord(keyWords, {"contact", "contacts"}) || senderObject) && !source.messageId.empty()
        && (type == "object" || type.empty()))
        return {{"sender", source.messageId}};
    if (type == "object") {
        Json out = Json::object();
        const std::set<std::string> requiredKeys = requiredOf(schema);
        const Json properties = schema.value("properties", Json::object());
        for (const auto& [name, child] : properties.items()) {
            const bool must = requiredKeys.count(name) > 0;
            Json value = fill(child, name, source, must);
            // Zero and false are values and are kept. Only null and empty strings, lists and
            // objects count as empty, and even those stay when the property is required, so that
            // its key is present.
            const bool empty = value.is_null() || (value.is_string() && value.get<std::string>().empty())
                               || (value.is_array() && value.empty()) || (value.is_object() && value.empty());
            if (must || !empty)
                out[name] = value;
        }
        return out;
    }
    if (type == "array") {
        const Json items = schema.value("items", Json::object());
        // Tested before the message words, so a key such as "source_files" lists the files'
        // messages and not the record's sources.
        if (hasWord(keyWords, {"file", "files", "attachment", "attachments", "image", "images", "photo", "photos", "media"}))
            return Json(source.files);
        // messageIds covers the record's own message and those that carry its files; the single id
        // serves when that list was not filled.
        if (hasWord(keyWords, {"message", "messages", "source", "sources"}) && !source.messageId.empty() && typeOf(items) == "string")
            return source.messageIds.empty() ? Json::array({source.messageId}) : Json(source.messageIds);
        if (hasEnum(firstOption(items)) && !required) {
            // Only the options the text names; none named leaves the list out.
            const std::set<std::string> textWords = wordsOf(source.typed.empty() ? source.text : source.typed);
            Json named = Json::array();
            for (const auto& option : firstOption(items)["enum"]) {
                const std::set<std::string> optionWords = wordsOf(option.is_string() ? option.get<std::string>() : option.dump());
                // An option counts only when all of its words are in the text: "order status"
                // needs both "order" and "status". An option without usable words is never taken.
                const bool all = !optionWords.empty() && std::all_of(optionWords.begin(), optionWords.end(), [&](const std::string& w) {
                    return textWords.count(w) > 0;
                });
                if (all)
                    named.push_back(option);
            }
            return named;
        }
        if (typeOf(items) == "string") {
            // The list gets at most one entry. Passing false keeps the fallbacks for required
            // texts out, so no fact means an empty list.
            Json one = fill(items, key, source, false);
            return one.is_string() && !one.get<std::string>().empty() ? Json::array({one}) : Json::array();
        }
        return Json::array();
    }
    if (type == "string")
        return textFor(schema, key, source, required);
    if (type == "integer" || type == "number") {
        if (std::optional<Json> number = numberFact(type, key, source))
            return *number;
        return required ? Json(schema.value("minimum", 0)) : Json();
    }
    // True only when the key speaks of being finished or valid: "is_final" gives true, "urgent"
    // gives false.
    if (type == "boolean")
        return hasWord(keyWords, {"final", "done", "valid", "complete", "success", "finished"});
    return required ? Json("") : Json();
}

//! The first array of objects under \a schema, as a path of property names.
bool recordListPath(const Json& schema, std::vector<std::string>& path)
{
    // Searches depth first in property order. A schema whose "records" property is an array of
    // objects gives the path ["records"]; an array at the top gives an empty path and true.
    const Json& s = firstOption(schema);
    if (typeOf(s) == "array")
        return typeOf(s.value("items", Json::object())) == "object";
    if (typeOf(s) != "object")
        return false;
    const Json properties = s.value("properties", Json::object());
    for (const auto& [name, child] : properties.items()) {
        path.push_back(name);
        if (recordListPath(child, path))
            return true;
        // Undoes the push when a branch holds no list, so the path is unchanged after a failed
        // search.
        path.pop_back();
    }
    return false;
}

const Json& schemaAt(const Json& schema, const std::vector<std::string>& path)
{
    // Repeats the steps of recordListPath(), alternatives included. The path must come from that
    // function and the same schema, because the constant [] does not create or check a missing
    // key. The result points into the schema.
    const Json* at = &firstOption(schema);
    for (const auto& name : path)
        at = &firstOption((*at)["properties"][name]);
    return *at;
}

// What to answer, before it is put into a wire format: words or tool calls, each rule filling one
// of the two.
struct Decision
{
    std::vector<std::string> text;
    std::vector<ToolCallReply> calls;
    //! The thinking sent when the request asks for it; the default line when empty.
    std::vector<std::string> reasoning;
};

std::string lastUserText(const Conversation& c)
{
    // Goes backwards and skips user turns without text, such as one that carries only an image.
    for (auto it = c.turns.rbegin(); it != c.turns.rend(); ++it)
        if (it->role == "user" && !it->text.empty())
            return it->text;
    return {};
}

//! What the user typed in the last user turn: its `<user_message>`; empty without one.
std::string typedText(const Conversation& c)
{
    // [\s\S] also takes line breaks, and the lazy repeat stops at the first closing tag.
    static const std::regex typed("<user_message>([\\s\\S]*?)</user_message>");
    const std::string text = lastUserText(c);
    std::smatch found;
    return std::regex_search(text, found, typed) ? found[1].str() : std::string();
}

std::string allUserText(const Conversation& c)
{
    std::string out;
    for (const auto& t : c.turns)
        if (t.role == "user")
            appendText(out, t.text);
    return out;
}

std::string summaryOf(const DemoFacts& f)
{
    std::string out;
    // Labels an existing list and leaves out an empty one: "names: Anna Lopez; dates: 14 March
    // 2026". Without any facts the result is an empty string, which decide() tests for.
    auto list = [&out](const char* label, const std::vector<std::string>& values) {
        if (values.empty())
            return;
        out += out.empty() ? "" : "; ";
        out += label;
        for (std::size_t i = 0; i < values.size(); ++i)
            out += (i ? ", " : " ") + values[i];
    };
    list("names:", f.names);
    list("phones:", f.phones);
    list("e-mails:", f.emails);
    list("dates:", f.dates);
    list("amounts:", f.amounts);
    list("places:", f.locations);
    return out;
}

//! The user input of a message-drafting request, which frames it between "Here is the user
//! input:" and "Please carefully analyze the user input" after the chat history; the
//! whole text when it has no such frame.
std::string draftingInput(const std::string& text)
{
    static const std::string open = "Here is the user input:\n\n";
    static const std::string close = "\n\n  Please carefully analyze the user input";
    const auto start = text.find(open);
    if (start == std::string::npos)
        return text;
    const auto from = start + open.size();
    const auto end = text.find(close, from);
    std::string input = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // Removes one indent of exactly two spaces at the start; further blanks belong to the input.
    if (input.rfind("  ", 0) == 0)
        input.erase(0, 2);
    return input;
}

//! The misspellings a proofreading rule mends, and "i" written alone.
std::string proofread(const std::string& draft)
{
    static const std::map<std::string, std::string> mended = {
        {"i", "I"},           {"invoce", "invoice"},   {"tomorow", "tomorrow"},   {"tommorow", "tomorrow"},
        {"recieve", "receive"}, {"recieved", "received"}, {"teh", "the"},         {"adress", "address"},
        {"untill", "until"},  {"wich", "which"},       {"definately", "definitely"}, {"seperate", "separate"},
        {"occured", "occurred"}, {"accomodate", "accommodate"}, {"thier", "their"}, {"alot", "a lot"}};
    std::string out;
    std::string word;
    const auto flush = [&] {
        const auto it = mended.find(word);
        out += it == mended.end() ? word : it->second;
        word.clear();
    };
    for (char ch : draft) {
        if (std::isalpha(static_cast<unsigned char>(ch))) {
            word += ch;
        } else {
            flush();
            out += ch;
        }
    }
    // The last word has no character after it to trigger the flush in the loop.
    flush();
    return out;
}

//! The draft of a drafting request rewritten by its instruction's rule.
std::string rewrite(const std::string& framed)
{
    const std::string input = draftingInput(framed);
    std::string instruction;
    std::string draft = input;
    // The first blank line separates the instruction from the draft; later ones stay part of the
    // draft.
    const auto gap = input.find("\n\n");
    if (gap != std::string::npos) {
        instruction = input.substr(0, gap);
        draft = input.substr(gap + 2);
    }
    const std::set<std::string> rule = wordsOf(instruction.empty() ? std::string() : instruction);
    auto trimmed = [](std::string s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
            s.pop_back();
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
            s.erase(s.begin());
        return s;
    };
    draft = trimmed(draft);
    // A single block that speaks of writing or drafting is an instruction with no draft to work
    // on, so it is answered by one of the two fixed messages below.
    if (gap == std::string::npos && (wordsOf(draft).count("write") || wordsOf(draft).count("draft"))) {
        instruction = draft;
        draft.clear();
    }
    if (draft.empty())
        return wordsOf(instruction).count("refusal") || wordsOf(instruction).count("decline")
                   ? "Thank you for asking, but I am not able to do that this time."
                   : "Thank you for your message. I will get back to you soon.";
    // Runs of spaces shrink to one, while line breaks are kept.
    std::string single;
    for (char ch : draft)
        if (ch != ' ' || single.empty() || single.back() != ' ')
            single += ch;
    draft = single;
    // The rules below apply one after another, so they can combine. "Make it short and formal"
    // turns "hey there. Are you ok?" first into "hey there." and then into "Hello there."
    if (hasWord(rule, {"concise", "shorter", "short", "shorten"})) {
        const auto end = draft.find_first_of(".!?");
        if (end != std::string::npos)
            draft = draft.substr(0, end + 1);
    }
    if (hasWord(rule, {"professional", "formal", "polite"}))
        draft = std::regex_replace(draft, std::regex("^(hey|hi|yo)\\b", std::regex::icase), "Hello");
    if (hasWord(rule, {"friendly", "casual", "warm"}))
        draft = std::regex_replace(draft, std::regex("^(hello|dear)\\b", std::regex::icase), "Hi");
    if (hasWord(rule, {"proofread", "proofreader", "spelling", "typos", "grammar"}))
        draft = proofread(draft);
    // The draft cannot be empty at this point: an empty one was answered above, and the cut to one
    // sentence keeps at least its punctuation mark.
    draft[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(draft[0])));
    if (std::string(".!?").find(draft.back()) == std::string::npos)
        draft += ".";
    return draft;
}

//! The short design the demo shows a new user: an understanding with one question, then a
//! plan of two collections once they answered.
std::optional<Decision> demoDesign(const Conversation& c, const std::string& idBase)
{
    // The stage is worked out from the request alone. The offered tools tell a planner, which has
    // "propose_plan", from a reader, which has "read_chat" without it; the tool results in the
    // turns tell how far either has come.
    auto offered = [&c](const char* name) {
        return std::any_of(c.tools.begin(), c.tools.end(), [name](const Tool& t) { return t.name == name; });
    };
    auto call = [&](Decision& d, const char* name, const Json& args) {
        // Ids count from 1 within the answer, so two calls in one reply stay distinct.
        d.calls.push_back({idBase + "_" + std::to_string(d.calls.size() + 1), name, {args.dump()}, {}});
    };
    const Turn* last = c.turns.empty() ? nullptr : &c.turns.back();
    const auto toolResults = std::count_if(c.turns.begin(), c.turns.end(), [](const Turn& t) { return t.role == "tool"; });
    // The design first sends one reader over the chats.
    if (offered("present_understanding") && offered("propose_plan") && offered("explore") && toolResults == 0) {
        Decision d;
        d.reasoning = splitWords("**Sending a reader** One reader looks for orders first.");
        call(d, "explore",
             Json{{"readers", Json::array({Json{{"task", "Search \"order\", read c1 and look inside its first file."}}})}});
        return d;
    }
    // A reader: the task's quoted words searched, its first chat read, the first file shown
    // there looked inside, then its report.
    if (offered("read_chat") && !offered("propose_plan")) {
        std::string task;
        for (const Turn& t : c.turns) {
            static const std::regex tagged("<task>([\\s\\S]*?)</task>");
            std::smatch found;
            if (t.role == "user" && std::regex_search(t.text, found, tagged)) {
                task = found[1].str();
                break;
            }
        }
        // For the task 'Search "order", read c1' the words are ["order"] and the chat is c1, which
        // is also the chat read when the task names none.
        Json words = Json::array();
        static const std::regex quoted("\"([^\"]+)\"");
        for (auto it = std::sregex_iterator(task.begin(), task.end(), quoted); it != std::sregex_iterator(); ++it)
            words.push_back((*it)[1].str());
        std::smatch chat;
        static const std::regex handle("\\bc[0-9]+\\b");
        const std::string firstChat = std::regex_search(task, chat, handle) ? chat[0].str() : "c1";
        std::string fileHandle;
        for (const Turn& t : c.turns) {
            static const std::regex fileLine("(^|\n)(m[0-9]+) [^\n:]*: \\[(photo|pdf|file|voice note)");
            // Matches a line such as "m12 Anna: [photo" in a tool result and keeps "m12". The
            // first such line across the results is the one used.
            std::smatch found;
            if (t.role == "tool" && fileHandle.empty() && std::regex_search(t.text, found, fileLine))
                fileHandle = found[2].str();
        }
        Decision d;
        // Each step leaves one tool result, so their number picks the next step: a search at 0,
        // the chat at 1, the file at 2, then the report. A step whose tool or input is absent
        // falls through to the next test.
        if (toolResults == 0 && !words.empty() && offered("search_messages")) {
            call(d, "search_messages", Json{{"words", words}});
            return d;
        }
        if (toolResults <= 1) {
            call(d, "read_chat", Json{{"chat", firstChat}});
            return d;
        }
        if (toolResults == 2 && !fileHandle.empty() && offered("look_at")) {
            call(d, "look_at", Json{{"messages", Json::array({fileHandle})}});
            return d;
        }
        d.text = splitWords("Read " + firstChat + (fileHandle.empty() ? std::string() : " and looked inside " + fileHandle)
                            + ": the chat holds orders.");
        return d;
    }
    if (offered("present_understanding") && offered("propose_plan")) {
        bool shown = false;
        bool planned = false;
        // The user's answer to the understanding, and the tool results after it in that
        // turn: the app may send a plan back once (files nobody looked inside) with the
        // answer still standing.
        bool answered = false;
        int sentBack = 0;
        for (const Turn& t : c.turns) {
            // The app's confirmation is recognised by how its text begins, so this wording has to
            // match what the app sends back as the tool result.
            const bool understood = t.role == "tool" && t.text.rfind("Shown to the user. Stop here: their answers", 0) == 0;
            shown = shown || understood;
            planned = planned || (t.role == "tool" && t.text.rfind("Shown to the user. Stop here: their decision", 0) == 0);
            // A new understanding clears the answer, and a user turn after it sets one. Both
            // restart the count, so only results after the latest answer are counted.
            if (understood || (t.role == "user" && shown)) {
                answered = t.role == "user";
                sentBack = 0;
            } else if (t.role == "tool") {
                ++sentBack;
            }
        }
        Decision d;
        // Nothing has been shown yet, so the understanding and its one question come first.
        if (!shown && !planned) {
            d.reasoning = splitWords("**Reading your order chats** The chats hold orders and a few payments.");
            const Json options = Json::array({Json{{"label", "Yes, track payments"}}, Json{{"label", "Orders only"}}});
            call(d, "present_understanding",
                 Json{{"message", "Your chats are mostly **customer orders**: what they want, how many and by when. "
                                  "Some also settle **payments**."},
                      {"business", "Sells goods to customers who order by chat."},
                      {"questions", Json::array({Json{{"header", "Payments"},
                                                      {"question", "Should I keep track of payments as well?"},
                                                      {"options", options}}})}});
            return d;
        }
        // The plan goes out with sentBack at 0 and once more at 1, after the app returned it. At 2
        // the demo stops proposing and answers in words, which keeps a refused plan from being
        // sent for ever.
        if (answered && !planned && sentBack <= 1) {
            d.reasoning = splitWords("**Writing the plan** Two collections fit what they said.");
            auto collection = [](const char* name, const char* what) {
                const std::string rule = std::string("One ") + what
                                         + " a customer makes in a chat.\nAdd when: a customer asks for it.\nSkip "
                                           "when: they only ask a question.\nWhen unsure: leave it out.\nExamples:\n"
                                           "Add: \"Send two boxes of tea\"\nSkip: \"Do you have tea?\"";
                return Json{{"name", name},
                            {"extraction_rule", rule},
                            {"fields", Json::array({Json{{"name", "Customer"}, {"type", "text"}, {"primary", true},
                                                         {"description", "Who it is from."}},
                                                    Json{{"name", "Amount"}, {"type", "price"}, {"prefix", "$"},
                                                         {"description", "What it comes to."}}})},
                            {"setup", Json{{"chats", "all"}}}};
            };
            call(d, "propose_plan",
                 Json{{"collections", Json::array({collection("Customer orders", "order"),
                                                   collection("Payments", "payment")})},
                      {"how_far_back", 100},
                      {"message", "Orders and payments, each read from all your chats."}});
            return d;
        }
        d.text = splitWords("Waiting for the user.");
        return d;
    }
    // Outside a design the tool is called only when the typed words hold "organise" or "organize"
    // as a whole word; the same word elsewhere in the turn does not count.
    if (offered("organise") && last && last->role == "user") {
        static const std::regex typed("<user_message>([\\s\\S]*?)</user_message>");
        std::smatch found;
        const std::string text = last->text;
        if (std::regex_search(text, found, typed)
            && std::regex_search(found[1].str(), std::regex("\\borgani[sz]e\\b", std::regex::icase))) {
            Decision d;
            call(d, "organise", Json{{"wants", "new"}, {"chats", "none"}, {"request", found[1].str()}});
            return d;
        }
    }
    return std::nullopt;
}

//! "Noted: " and the first sentence, tags left out, of a user text that is one whole
//! `<fill_finished>` or `<system_event>` element: a note the app wrote, not the user.
std::optional<std::string> notedText(const std::string& text)
{
    // Plain string work: notes run long, and std::regex recurses per character.
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    const std::string trimmed = text.substr(first, last - first + 1);
    std::string inner;
    bool whole = false;
    for (const std::string tag : {"fill_finished", "system_event"}) {
        const std::string open = "<" + tag + ">";
        const std::string close = "</" + tag + ">";
        // The length test comes first so that the opening and closing tag cannot overlap in a very
        // short text.
        if (trimmed.size() >= open.size() + close.size() && trimmed.compare(0, open.size(), open) == 0
            && trimmed.compare(trimmed.size() - close.size(), close.size(), close) == 0) {
            inner = trimmed.substr(open.size(), trimmed.size() - open.size() - close.size());
            // A second tag of the same kind inside means several elements rather than one, and the
            // text is then not treated as a note.
            whole = inner.find(open) == std::string::npos && inner.find(close) == std::string::npos;
            break;
        }
    }
    if (!whole)
        return std::nullopt;
    // Tags become spaces and not nothing, so that words on either side of a tag stay apart; the
    // next step shrinks the gaps.
    std::string plain = std::regex_replace(inner, std::regex("<[^>]*>"), " ");
    plain = std::regex_replace(plain, std::regex("\\s+"), " ");
    const auto start = plain.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::nullopt;
    plain = plain.substr(start);
    std::smatch sentence;
    // The mark ends the sentence only before a blank or the end of the text: "Filled 3.5 of 4.
    // Next." gives "Noted: Filled 3.5 of 4."
    if (std::regex_search(plain, sentence, std::regex(R"([.!?](\s|$))")))
        plain = plain.substr(0, static_cast<std::size_t>(sentence.position(0)) + 1);
    while (!plain.empty() && plain.back() == ' ')
        plain.pop_back();
    return "Noted: " + plain;
}

//! The fill_records arguments of typed words "fill A, B in C" (inside `<user_message>`
//! when the text has one): collection C, fields [A, B].
std::optional<Json> typedFill(const std::string& text)
{
    std::string typed = text;
    const auto open = text.find("<user_message>");
    const auto close = open == std::string::npos ? std::string::npos : text.find("</user_message>", open);
    // "<user_message>" is 14 characters long. Without a closing tag the whole text is used.
    if (close != std::string::npos)
        typed = text.substr(open + 14, close - open - 14);
    // Bounds the text for the backtracking pattern below; a request to fill fields is short
    // anyway.
    if (typed.size() > 500)
        return std::nullopt;
    // "fill phone, email and city in Customers." gives the names "phone, email and city" and the
    // collection "Customers", without the full stop. Both groups are lazy, so the names end at the
    // first "in" that lets the rest match.
    static const std::regex asked(R"(^\s*fill\s+(.+?)\s+in\s+(.+?)\s*[.!]?\s*$)", std::regex::icase);
    std::smatch found;
    if (!std::regex_match(typed, found, asked))
        return std::nullopt;
    Json fields = Json::array();
    // Turning "and" into a comma leaves one separator to split on.
    const std::string names = std::regex_replace(found[1].str(), std::regex(R"(\s+and\s+)", std::regex::icase), ",");
    std::stringstream parts(names);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const auto first = part.find_first_not_of(" \t");
        const auto end = part.find_last_not_of(" \t");
        // A part of blanks only, as between two commas, is skipped, so no empty field name goes
        // out.
        if (first != std::string::npos)
            fields.push_back(part.substr(first, end - first + 1));
    }
    if (fields.empty())
        return std::nullopt;
    return Json{{"collection", found[2].str()}, {"fields", std::move(fields)}};
}

Decision decide(const Conversation& c, const std::string& idBase)
{
    Decision d;
    const Turn* last = c.turns.empty() ? nullptr : &c.turns.back();
    // A note the app wrote is answered in words before any rule reads it as the user's
    // words (its colons are no search).
    if (last && last->role == "user") {
        if (std::optional<std::string> noted = notedText(last->text)) {
            d.text = splitWords(*noted);
            return d;
        }
    }
    if (std::optional<Decision> design = demoDesign(c, idBase))
        return *design;
    // The order of the names is the preference: with "report" and "finish" both offered, "report"
    // wins wherever it stands in the list. The pointer leads into the conversation's tools.
    auto findTool = [&c](std::initializer_list<const char*> names) -> const Tool* {
        for (const char* n : names)
            for (const auto& t : c.tools)
                if (t.name == n)
                    return &t;
        return nullptr;
    };
    auto call = [&](const Tool& tool, Json args) {
        d.calls.push_back({idBase + "_" + std::to_string(d.calls.size() + 1), tool.name, {args.dump()}, {}});
    };
    std::vector<DemoOfferedTool> offeredTools;
    for (const Tool& tool : c.tools)
        offeredTools.push_back({tool.name, tool.schema});
    // The optional tells an empty tool result apart from a turn that is no result at all.
    const std::optional<std::string> toolResult =
        last && last->role == "tool" ? std::optional<std::string>(last->text) : std::nullopt;
    const std::string typed = typedText(c);
    // The typed words are preferred, because the whole user text may also hold context added
    // around them.
    if (const auto searchCalls = searchToolCalls(offeredTools, typed.empty() ? lastUserText(c) : typed, toolResult)) {
        for (const DemoToolCall& searchCall : *searchCalls)
            d.calls.push_back({idBase + "_" + std::to_string(d.calls.size() + 1), searchCall.name,
                               {searchCall.arguments.dump()}, {}});
        return d;
    }
    // A tool result is answered here and now, so the tool choice further down does not run on it
    // and repeat an ordinary call. The facts stay empty in this source, and prose fields get the
    // fixed sentence.
    if (last && last->role == "tool") {
        if (const Tool* finisher = findTool({"report", "finish", "respond"})) {
            FillSource source;
            source.text = last->text;
            source.summary = "Done: the demo model read the results.";
            call(*finisher, fill(finisher->schema, "", source, true));
        } else {
            d.text = splitWords("Done: the demo model read the results.");
        }
        return d;
    }
    const std::string userText = lastUserText(c);
    // Only attachments of the last turn count. Each is decoded and described, and the descriptions
    // are joined by line breaks; text beside them is not read.
    if (last && !last->media.empty()) {
        std::string description;
        for (const auto& m : last->media)
            appendText(description, describeMedia(m.mimeType, decodeBase64(m.base64)));
        d.text = splitWords(description);
        return d;
    }
    const bool jsonAsked = c.jsonWanted || std::regex_search(c.system + "\n" + userText, std::regex("\\bJSON\\b"));
    // With tools on offer the answer has to be a call, so this rule leaves such requests to the
    // ones below.
    if (jsonAsked && c.tools.empty()) {
        // The rewritten draft doubles as the summary, which is how it reaches a "content" or
        // "message" field of the response schema. Without a schema the answer is the fixed pair of
        // "valid" and "content".
        const std::string content = rewrite(userText);
        FillSource source;
        source.text = userText;
        source.facts = readFacts(userText);
        source.summary = content;
        Json answer = c.responseSchema.is_object() && !c.responseSchema.empty()
                          ? fill(c.responseSchema, "", source, true)
                          : Json{{"valid", true}, {"content", content}};
        d.text = {answer.dump()};
        return d;
    }
    if (last && last->role == "user") {
        // Tried before the tools are compared by their words, so that an explicit "fill A in B"
        // keeps its field names instead of going through the schema filler.
        if (const Tool* filler = findTool({"fill_records"})) {
            if (std::optional<Json> args = typedFill(last->text)) {
                call(*filler, std::move(*args));
                return d;
            }
        }
    }
    if (const Tool* suggest = findTool({"suggest_next"})) {
        static const std::regex typed("<user_message>([\\s\\S]*?)</user_message>");
        std::smatch found;
        const std::string words = std::regex_search(userText, found, typed) ? found[1].str() : userText;
        // Any form of the word counts, "suggestions" included, but only in the typed words when
        // the text marks them.
        if (std::regex_search(words, std::regex("suggest", std::regex::icase))) {
            call(*suggest, Json{{"ask", "Where next?"},
                                {"steps", Json::array({Json{{"label", "Open chats"}, {"open", "app:chats"}},
                                                       Json{{"label", "What can you do?"}, {"says", "What can you do?"}}})}});
            return d;
        }
    }
    // Messages are collected from all user turns, since the chat may have been sent earlier than
    // the request to draft from it.
    const std::vector<DemoChatMessage> messages = readChatMessages(allUserText(c));
    if (const Tool* draft = findTool({"draft_records"})) {
        std::vector<std::string> path;
        if (recordListPath(draft->schema, path)) {
            Json records = Json::array();
            for (std::size_t i = 0; i < messages.size(); ++i) {
                FillSource source;
                source.facts = readFacts(messages[i].content);
                // any() leaves names out, so a message that only mentions a person does not become
                // a record.
                if (!source.facts.any())
                    continue;
                // The sender stands in as the name only when the message itself gives none.
                if (source.facts.names.empty() && !messages[i].senderName.empty())
                    source.facts.names.push_back(messages[i].senderName);
                source.messageId = messages[i].id;
                source.text = messages[i].content;
                source.summary = summaryOf(source.facts);
                // Files of this message and of the same sender's messages next to it, named
                // by the messages that carry them; those messages are the record's too.
                source.messageIds = {source.messageId};
                if (!messages[i].files.empty())
                    source.files.push_back(messages[i].id);
                // Suppose one sender writes m1 with a photo, m2 with an amount and m3 with a
                // photo. The record made from m2 then has the files [m1, m3] and the messages [m1,
                // m2, m3].
                for (std::size_t j = i + 1; j < messages.size() && messages[j].senderName == messages[i].senderName; ++j)
                    if (!messages[j].files.empty() && !readFacts(messages[j].content).any()) {
                        source.files.push_back(messages[j].id);
                        source.messageIds.push_back(messages[j].id);
                    }
                // Walks back from the message before i and stops at another sender or at a message
                // with facts, which makes a record of its own. The test runs before the decrement,
                // so the unsigned index is not used below zero. Inserting at the front keeps chat
                // order.
                for (std::size_t j = i; j-- > 0 && messages[j].senderName == messages[i].senderName && !readFacts(messages[j].content).any();)
                    if (!messages[j].files.empty()) {
                        source.files.insert(source.files.begin(), messages[j].id);
                        source.messageIds.insert(source.messageIds.begin(), messages[j].id);
                    }
                records.push_back(fill(schemaAt(draft->schema, path).value("items", Json::object()), "record", source, true));
            }
            if (!records.empty()) {
                FillSource none;
                none.summary = "Drafted from the chat.";
                // The frame around the list is filled without facts, so that no value of a single
                // record ends up outside it. The list is then put in its place.
                Json args = fill(draft->schema, "", none, true);
                Json* at = &args;
                // The non-constant [] creates a level that fill() left out as empty.
                for (const auto& name : path)
                    at = &(*at)[name];
                *at = records;
                call(*draft, args);
                return d;
            }
        }
    }
    FillSource source;
    // Without chat messages the facts come from the typed words alone when there are any, which
    // keeps surrounding context out of the arguments.
    source.text = messages.empty() ? (typed.empty() ? userText : typed) : allUserText(c);
    source.facts = readFacts(source.text);
    source.summary = summaryOf(source.facts);
    source.typed = typed;
    if (!messages.empty())
        source.newestMessageId = messages.back().id;
    // The words to match tools against are the user's own, not those of the chat, whenever a typed
    // part exists.
    const std::set<std::string> userWords = wordsOf(typed.empty() ? userText : typed);
    const Tool* best = nullptr;
    std::size_t bestScore = 0;
    for (const auto& tool : c.tools) {
        // This tool had its turn above; coming here means it found no records to draft.
        if (tool.name == "draft_records")
            continue;
        std::size_t score = 0;
        for (const auto& w : wordsOf(std::regex_replace(tool.name, std::regex("_"), " ") + " " + tool.description))
            score += userWords.count(w);
        // A tie leaves the earlier tool in place, and a tool without a shared word is not chosen.
        if (score > bestScore) {
            best = &tool;
            bestScore = score;
        }
    }
    // Else the tool whose schema the text fills best: the most values taken from what it
    // read, no required one left without.
    std::size_t mostFacts = 0;
    for (const auto& tool : c.tools) {
        // The comparison by facts runs only when no tool shared a word with the request.
        if (bestScore > 0)
            break;
        // The finishing tools are kept for the step below, where they serve when nothing else
        // fits.
        if (tool.name == "draft_records" || tool.name == "report" || tool.name == "finish" || tool.name == "respond")
            continue;
        const SchemaFit fit = fitOf(tool.schema, "", source, true);
        // mostFacts starts at 0, so a tool needs at least one real fact; a schema that merely
        // requires nothing does not win.
        if (fit.complete && fit.facts > mostFacts) {
            best = &tool;
            mostFacts = fit.facts;
        }
    }
    if (best) {
        call(*best, fill(best->schema, "", source, true));
        return d;
    }
    if (const Tool* finisher = findTool({"report", "finish", "respond"})) {
        // A finisher still gets a sentence to report when the text held no facts.
        source.summary = source.summary.empty() ? "Nothing to draft." : source.summary;
        call(*finisher, fill(finisher->schema, "", source, true));
        return d;
    }
    // Last resort, in plain words: no tool fitted and none for finishing is offered.
    std::string answer = "I am the demo model of pellum-model.";
    if (!source.summary.empty())
        answer += " I read " + source.summary + ".";
    else
        answer += " I answer by fixed rules and read names, phone numbers, e-mail addresses, dates, amounts and places.";
    d.text = splitWords(answer);
    return d;
}

} // namespace demo_model_local

// Runs one request from body to wire format. Ids, text and token counts follow from the request
// alone; paceMs only sets the delay between the pieces of the reply.
Script demoAnswer(const CapturedRequest& request, int paceMs)
{
    using namespace demo_model_local;
    const Conversation c = request.format == Format::openAi      ? readOpenAi(request.body)
                           : request.format == Format::anthropic ? readAnthropic(request.body)
                                                                 : readGemini(request.body);
    // Twelve digits of the body's hash go into the reply id, the call ids and the signature, so
    // they agree within one answer and repeat for an identical body.
    const std::string h = hex(fnv1a(request.rawBody), 12);
    const char* callPrefix = request.format == Format::openAi ? "call_" : request.format == Format::anthropic ? "toolu_" : "fc_";
    const Decision d = decide(c, callPrefix + h);
    ScriptedReply reply;
    reply.id = request.format == Format::openAi ? "chatcmpl-demo" + h : request.format == Format::anthropic ? "msg_demo" + h : "demo" + h;
    reply.model = request.model.empty() ? "demo" : request.model;
    // Thinking is sent only when the request turned it on. A rule that prepared none gets the
    // default line.
    if (c.thinking) {
        reply.reasoning = d.reasoning.empty() ? splitWords("Reading the request by the demo rules.") : d.reasoning;
        reply.reasoningSignature = "demo-signature-" + h;
    }
    reply.text = d.text;
    reply.toolCalls = d.calls;
    // Counts a token for every four bytes, rounded up: 10 bytes give (10 + 3) / 4 = 3.
    reply.inputTokens = static_cast<int>((request.rawBody.size() + 3) / 4);
    // Each piece of text or thinking counts as one token, and call arguments are counted by their
    // bytes as above.
    int output = static_cast<int>(d.text.size() + reply.reasoning.size());
    for (const auto& call : d.calls)
        for (const auto& p : call.argumentPieces)
            output += static_cast<int>((p.size() + 3) / 4);
    reply.outputTokens = output;
    reply.reasoningTokens = static_cast<int>(reply.reasoning.size());
    StreamShape shape = defaultShape(request.format, request.wantsSse());
    shape.pieceDelayMs = paceMs;
    return replyScript(request.format, reply, shape);
}

} // namespace pellum::model
