#pragma once

#include "core/utils/JsonSchema.h"
#include "services/dorvik/inference/StepContract.h"
#include "services/dorvik/models/DorvikJson.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellum::dorvik {

class DorvikLlmConversation;
struct StreamResult;

//! \brief The Gemini generate-content format (provider name "vertex").
//!
//! Serves the routing proxy for "vertex" routes (and the media routes that fall back to
//! it) and Google's public Gemini API. The two lay their paths out differently: the proxy
//! takes "<base>/<publisher>/models/<model>:streamGenerateContent", the public API
//! "<base>/models/<model>:streamGenerateContent" under its "/v1beta" base. The reply is a
//! streamed JSON array, read object by object. Holds no state between steps.
class VertexProvider : public LlmProvider
{
public:
    static constexpr const char* kName = "vertex";
    //! The public API's base: without "/models", which the path adds.
    static constexpr const char* kPublicApiBaseUrl = "https://generativelanguage.googleapis.com/v1beta";

    enum class PathLayout {
        //! "/<publisher>/models/<model>:streamGenerateContent" (the routing proxy).
        publisherModels,
        //! "/models/<model>:streamGenerateContent" (the public API).
        models
    };

    //! \a layout defaults to the one the base serves (layoutFor).
    VertexProvider(ProviderContext context, LanguageModel model, QString baseUrl, std::optional<QString> apiKey,
                   std::optional<PathLayout> layout = std::nullopt);

    //! `models` for a base on the public API's host, `publisherModels` for any other.
    static PathLayout layoutFor(const QString& baseUrl);

    //! The publisher and model of a model name: before the first "/" and between the first
    //! and the second (a third part is ignored); "google" and the whole name without "/".
    struct ResolvedModel
    {
        QString publisher;
        QString model;
    };
    static ResolvedModel resolveModel(const QString& modelName);

    QString name() const override;
    //! Posts the body to the endpoint with headersFor and the conversation's cancel signal,
    //! reads the objects with a VertexReplyReader and answers its step.
    Future<StepResult> callModel(ConversationPtr conversation, CallOptions options) override;

    //! The base URL followed by the path of the provider's layout for its resolved model.
    QUrl endpoint() const;
    PathLayout layout() const { return m_layout; }

    //! \brief The request body: "contents", "systemInstruction" (always), "generationConfig"
    //! (thinking for an effort, the reply's MIME type and schema for a response format;
    //! only when it has one of them), "tools" and "toolConfig" (with tools), in that order.
    Json buildRequestBody(const DorvikLlmConversation& conversation, const CallOptions& options = {}) const;

    //! The body as sent: compact UTF-8 JSON text.
    std::string requestText(const DorvikLlmConversation& conversation, const CallOptions& options = {}) const;

    //! \a schema in Gemini's dialect: upper-case "type" and "description" always; then
    //! "properties" and "required" (when any is required) for an object with properties,
    //! "items" for an array with an item schema, else "enum" when it has values. Nothing
    //! else: patterns, lengths, item counts and the additional-properties flag are dropped.
    static Json mapSchema(const utils::JsonSchema& schema);

    //! The thinking level of \a effort for the resolved \a model: another effort than
    //! "none" in upper case; "none" as "LOW" for the models that cannot turn thinking down
    //! further, "MINIMAL" for the others.
    static std::string thinkingLevel(const std::string& effort, const QString& model);

private:
    PathLayout m_layout;
};

//! \brief The reader of one streamed generate-content reply.
//!
//! Each object goes to onRawChunk: the proxy's error object is held; the latest usage
//! and the first block reason are kept; each candidate builds the message of its index
//! from thought text, visible text and function calls, with the thought signatures that
//! must go back (on the call they precede, or on the text); a malformed function call
//! keeps its message as the step's finish message. After each chunk with candidates the
//! first message is published into the conversation and the update callback called. An
//! object with a field of an unexpected kind is read up to that field.
class VertexReplyReader
{
public:
    VertexReplyReader(std::shared_ptr<DorvikLlmConversation> conversation, std::function<void()> onUpdate);
    ~VertexReplyReader();
    VertexReplyReader(const VertexReplyReader&) = delete;
    VertexReplyReader& operator=(const VertexReplyReader&) = delete;

    //! One streamed object (JSON text).
    void onRawChunk(const QString& chunk);

    //! \brief The step, once the stream of \a result ended.
    //!
    //! Unless the conversation was stopped: a held error object throws its
    //! streamErrorException, and a stream with neither a finish reason nor a block reason
    //! throws StreamInterruptedException with the response status. A prompt the API blocked
    //! (a block reason and no finish reason) ends as `contentFilter`, so that the caller
    //! can say the request was blocked rather than show an empty answer.
    StepResult finish(const StreamResult& result) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace pellum::dorvik
