#pragma once

#include "services/dorvik/inference/FinishReason.h"
#include "services/dorvik/inference/StepContract.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/dorvik/models/DorvikLlmUsageDetails.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {

class DorvikLlmConversation;
struct StreamResult;

//! \brief The OpenAI-compatible chat-completions format (provider name "openai").
//!
//! Serves the OpenAI API, compatible services and the routing proxy for "openai" and
//! "openai-compat" routes. Holds only the provider's fields; the state of one step lives
//! in an OpenAiReplyReader made for that step.
class OpenAiProvider : public LlmProvider
{
public:
    static constexpr const char* kName = "openai";

    OpenAiProvider(ProviderContext context, LanguageModel model, QString baseUrl, std::optional<QString> apiKey);

    QString name() const override;
    //! Posts the body to the endpoint with headersFor and the conversation's cancel signal,
    //! reads the events with an OpenAiReplyReader and answers its step. Fails with
    //! UnsupportedMediaException before anything is sent for media this format cannot carry.
    Future<StepResult> callModel(ConversationPtr conversation, CallOptions options) override;

    //! The base URL followed by "/chat/completions".
    QUrl endpoint() const;

    //! \brief The request body without the streaming keys: "model", "reasoning_effort"
    //! (when set), "messages" (the system message first, even when empty, then the
    //! repaired context), "tools" (when any) and "response_format" (when the options hold
    //! a response format), in that order. A tool or response format goes out as strict
    //! only when it asks for it and its schema keeps the strict rules.
    //! \throws UnsupportedMediaException for a media part this format cannot carry.
    Json buildRequestBody(const DorvikLlmConversation& conversation, const CallOptions& options = {}) const;

    //! The body as sent: buildRequestBody with "stream": true and
    //! "stream_options": {"include_usage": true} after it, as compact UTF-8 JSON text.
    std::string requestText(const DorvikLlmConversation& conversation, const CallOptions& options = {}) const;
};

//! \brief The reader of one streamed chat-completions reply.
//!
//! Each event goes to onSseEvent: content, reasoning and refusal deltas are joined, tool
//! calls are gathered by their index, the last finish reason and usage are kept, and each
//! chunk with a choice publishes the growing reply into the conversation under one id (the
//! chunks' "id", else one UUID made for the whole step), then calls the update callback.
//! A chunk that is not an object, or holds a field of an unexpected kind, is read up to
//! that field; JSON null counts as absent. An event of type "error" is held. finish() then
//! answers the step: its final message (not yet added to the conversation), finish reason
//! and usage.
class OpenAiReplyReader
{
public:
    OpenAiReplyReader(std::shared_ptr<DorvikLlmConversation> conversation, std::function<void()> onUpdate);
    ~OpenAiReplyReader();
    OpenAiReplyReader(const OpenAiReplyReader&) = delete;
    OpenAiReplyReader& operator=(const OpenAiReplyReader&) = delete;

    //! One event payload (JSON text).
    void onSseEvent(const QString& payload);

    //! \brief The step, once the stream of \a result ended.
    //!
    //! Unless the conversation was cancelled: a held error event throws its
    //! streamErrorException, and a stream without a finish reason throws
    //! StreamInterruptedException with the response status. A refusal that ends with
    //! "stop" and no tool call ends the step as `contentFilter` with the refusal as the
    //! message's text, so that it is shown rather than retried as a malformed call.
    StepResult finish(const StreamResult& result) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace pellum::dorvik
