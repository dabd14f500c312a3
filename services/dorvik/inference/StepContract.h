#pragma once

#include "core/async/Future.h"
#include "core/utils/JsonSchema.h"
#include "services/dorvik/inference/FinishReason.h"
#include "services/dorvik/inference/HttpHeaders.h"
#include "services/dorvik/inference/RequestHeaders.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmUsageDetails.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::dorvik {

//! \brief The model a provider talks to: its identifier, sent as the request's model.
struct LanguageModel
{
    QString model;

    bool operator==(const LanguageModel& other) const = default;
};

//! \brief The outcome of one model step: the assistant message, why the model stopped,
//! the tokens it used, and the provider's text in place of a tool call it failed to form.
class StepResult
{
public:
    StepResult(MessagePtr message, FinishReason finishReason, DorvikLlmUsageDetails usage,
               std::optional<QString> finishMessage = std::nullopt);

    const MessagePtr& message() const { return m_message; }
    FinishReason finishReason() const { return m_finishReason; }
    const DorvikLlmUsageDetails& usage() const { return m_usage; }
    const std::optional<QString>& finishMessage() const { return m_finishMessage; }

    //! No tool calls, no finish message, no text but blanks, and the reason `other`.
    bool isEmptyAbnormalStop() const;
    //! The same with the reason `length`.
    bool isEmptyLengthStop() const;

private:
    bool isEmpty() const;

    MessagePtr m_message;
    FinishReason m_finishReason;
    DorvikLlmUsageDetails m_usage;
    std::optional<QString> m_finishMessage;
};

//! The telemetry fields of \a conversation that its requests carry.
RequestTelemetry telemetryOf(const DorvikLlmConversation& conversation);

//! \brief What every provider reads of its neighbours when it builds a request's headers.
struct ProviderContext
{
    //! The uid of the selected workspace; none when no workspace is selected. Optional:
    //! unset, no "x-org-uid" is sent.
    std::function<std::optional<QString>()> organisationUid;
    //! The time of the stored routing copy (DorvikRoutingRepository::routingUpdatedAt).
    //! Optional: unset, no "x-routing-updated-at" is sent.
    std::function<std::optional<QString>()> routingUpdatedAt;
};

//! \brief One wire format of the model step: what every provider does for one step.
//!
//! `callModel` builds the body from the conversation, streams it with LlmHttpClient to
//! `baseUrl` plus the provider's path with `headersFor` and the conversation's cancel
//! signal, publishes the growing reply into the conversation under one message id, and
//! answers the step's result; see LlmHttpClient and ProviderException for the failures.
class LlmProvider
{
public:
    //! What `callModel` takes besides the conversation.
    struct CallOptions
    {
        //! A schema the reply must follow.
        std::optional<utils::JsonSchema> responseFormat;
        std::optional<QString> responseFormatName;
        //! Called after each partial reply was published into the conversation.
        std::function<void()> onUpdate;
        std::optional<bool> strictResponseSchema;
    };

    virtual ~LlmProvider() = default;

    //! Obtains a fresh credential after an HTTP 401; the agent loop calls it.
    std::function<Future<bool>()> refreshApiKey;
    //! Refreshes the routing access after an HTTP 412 "ROUTING_CONFIG_OUTDATED".
    std::function<Future<void>()> refreshRouting;
    //! Without a trailing slash; each provider appends its own path.
    QString baseUrl;
    //! The signed-in user's access token through the routing proxy, the provider key in
    //! live mode.
    std::optional<QString> apiKey;
    LanguageModel model;

    //! "anthropic", "openai" or "vertex".
    virtual QString name() const = 0;
    virtual Future<StepResult> callModel(ConversationPtr conversation, CallOptions options) = 0;
    //! The provider's own headers: by default "Authorization: Bearer <apiKey>" when there
    //! is a key.
    virtual HttpHeaders providerHeaders() const;
    //! Every header of a request for \a conversation, in the shared order.
    HttpHeaders headersFor(const DorvikLlmConversation& conversation) const;

protected:
    explicit LlmProvider(ProviderContext context) : m_context(std::move(context)) {}

private:
    ProviderContext m_context;
};

} // namespace pellum::dorvik
