#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmMessage.h"

#include <QtCore/QDateTime>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik {
class AiAnalyticsSink;
class DorvikLlmConversation;
} // namespace pellum::dorvik

namespace pellum::dorvik::varnel {

//! One run of the conversation loop.
struct VarnelRun
{
    ConversationPtr conversation;
    Completer<void> done;
    //! Set by stopConversation; decides the outcome "stopped".
    bool stopped = false;
};
using VarnelRunPtr = std::shared_ptr<VarnelRun>;

//! \brief One run of the model in the assistant's conversation, as product analytics
//! records it ("ai_turn_ended").
struct VarnelTurn
{
    std::shared_ptr<DorvikLlmConversation> conversation;
    //! "typed", "answer", "typed_answer", "try_again" or "fill_finished".
    std::string trigger;
    int turnIndex = 1;
    bool afterError = false;
    //! Extra properties from the caller; they may override the standard ones.
    Json details = Json::object();
    std::size_t startIndex = 0;
    async::Clock::Duration startedAt{0};
    std::optional<async::Clock::Duration> firstOutputAt;

    //! Marks the first output of the model; answers its time.
    async::Clock::Duration output();

    //! The answer kind of assistant messages with \a toolNames that had text (\a hasText):
    //! "plan", "step", "extraction", "draft", "search", "question", "chat_lookup", "text"
    //! or "none".
    static std::string answerKind(const std::vector<std::string>& toolNames, bool hasText);

    //! The answer kind and the distinct tool names (in order) of the assistant messages of
    //! \a traceId among \a messages.
    static std::pair<std::string, std::vector<std::string>> answerOf(const std::vector<MessagePtr>& messages,
                                                                     const std::string& traceId);

    //! The properties of "ai_turn_ended" in their order, \a details last.
    Json properties(bool closedWhileRunning, const std::exception_ptr& error, const std::string& outcome,
                    bool inBackground, const QDateTime& nowUtc) const;

    //! Records the turn's end on \a sink (nothing without one).
    void ended(AiAnalyticsSink* sink, bool closedWhileRunning, const std::exception_ptr& error,
               const std::string& outcome, bool inBackground, const QDateTime& nowUtc) const;
};

} // namespace pellum::dorvik::varnel
