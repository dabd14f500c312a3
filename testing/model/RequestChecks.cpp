/*
 * Judges a parsed model request by the rules of its wire format and returns the text of the first
 * fault found, or nothing when the request passes. requestProblem picks the format's check, which
 * first tests the required members, then has the matching shapes function verify the nested types,
 * and only then walks the conversation to pair tool calls with their results. That order matters,
 * because the walk indexes and reads members that the earlier steps have proved present and well
 * typed. The OpenAI check ends with strictSchemaProblem for the schemas marked strict. No state is
 * kept between calls; the wording differs by format through the function passed as SayWrongShape.
 */
#include "testing/model/RequestChecks.h"

#include <algorithm>
#include <set>

namespace pellum::model {

using Json = nlohmann::ordered_json;

// Walks the schema depth first and stops at the first object that breaks the strict rules. The
// label in where is handed down unchanged, so a fault deep inside is reported under the name of
// the whole function or response format. References are not followed, which keeps the recursion
// bounded by the size of the document even for schemas that refer to themselves.
std::optional<std::string> strictSchemaProblem(const Json& schema, const std::string& where)
{
    // Boolean schemas, and an "items" given as an array, end here as acceptable.
    if (!schema.is_object())
        return std::nullopt;
    // A schema counts as an object by its "properties" alone, or by its type, which may be a list:
    // {"type": ["object", "null"]} must meet the object rules too.
    const bool isObject = schema.contains("properties")
                          || (schema.contains("type") && (schema["type"] == "object"
                                                          || (schema["type"].is_array() && std::find(schema["type"].begin(), schema["type"].end(), "object") != schema["type"].end())));
    if (isObject) {
        // The contains test has to come first: indexing a const JSON object with a missing key is
        // undefined in this library. The same guard precedes the other lookups here. A schema as
        // the value of additionalProperties is refused as well, since only the literal false
        // compares equal.
        if (!schema.contains("additionalProperties") || schema["additionalProperties"] != false)
            return "Invalid schema for " + where + ": In context=(), 'additionalProperties' is required to be supplied and to be false.";
        // Without a "required" array the set stays empty, so the first property is reported as
        // missing; an object with no properties still passes.
        std::set<std::string> required;
        if (schema.contains("required") && schema["required"].is_array())
            for (const auto& r : schema["required"])
                if (r.is_string())
                    required.insert(r.get<std::string>());
        if (schema.contains("properties") && schema["properties"].is_object())
            for (const auto& [key, child] : schema["properties"].items()) {
                // With properties a and b and required ["a"], a passes and its own schema is
                // checked next, then b is reported as missing.
                if (!required.count(key))
                    return "Invalid schema for " + where + ": In context=(), 'required' is required to be supplied and to be an array including every key in properties. Missing '" + key + "'.";
                if (auto problem = strictSchemaProblem(child, where))
                    return problem;
            }
    }
    for (const char* nested : {"items"})
        if (schema.contains(nested))
            if (auto problem = strictSchemaProblem(schema[nested], where))
                return problem;
    // Each alternative must satisfy the rules by itself, including the branches of a union that
    // allow null.
    for (const char* list : {"anyOf", "oneOf", "allOf"})
        if (schema.contains(list) && schema[list].is_array())
            for (const auto& child : schema[list])
                if (auto problem = strictSchemaProblem(child, where))
                    return problem;
    // Definitions are checked where they are declared, used or not, which makes up for references
    // not being followed.
    for (const char* defs : {"$defs", "definitions"})
        if (schema.contains(defs) && schema[defs].is_object())
            for (const auto& [key, child] : schema[defs].items())
                if (auto problem = strictSchemaProblem(child, where))
                    return problem;
    return std::nullopt;
}

namespace request_checks_local {

// Yields an empty string for a missing member, a member that is not text, and a value that is not
// an object. Callers therefore cannot tell an absent id or role from an empty one.
std::string text(const Json& value, const char* key)
{
    return value.is_object() && value.contains(key) && value[key].is_string() ? value[key].get<std::string>() : std::string();
}

//! The JSON type of \a value in the words of the providers' messages.
std::string typeName(const Json& value)
{
    // The default also serves the empty Json that openAiShapes passes for an absent media member,
    // so absence is worded as null.
    switch (value.type()) {
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    default: return "null";
    }
}

//! Why \a key of \a parent, when present, is not of the shape the readers of the request
//! take: an object, or (\a listed) a list of objects. \a say words the fault in the
//! format's own way from the member's path and what it found.
using SayWrongShape = std::string (*)(const std::string& path, const std::string& wanted, const Json& found);

// Absence is no fault here; the format checks test for required members themselves. A null passes
// for a list but is refused for an object.
std::optional<std::string> wrongShape(const Json& parent, const char* key, const std::string& path, bool listed,
                                      SayWrongShape say)
{
    // A list may be null, as no list; an object's members are read without a second look.
    if (!parent.is_object() || !parent.contains(key) || (listed && parent[key].is_null()))
        return std::nullopt;
    const Json& member = parent[key];
    if (!listed)
        return member.is_object() ? std::nullopt : std::optional(say(path, "an object", member));
    if (!member.is_array())
        return say(path, "an array of objects", member);
    // The index is added to the path, so a string as the third tool is reported at "tools[2]".
    for (std::size_t i = 0; i < member.size(); ++i)
        if (!member[i].is_object())
            return say(path + "[" + std::to_string(i) + "]", "an object", member[i]);
    return std::nullopt;
}

//! \a key of \a parent, when present, is text or a list of objects ("content" of a message).
std::optional<std::string> wrongContent(const Json& parent, const char* key, const std::string& path, SayWrongShape say)
{
    // Text is let through here, and a null passes as an empty list in wrongShape, so readers must
    // test is_array before looping over content.
    if (!parent.is_object() || !parent.contains(key) || parent[key].is_string())
        return std::nullopt;
    return wrongShape(parent, key, path, true, say);
}

std::string openAiSays(const std::string& path, const std::string& wanted, const Json& found)
{
    return "Invalid type for '" + path + "': expected " + wanted + ", but got " + typeName(found) + " instead.";
}

std::string anthropicSays(const std::string& path, const std::string& wanted, const Json& found)
{
    // Only two wordings exist, so anything other than "an object" is described as a list. That
    // holds while the function is reached solely through wrongShape and wrongContent, which ask
    // for nothing else.
    return path + ": Input should be " + (wanted == "an object" ? "a valid dictionary" : "a valid list") + " (got "
           + typeName(found) + ")";
}

std::string geminiSays(const std::string& path, const std::string& wanted, const Json& found)
{
    return "Invalid value at '" + path + "': expected " + wanted + ", got " + typeName(found);
}

//! The first member of a request of any format whose shape its readers cannot take.
std::optional<std::string> firstWrongShape(std::initializer_list<std::optional<std::string>> checks)
{
    // The caller's braces evaluate every check before this loop runs, so the checks in one list
    // must not rely on each other's success. Their order decides which fault is reported. Checks
    // on nested members belong after the call has returned nothing.
    for (const auto& check : checks)
        if (check)
            return check;
    return std::nullopt;
}

// Requires "messages" to be present, as openAiProblem ensures beforehand, because the loop indexes
// it without asking.
std::optional<std::string> openAiShapes(const Json& body)
{
    if (auto problem = firstWrongShape({wrongShape(body, "messages", "messages", true, openAiSays),
                                        wrongShape(body, "tools", "tools", true, openAiSays),
                                        wrongShape(body, "response_format", "response_format", false, openAiSays)}))
        return problem;
    // Every element is known to be an object from here on, so its members can be looked up
    // directly.
    for (std::size_t i = 0; i < body["messages"].size(); ++i) {
        const Json& m = body["messages"][i];
        const std::string at = "messages[" + std::to_string(i) + "]";
        if (auto problem = firstWrongShape({wrongContent(m, "content", at + ".content", openAiSays),
                                            wrongShape(m, "tool_calls", at + ".tool_calls", true, openAiSays)}))
            return problem;
        if (m.contains("content") && m["content"].is_array())
            for (std::size_t j = 0; j < m["content"].size(); ++j) {
                // A media part carries its media as an object under the name of its type.
                const Json& part = m["content"][j];
                const std::string type = text(part, "type");
                const std::string where = at + ".content[" + std::to_string(j) + "]." + type;
                // The type doubles as the member's name: a part of type "image_url" needs an
                // object under "image_url". If the second part of the first message lacks it, the
                // path reads "messages[0].content[1].image_url" and the type found is null. Parts
                // of other types are not examined.
                if ((type == "image_url" || type == "input_audio" || type == "file") && !(part.contains(type) && part[type].is_object()))
                    return openAiSays(where, "an object", part.contains(type) ? part[type] : Json());
            }
    }
    // A null "tools" has size zero, so the loop simply does not run.
    if (body.contains("tools"))
        for (std::size_t i = 0; i < body["tools"].size(); ++i)
            if (auto problem = wrongShape(body["tools"][i], "function", "tools[" + std::to_string(i) + "].function", false, openAiSays))
                return problem;
    // The value is certain to be an object here, since a null or any other type was refused by the
    // first group of checks.
    if (body.contains("response_format"))
        if (auto problem = wrongShape(body["response_format"], "json_schema", "response_format.json_schema", false, openAiSays))
            return problem;
    return std::nullopt;
}

// Requires "messages" to be present, which anthropicProblem tests first. Paths to nested members
// use dots, as in "messages.0.content.1.source".
std::optional<std::string> anthropicShapes(const Json& body)
{
    if (auto problem = firstWrongShape({wrongShape(body, "messages", "messages", true, anthropicSays),
                                        wrongContent(body, "system", "system", anthropicSays),
                                        wrongShape(body, "tools", "tools", true, anthropicSays),
                                        wrongShape(body, "thinking", "thinking", false, anthropicSays)}))
        return problem;
    for (std::size_t i = 0; i < body["messages"].size(); ++i) {
        const Json& m = body["messages"][i];
        const std::string at = "messages." + std::to_string(i);
        if (auto problem = wrongContent(m, "content", at + ".content", anthropicSays))
            return problem;
        if (m.contains("content") && m["content"].is_array())
            for (std::size_t j = 0; j < m["content"].size(); ++j)
                if (auto problem = wrongShape(m["content"][j], "source", at + ".content." + std::to_string(j) + ".source", false,
                                              anthropicSays))
                    return problem;
    }
    return std::nullopt;
}

// Requires "contents" to be present, which geminiProblem tests first. Several keys are looked up
// in camel case but reported in snake case, so a bad "systemInstruction" appears as
// "system_instruction" in the message.
std::optional<std::string> geminiShapes(const Json& body)
{
    if (auto problem = firstWrongShape({wrongShape(body, "contents", "contents", true, geminiSays),
                                        wrongShape(body, "systemInstruction", "system_instruction", false, geminiSays),
                                        wrongShape(body, "tools", "tools", true, geminiSays),
                                        wrongShape(body, "generationConfig", "generation_config", false, geminiSays)}))
        return problem;
    if (body.contains("systemInstruction"))
        if (auto problem = wrongShape(body["systemInstruction"], "parts", "system_instruction.parts", true, geminiSays))
            return problem;
    for (std::size_t i = 0; i < body["contents"].size(); ++i) {
        const Json& c = body["contents"][i];
        const std::string at = "contents[" + std::to_string(i) + "]";
        if (auto problem = wrongShape(c, "parts", at + ".parts", true, geminiSays))
            return problem;
        // "parts" may still be null at this point; its size is then zero and the loop is skipped.
        // geminiProblem refuses that case later.
        if (c.contains("parts"))
            for (std::size_t j = 0; j < c["parts"].size(); ++j) {
                const Json& part = c["parts"][j];
                const std::string where = at + ".parts[" + std::to_string(j) + "]";
                for (const char* member : {"inlineData", "functionCall", "functionResponse"})
                    if (auto problem = wrongShape(part, member, where + "." + member, false, geminiSays))
                        return problem;
                // Unlike a null list, a null "thought" is refused, because only a real boolean
                // passes.
                if (part.contains("thought") && !part["thought"].is_boolean())
                    return geminiSays(where + ".thought", "a boolean", part["thought"]);
            }
    }
    // Both spellings of the key are accepted, so each one that is present has to be a list of
    // objects.
    if (body.contains("tools"))
        for (std::size_t i = 0; i < body["tools"].size(); ++i)
            for (const char* key : {"function_declarations", "functionDeclarations"})
                if (auto problem = wrongShape(body["tools"][i], key, "tools[" + std::to_string(i) + "]." + key, true, geminiSays))
                    return problem;
    if (body.contains("generationConfig")) {
        const Json& config = body["generationConfig"];
        if (auto problem = wrongShape(config, "thinkingConfig", "generation_config.thinking_config", false, geminiSays))
            return problem;
        // The lookups rely on left to right evaluation: "thinkingConfig" is already known to be an
        // object if present, and its flag is read only after contains has found it.
        if (config.contains("thinkingConfig") && config["thinkingConfig"].contains("includeThoughts")
            && !config["thinkingConfig"]["includeThoughts"].is_boolean())
            return geminiSays("generation_config.thinking_config.include_thoughts", "a boolean",
                              config["thinkingConfig"]["includeThoughts"]);
    }
    return std::nullopt;
}

std::optional<std::string> openAiProblem(const Json& body)
{
    if (!body.contains("model") || !body["model"].is_string())
        return std::string("you must provide a model parameter");
    if (!body.contains("messages") || !body["messages"].is_array() || body["messages"].empty())
        return std::string("'messages' must contain at least one message");
    // Must precede everything below: value() throws on JSON that is not an object, and the tools
    // loop calls it on each element.
    if (auto problem = openAiShapes(body))
        return problem;
    // unanswered holds the call ids still waiting for a tool message, called every id seen so far.
    // After an assistant calls a and b and a tool message answers a, unanswered is {b}; a user
    // message next is refused naming b. As called never shrinks, a second answer to the same id is
    // accepted.
    std::set<std::string> unanswered;
    std::set<std::string> called;
    const Json& messages = body["messages"];
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Json& m = messages[i];
        const std::string role = text(m, "role");
        const std::string at = "messages[" + std::to_string(i) + "]";
        static const std::set<std::string> roles = {"system", "developer", "user", "assistant", "tool"};
        if (!roles.count(role))
            return "Invalid value: '" + role + "'. Supported values are: 'system', 'assistant', 'user', 'tool', and 'developer'. (" + at + ".role)";
        // Tested before this message's own calls are added, so an assistant message is measured
        // against earlier calls only. The set is sorted, so the smallest open id is the one named.
        if (role != "tool" && !unanswered.empty())
            return std::string("An assistant message with 'tool_calls' must be followed by tool messages responding to each 'tool_call_id'. The following tool_call_ids did not have response messages: ")
                   + *unanswered.begin();
        if (role == "assistant" && m.contains("tool_calls") && m["tool_calls"].is_array())
            for (const auto& call : m["tool_calls"]) {
                const std::string id = text(call, "id");
                unanswered.insert(id);
                called.insert(id);
            }
        if (role == "tool") {
            const std::string id = text(m, "tool_call_id");
            if (!called.count(id))
                return "Invalid parameter: messages with role 'tool' must be a response to a preceeding message with 'tool_calls'. (" + at + ")";
            unanswered.erase(id);
        }
    }
    // The walk notices open calls only when another message follows, so calls left open at the end
    // of the conversation need this extra test.
    if (!unanswered.empty())
        return std::string("An assistant message with 'tool_calls' must be followed by tool messages responding to each 'tool_call_id'. The following tool_call_ids did not have response messages: ")
               + *unanswered.begin();
    if (body.contains("tools") && body["tools"].is_array())
        for (std::size_t i = 0; i < body["tools"].size(); ++i) {
            // value() returns a copy, whose life the const reference extends to the end of the
            // iteration. A tool without "function" becomes an empty object and is passed over.
            const Json& f = body["tools"][i].value("function", Json::object());
            // An absent "strict" defaults to null, which does not equal true, so the schema rules
            // apply only where strict is literally true.
            if (f.value("strict", Json()) == true && f.contains("parameters"))
                if (auto problem = strictSchemaProblem(f["parameters"], "function '" + text(f, "name") + "'"))
                    return problem;
        }
    if (body.contains("response_format") && body["response_format"].is_object()) {
        const Json& format = body["response_format"];
        if (text(format, "type") == "json_schema") {
            const Json& schema = format.value("json_schema", Json::object());
            if (schema.value("strict", Json()) == true && schema.contains("schema"))
                if (auto problem = strictSchemaProblem(schema["schema"], "response_format '" + text(schema, "name") + "'"))
                    return problem;
        }
    }
    return std::nullopt;
}

std::optional<std::string> anthropicProblem(const Json& body)
{
    if (!body.contains("model") || !body["model"].is_string())
        return std::string("model: Field required");
    // The number must be a JSON integer: 1024 passes, while 1024.0 is parsed as a float and
    // refused.
    if (!body.contains("max_tokens") || !body["max_tokens"].is_number_integer())
        return std::string("max_tokens: Field required");
    if (!body.contains("messages") || !body["messages"].is_array())
        return std::string("messages: Field required");
    if (auto problem = anthropicShapes(body))
        return problem;
    // Holds the tool_use ids of the message directly before the current one, and is empty when
    // that was a user message. Results can thus answer only the previous message, unlike the
    // OpenAI walk, which remembers every earlier id.
    std::set<std::string> lastCalls;
    const Json& messages = body["messages"];
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Json& m = messages[i];
        const std::string role = text(m, "role");
        const std::string at = "messages." + std::to_string(i);
        if (role != "user" && role != "assistant")
            return at + ".role: Input should be 'user' or 'assistant'";
        std::set<std::string> calls;
        std::set<std::string> answered;
        if (m.contains("content") && m["content"].is_array())
            for (const auto& block : m["content"]) {
                const std::string type = text(block, "type");
                // A tool_use block in a user message is not recorded, so no result can refer to
                // it.
                if (type == "tool_use" && role == "assistant")
                    calls.insert(text(block, "id"));
                if (type == "tool_result") {
                    const std::string id = text(block, "tool_use_id");
                    if (role != "user" || !lastCalls.count(id))
                        return at + ".content: unexpected `tool_use_id` found in `tool_result` blocks: " + id
                               + ". Each `tool_result` block must have a corresponding `tool_use` block in the previous message.";
                    answered.insert(id);
                }
            }
        // Content given as plain text leaves answered empty, so a text reply straight after a tool
        // call is refused. A filled lastCalls implies an earlier message, so i - 1 cannot wrap
        // below zero.
        if (!lastCalls.empty() && role == "user")
            for (const auto& id : lastCalls)
                if (!answered.count(id))
                    return "messages." + std::to_string(i - 1) + ": `tool_use` ids were found without `tool_result` blocks immediately after: " + id
                           + ". Each `tool_use` block must have a corresponding `tool_result` block in the next message.";
        // Must come last, since both checks above compare against the previous message's calls.
        lastCalls = role == "assistant" ? calls : std::set<std::string>();
    }
    return std::nullopt;
}

