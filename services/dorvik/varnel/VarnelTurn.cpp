#include "services/dorvik/varnel/VarnelTurn.h"

#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelTool.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace pellum::dorvik::varnel {
namespace varnel_turn_local {

bool hasAny(const std::set<std::string>& names, std::initializer_list<VarnelTool> tools)
{
    return std::any_of(tools.begin(), tools.end(), [&](VarnelTool tool) { return names.count(wireName(tool)) > 0; });
}

bool isBlank(const std::optional<std::string>& text)
{
    return !text || std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

} // namespace varnel_turn_local

async::Clock::Duration VarnelTurn::output()
{
    if (!firstOutputAt)
        firstOutputAt = async::Clock::now();
    return *firstOutputAt;
}

std::string VarnelTurn::answerKind(const std::vector<std::string>& toolNames, bool hasText)
{
    using varnel_turn_local::hasAny;
    using T = VarnelTool;
    std::set<std::string> names;
    for (const std::string& name : toolNames) {
        if (fromValue(name))
            names.insert(name);
    }
    if (hasAny(names, {T::organise}))
        return "plan";
    if (hasAny(names, {T::answerStep}))
        return "step";
    if (hasAny(names, {T::extractRecords, T::readChats}))
        return "extraction";
    if (hasAny(names, {T::draftRecords}))
        return "draft";
    if (hasAny(names, {T::searchRecords}))
        return "search";
    if (hasAny(names, {T::askUser, T::pickChats}))
        return "question";
    if (hasAny(names, {T::listChats, T::fetchChatMessages, T::searchChatMessages}))
        return "chat_lookup";
    return hasText ? "text" : "none";
}

Json VarnelTurn::properties(bool closedWhileRunning, const std::exception_ptr& error, const std::string& outcome,
                            bool inBackground, const QDateTime& nowUtc) const
{
    std::vector<std::string> toolNames;
    int callCount = 0;
    int failed = 0;
    bool hasText = false;
    const auto& messages = conversation->messages;
    for (std::size_t i = startIndex; i < messages.size(); ++i) {
        const MessagePtr& message = messages[i];
        if (!message || message->role() != DorvikLlmMessageRole::assistant)
            continue;
        hasText = hasText || !varnel_turn_local::isBlank(message->content());
        for (const ToolCallPtr& call : message->toolCalls()) {
            ++callCount;
            if (call->status == DorvikLlmToolCallStatus::fail)
                ++failed;
            if (std::find(toolNames.begin(), toolNames.end(), call->name) == toolNames.end())
                toolNames.push_back(call->name);
        }
    }
    const async::Clock::Duration now = async::Clock::now();
    Json p = Json::object();
    p["turn_index"] = turnIndex;
    p["trigger"] = trigger;
    p["outcome"] = outcome;
    p["first_output_ms"] = firstOutputAt ? Json((*firstOutputAt - startedAt).count()) : Json(nullptr);
    p["duration_ms"] = (now - startedAt).count();
    p["answer_kind"] = answerKind(toolNames, hasText);
    p["tool_names"] = toolNames;
    p["tool_call_count"] = callCount;
    p["failed_steps"] = failed;
    p["after_error"] = afterError;
    p["closed_while_running"] = closedWhileRunning;
    p["ended_in_background"] = inBackground;
    if (error)
        p["error_type"] = AiAnalytics::errorType(error);
    if (turnIndex == 1)
        p["$set_once"] = Json{{"first_ai_message_at", nowUtc.toUTC().toString(Qt::ISODateWithMs).toStdString()}};
    for (auto it = details.begin(); it != details.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

void VarnelTurn::ended(AiAnalyticsSink* sink, bool closedWhileRunning, const std::exception_ptr& error,
                       const std::string& outcome, bool inBackground, const QDateTime& nowUtc) const
{
    if (!sink)
        return;
    Json p = Json::object();
    p["$ai_session_id"] = conversation->sessionId.value_or(conversation->id);
    if (conversation->traceId)
        p["$ai_trace_id"] = *conversation->traceId;
    const Json turn = properties(closedWhileRunning, error, outcome, inBackground, nowUtc);
    for (auto it = turn.begin(); it != turn.end(); ++it)
        p[it.key()] = it.value();
    sink->track("ai_turn_ended", p);
}

} // namespace pellum::dorvik::varnel
