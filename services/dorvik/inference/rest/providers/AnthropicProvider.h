#pragma once

#include "services/dorvik/inference/StepContract.h"
#include "services/dorvik/models/DorvikJson.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellum::dorvik {

class DorvikLlmConversation;
struct StreamResult;

//! \brief What an AnthropicProvider sent last for one conversation.
//!
//! Thinking blocks are bound to the exact history they were produced in: once a request's
//! history no longer extends the previous one (a compaction removed or moved a message) or
//! the tools changed, the API refuses the old signatures. The provider then stops sending
//! the thinking of every assistant message present at that moment, for good.
struct SentPrefix
{
    //! Hash of the JSON text of the request's tool list ("null" without tools); equal
    //! texts give equal hashes within one run of the program.
    std::size_t toolsHash = 0;
    //! The ids of the conversation's context messages, in order, as of that request.
    std::vector<std::string> messageIds;
    //! Ids of assistant messages whose thinking is no longer sent; it only grows.
    std::set<std::string> staleIds;
};

//! \brief The Anthropic messages format (provider name "anthropic").
//!
//! Serves the Anthropic API in live mode and the routing proxy for "anthropic" routes.
//! Besides the provider's fields it remembers, per conversation, what the last request
//! sent (SentPrefix) for the last 64 conversations; building a body updates that record.
//! The state of one step lives in an AnthropicReplyReader made for that step. UI thread
//! only: the records are read and written while a body is built.
class AnthropicProvider : public LlmProvider
{
public:
    static constexpr const char* kName = "anthropic";
    static constexpr const char* kApiVersion = "2023-06-01";
    static constexpr const char* kBetaFeatures = "thinking-binding-controls-2026-08-01";
    //! The prefix the Anthropic API gives its own keys; any other key is a bearer token.
    static constexpr const char* kApiKeyPrefix = "sk-ant-";
    static constexpr int kMaxTokens = 32000;
    //! Conversations remembered at most; storing one more forgets the one stored longest ago.
    static constexpr std::size_t kRememberedConversations = 64;

    AnthropicProvider(ProviderContext context, LanguageModel model, QString baseUrl, std::optional<QString> apiKey);
    ~AnthropicProvider() override;
    AnthropicProvider(const AnthropicProvider&) = delete;
    AnthropicProvider& operator=(const AnthropicProvider&) = delete;

    QString name() const override;
    //! Posts the body to the endpoint with headersFor and the conversation's cancel signal,
    //! reads the events with an AnthropicReplyReader and answers its step. Fails with
    //! UnsupportedMediaException before anything is sent for media this format cannot
    //! carry. The response format options are not used by this format.
    Future<StepResult> callModel(ConversationPtr conversation, CallOptions options) override;
    //! "anthropic-version", "anthropic-beta", then the key: "x-api-key" for a key of the
    //! Anthropic form, else "Authorization: Bearer <key>" (the routing proxy's token).
    HttpHeaders providerHeaders() const override;

    //! The base URL followed by "/messages".
    QUrl endpoint() const;

    //! \brief The request body without "stream": "model", "max_tokens", "cache_control"
    //! (once an assistant message is in context), "messages", "system" (when the prompt is
    //! not empty), "tools" (when any), "thinking" and "output_config" (for an effort other
    //! than "none"), in that order.
    //!
    //! Updates the conversation's SentPrefix first, and sends back the thinking only of
    //! assistant messages that are not stale, and never with effort "none".
    //! \throws UnsupportedMediaException for a media part this format cannot carry (the
    //! record is updated all the same: the history was seen).
    Json buildRequestBody(const DorvikLlmConversation& conversation);

    //! The body as sent: buildRequestBody with "stream": true after it, as compact UTF-8
    //! JSON text.
    std::string requestText(const DorvikLlmConversation& conversation);

    //! \brief The "messages" of a request for an already repaired \a history.
    //!
    //! Each tool result joins the entry of the user or tool message just before it (a
    //! plain text content becomes a text block first), else opens a user entry; an
    //! assistant message that gives no block makes no entry. An assistant message's
    //! thinking goes back only when \a sendsThinking says so for its id.
    //! \throws UnsupportedMediaException for a media part this format cannot carry.
    static Json messagesOf(const std::vector<MessagePtr>& history,
                           const std::function<bool(const std::string& assistantId)>& sendsThinking);

    //! The record of \a conversationId; none when it was never stored or was forgotten.
    std::optional<SentPrefix> sentPrefix(const std::string& conversationId) const;
    std::size_t rememberedConversationCount() const;

    //! The hash that SentPrefix::toolsHash holds for a tool list's JSON text.
    static std::size_t toolsHashOf(const std::string& toolsJsonText);

private:
    struct Memory;
    struct RequestPlan;
    //! What both forms of the body are made from; updates the conversation's SentPrefix.
    RequestPlan planRequest(const DorvikLlmConversation& conversation);

    std::unique_ptr<Memory> m_memory;
};

//! \brief The reader of one streamed messages reply.
//!
//! Each event goes to onSseEvent and is handled by its "type": blocks start, grow and stop
//! by their index (thinking with its signature, redacted thinking, text, tool use whose
//! input arrives as "input_json_delta" pieces); text and thinking deltas and finished tool
//! calls publish the growing reply into the conversation under one id (from
//! "message_start", else one "msg_<microseconds>" made for the whole step), then call the
//! update callback. The usage counters take each value an event reports. An event that
//! is not an object, or holds a field of an unexpected kind, ends its handling there; an
//! "error" event is held. finish() then answers the step.
class AnthropicReplyReader
{
public:
    AnthropicReplyReader(std::shared_ptr<DorvikLlmConversation> conversation, std::function<void()> onUpdate);
    ~AnthropicReplyReader();
    AnthropicReplyReader(const AnthropicReplyReader&) = delete;
    AnthropicReplyReader& operator=(const AnthropicReplyReader&) = delete;

    //! One event payload (JSON text).
    void onSseEvent(const QString& payload);

    //! \brief The step, once the stream of \a result ended.
    //!
    //! Unless the conversation was cancelled: a held error event throws its
    //! streamErrorException, and a stream without a stop reason throws
    //! StreamInterruptedException with the response status. A reply stopped by
    //! "max_tokens" loses the calls whose input had to be repaired: they were cut off.
    //! The message is not added to the conversation here.
    StepResult finish(const StreamResult& result) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace pellum::dorvik