// Does not look for a model in the body, as that format names it in the path.
std::optional<std::string> geminiProblem(const Json& body)
{
    if (!body.contains("contents") || !body["contents"].is_array() || body["contents"].empty())
        return std::string("* GenerateContentRequest.contents: contents is not specified");
    if (auto problem = geminiShapes(body))
        return problem;
    // Calls are paired with responses by name, not by id, so a multiset is needed: two calls of
    // the same function allow two responses.
    std::multiset<std::string> open;
    const Json& contents = body["contents"];
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const Json& c = contents[i];
        // A missing role counts as "user", but a role that is present and not text becomes empty
        // and is refused.
        const std::string role = c.contains("role") ? text(c, "role") : std::string("user");
        if (role != "user" && role != "model")
            return "Please use a valid role: user, model.";
        if (!c.contains("parts") || !c["parts"].is_array())
            return "* GenerateContentRequest.contents[" + std::to_string(i) + "].parts: contents.parts must not be empty.";
        for (const auto& part : c["parts"]) {
            if (part.contains("functionCall") && role == "model")
                open.insert(text(part["functionCall"], "name"));
            if (part.contains("functionResponse")) {
                const std::string name = text(part["functionResponse"], "name");
                const auto it = open.find(name);
                // A response matches any earlier call of that name still open, including one in a
                // previous part of the walk. Calls that never get a response are not reported.
                if (it == open.end())
                    return std::string("Please ensure that function response turn comes immediately after a function call turn.");
                // Erasing by iterator removes a single entry; erasing by name would drop every
                // open call of that function and make the next response fail.
                open.erase(it);
            }
        }
    }
    return std::nullopt;
}

} // namespace request_checks_local

std::optional<std::string> requestProblem(Format format, const Json& body)
{
    using namespace request_checks_local;
    // The format checks index the body by key, so anything but an object has to be turned away
    // first.
    if (!body.is_object())
        return std::string("The request body is not a JSON object");
    switch (format) {
    case Format::openAi: return openAiProblem(body);
    case Format::anthropic: return anthropicProblem(body);
    case Format::gemini: return geminiProblem(body);
    }
    // Reached only by a value outside the three formats, which then counts as having no problem.
    return std::nullopt;
}

} // namespace pellum::model
