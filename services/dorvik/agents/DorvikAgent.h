#pragma once

#include "core/async/Future.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <string>
#include <vector>

namespace pellum::dorvik {

//! \brief The base of the sub-agents: a prompt template plus the tools offered with it.
//!
//! An agent turns itself into a ready conversation with asConversation; whoever runs it
//! sets the remaining settings, adds the first user messages and hands it to the AI
//! service. The base keeps no state of its own.
class DorvikAgent
{
public:
    virtual ~DorvikAgent() = default;

    //! The agent's system prompt, as a rule renderPrompt of its template with its values.
    virtual Future<std::string> systemPrompt() = 0;
    //! The tools offered to the model, built anew on every read.
    virtual std::vector<DorvikLlmTool> tools() const = 0;
    //! The fixed telemetry name of the agent's conversations ("extract_records", ...).
    virtual std::string spanName() const = 0;

    //! A new conversation (fresh id) with the rendered system prompt, the span name and
    //! the tools read once; no messages. Fails as systemPrompt fails, and then no
    //! conversation is made. The agent must outlive the returned future.
    Future<ConversationPtr> asConversation();
};

//! \brief The template assets of the agents and their span names.
namespace agent_templates {
inline constexpr const char* kExtractRecords = "lib/services/dorvik/agents/agent_extract_records.md";
inline constexpr const char* kSearchLocation = "lib/services/dorvik/agents/agent_search_location.md";
inline constexpr const char* kSearchRecord = "lib/services/dorvik/agents/agent_search_record.md";
inline constexpr const char* kExtractRecordsSpan = "extract_records";
inline constexpr const char* kSearchLocationSpan = "search_location";
inline constexpr const char* kSearchRecordSpan = "search_record";
} // namespace agent_templates

//! \brief The one text form of a moment in prompts, in local time:
//! "Monday 3 March 2025, 2:05 PM (2025-03-03 14:05), UTC+01:00".
std::string promptNow(const QDateTime& time);
//! promptNow with \a zone standing for the local time zone.
std::string promptNow(const QDateTime& time, const QTimeZone& zone);

} // namespace pellum::dorvik
