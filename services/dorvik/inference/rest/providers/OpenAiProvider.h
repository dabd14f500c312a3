#pragma once

#include "core/utils/JsonSchema.h"
#include "services/dorvik/inference/FinishReason.h"
#include "services/dorvik/inference/HttpHeaders.h"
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

//! The JSON schema a reply must follow, for the request's "response_format".
struct ResponseFormat
{
    utils::JsonSchema schema;
    //! "response_schema" when absent.
    std::optional<std::string> name;
    //! Asked for strict mode; it is sent only when the schema keeps the strict rules.
    bool strict = false;
};

//! \brief What one chat-completions step answers: the final assistant message (not yet
//! added to the conversation), why the model stopped, and its token counts.
struct OpenAiReply
{
    MessagePtr message;
    FinishReason finishReason = FinishReason::unknown;
    //! Text given in place of a tool call the model failed to form.
    std::optional<std::string> finishMessage;
    DorvikLlmUsageDetails usage;
};

//! \brief The OpenAI-compatible chat-completions format: the request a conversation
//! becomes, and where it goes.
//!
//! Serves the OpenAI API, compatible services and the routing proxy for "openai" and
//! "openai-compat" routes. Holds only its model, base URL and key; the state of one step
//! lives in an OpenAiReplyReader.
class OpenAiProvider
{
public:
    static constexpr const char* kName = "openai";

    OpenAiProvider(LanguageModel model, QString baseUrl, std::optional<QString> apiKey);

    const LanguageModel& model() const { return m_model; }
    const QString& baseUrl() const { return m_baseUrl; }
    //! The base URL followed by "/chat/completions".
    QUrl endpoint() const;
    //! "Authorization: Bearer <key>" when there is a key.
    HttpHeaders providerHeaders() const;

    //! \brief The request body without the streaming keys: "model", "reasoning_effort"
    //! (when set), "messages" (the system message first, even when empty, then the
    //! repaired context), "tools" (when any) and "response_format" (when given), in that
    //! order. A tool or response format goes out as strict only when it asks for it and
    //! its schema keeps the strict rules.
    //! \throws UnsupportedMediaException for a media part this format cannot carry.
    Json buildRequestBody(const DorvikLlmConversation& conversation,
                          const std::optional<ResponseFormat>& responseFormat = std::nullopt) const;

    //! The body as sent: buildRequestBody with "stream": true and
    //! "stream_options": {"include_usage": true} after it, as compact UTF-8 JSON text.
    std::string requestText(const DorvikLlmConversation& conversation,
                            const std::optional<ResponseFormat>& responseFormat = std::nullopt) const;

private:
    LanguageModel m_model;
    QString m_baseUrl;
    std::optional<QString> m_apiKey;
};

//! \brief The reader of one streamed chat-completions reply.
//!
//! Each event goes to onSseEvent: content, reasoning and refusal deltas are joined, tool
//! calls are gathered by their index, the last finish reason and usage are kept, and each
//! chunk with a choice publishes the growing reply into the conversation under one id (the
//! chunks' "id", else one UUID made for the whole step), then calls the update callback.
//! A chunk that is not an object, or holds a field of an unexpected kind, is read up to
//! that field; JSON null counts as absent. An event of type "error" is held. finish() then
//! answers the step.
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
    OpenAiReply finish(const StreamResult& result) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace pellum::dorvik
