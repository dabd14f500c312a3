#include "testing/model/RequestChecks.h"

#include <algorithm>
#include <set>

namespace pellum::model {

using Json = nlohmann::ordered_json;

std::optional<std::string> strictSchemaProblem(const Json& schema, const std::string& where)
{
    if (!schema.is_object())
        return std::nullopt;
    const bool isObject = schema.contains("properties")
                          || (schema.contains("type") && (schema["type"] == "object"
                                                          || (schema["type"].is_array() && std::find(schema["type"].begin(), schema["type"].end(), "object") != schema["type"].end())));
    if (isObject) {
        if (!schema.contains("additionalProperties") || schema["additionalProperties"] != false)
            return "Invalid schema for " + where + ": In context=(), 'additionalProperties' is required to be supplied and to be false.";
        std::set<std::string> required;
        if (schema.contains("required") && schema["required"].is_array())
            for (const auto& r : schema["required"])
                if (r.is_string())
                    required.insert(r.get<std::string>());
        if (schema.contains("properties") && schema["properties"].is_object())
            for (const auto& [key, child] : schema["properties"].items()) {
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
    for (const char* list : {"anyOf", "oneOf", "allOf"})
        if (schema.contains(list) && schema[list].is_array())
            for (const auto& child : schema[list])
                if (auto problem = strictSchemaProblem(child, where))
                    return problem;
    for (const char* defs : {"$defs", "definitions"})
        if (schema.contains(defs) && schema[defs].is_object())
            for (const auto& [key, child] : schema[defs].items())
                if (auto problem = strictSchemaProblem(child, where))
                    return problem;
    return std::nullopt;
}

namespace request_checks_local {

std::string text(const Json& value, const char* key)
{
    return value.is_object() && value.contains(key) && value[key].is_string() ? value[key].get<std::string>() : std::string();
}

std::optional<std::string> openAiProblem(const Json& body)
{
    if (!body.contains("model") || !body["model"].is_string())
        return std::string("you must provide a model parameter");
    if (!body.contains("messages") || !body["messages"].is_array() || body["messages"].empty())
        return std::string("'messages' must contain at least one message");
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
    if (!unanswered.empty())
        return std::string("An assistant message with 'tool_calls' must be followed by tool messages responding to each 'tool_call_id'. The following tool_call_ids did not have response messages: ")
               + *unanswered.begin();
    if (body.contains("tools") && body["tools"].is_array())
        for (std::size_t i = 0; i < body["tools"].size(); ++i) {
            const Json& f = body["tools"][i].value("function", Json::object());
            if (f.value("strict", false) && f.contains("parameters"))
                if (auto problem = strictSchemaProblem(f["parameters"], "function '" + text(f, "name") + "'"))
                    return problem;
        }
    if (body.contains("response_format") && body["response_format"].is_object()) {
        const Json& format = body["response_format"];
        if (text(format, "type") == "json_schema") {
            const Json& schema = format.value("json_schema", Json::object());
            if (schema.value("strict", false) && schema.contains("schema"))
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
    if (!body.contains("max_tokens") || !body["max_tokens"].is_number_integer())
        return std::string("max_tokens: Field required");
    if (!body.contains("messages") || !body["messages"].is_array())
        return std::string("messages: Field required");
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
        if (!lastCalls.empty() && role == "user")
            for (const auto& id : lastCalls)
                if (!answered.count(id))
                    return "messages." + std::to_string(i - 1) + ": `tool_use` ids were found without `tool_result` blocks immediately after: " + id
                           + ". Each `tool_use` block must have a corresponding `tool_result` block in the next message.";
        lastCalls = role == "assistant" ? calls : std::set<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> geminiProblem(const Json& body)
{
    if (!body.contains("contents") || !body["contents"].is_array() || body["contents"].empty())
        return std::string("* GenerateContentRequest.contents: contents is not specified");
    std::multiset<std::string> open;
    const Json& contents = body["contents"];
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const Json& c = contents[i];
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
                if (it == open.end())
                    return std::string("Please ensure that function response turn comes immediately after a function call turn.");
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
    if (!body.is_object())
        return std::string("The request body is not a JSON object");
    switch (format) {
    case Format::openAi: return openAiProblem(body);
    case Format::anthropic: return anthropicProblem(body);
    case Format::gemini: return geminiProblem(body);
    }
    return std::nullopt;
}

} // namespace pellum::model
