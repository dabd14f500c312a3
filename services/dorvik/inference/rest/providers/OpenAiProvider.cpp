#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"

#include "core/json/JsonTextWriter.h"
#include "services/dorvik/inference/LlmHttpClient.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/core/HistoryRepair.h"
#include "services/dorvik/inference/rest/core/JsonRepair.h"
#include "services/dorvik/inference/rest/providers/StreamedReply.h"
#include "services/dorvik/inference/rest/providers/StrictSchema.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/models/DorvikUuid.h"
#include "services/dorvik/models/MediaModality.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace pellum::dorvik {

namespace openai_provider_local {

[[noreturn]] void refuseMedia(const std::string& bareType)
{
    throw UnsupportedMediaException(QString::fromStdString(bareType), QString::fromLatin1(OpenAiProvider::kName));
}

Json mediaEntry(const MediaPart& media)
{
    const std::string bare = bareMimeType(QString::fromStdString(media.mimeType())).toStdString();
    const std::optional<MediaModality> modality = mediaModalityFromMimeType(QString::fromStdString(bare));
    if (!modality)
        refuseMedia(bare);
    const std::string data = media.data().toBase64().toStdString();
    switch (*modality) {
    case MediaModality::image:
        return Json{{"type", "image_url"}, {"image_url", {{"url", "data:" + bare + ";base64," + data}}}};
    case MediaModality::audio: {
        std::string format;
        if (bare == "audio/wav")
            format = "wav";
        else if (bare == "audio/mpeg" || bare == "audio/mp3")
            format = "mp3";
        else
            refuseMedia(bare);
        return Json{{"type", "input_audio"}, {"input_audio", {{"data", data}, {"format", format}}}};
    }
    case MediaModality::document:
        return Json{{"type", "file"},
                    {"file", {{"filename", "document.pdf"}, {"file_data", "data:" + bare + ";base64," + data}}}};
    }
    refuseMedia(bare);
}

// Each "vertex" signature goes to the first tool call after it, keyed by the call's id.
std::unordered_map<std::string, std::string> pairedSignatures(const DorvikLlmMessage& message)
{
    std::unordered_map<std::string, std::string> byCallId;
    std::optional<std::string> supply;
    for (const MessagePartPtr& part : message.parts()) {
        if (const auto* reasoning = partAs<ReasoningPart>(part)) {
            const Json* vertex = reasoning->metadataOf(kVertexProviderKey);
            if (vertex && vertex->is_object()) {
                const auto signature = vertex->find("signature");
                if (signature != vertex->end() && signature->is_string())
                    supply = signature->get<std::string>();
            }
        } else if (const auto* call = partAs<ToolCallPart>(part)) {
            if (supply) {
                byCallId.try_emplace(call->id(), std::move(*supply));
                supply.reset();
            }
        }
    }
    return byCallId;
}

Json messageEntry(const DorvikLlmMessage& message)
{
    Json entry = Json::object();
    entry["role"] = roleText(message.role());
    if (message.role() == DorvikLlmMessageRole::tool) {
        entry["tool_call_id"] = message.id();
        if (const ToolResultPart* result = message.toolResult())
            entry["name"] = result->name();
    }
    bool hasMedia = false;
    if (message.role() == DorvikLlmMessageRole::user) {
        for (const MessagePartPtr& part : message.parts())
            hasMedia = hasMedia || partAs<MediaPart>(part) != nullptr;
    }
    if (hasMedia) {
        Json content = Json::array();
        for (const MessagePartPtr& part : message.parts()) {
            if (const auto* media = partAs<MediaPart>(part))
                content.push_back(mediaEntry(*media));
            else if (const auto* text = partAs<TextPart>(part))
                content.push_back(Json{{"type", "text"}, {"text", text->text()}});
        }
        entry["content"] = std::move(content);
    } else if (std::optional<std::string_view> text = message.contentView()) {
        entry["content"] = std::string(*text);
    }
    if (message.hasToolCalls()) {
        const auto signatures = pairedSignatures(message);
        Json calls = Json::array();
        for (const ToolCallPtr& call : message.toolCalls()) {
            Json wire{{"id", call->id},
                      {"type", "function"},
                      {"function", {{"name", call->name}, {"arguments", call->argumentsText}}}};
            if (call->extraContent) {
                wire["extra_content"] = *call->extraContent;
            } else if (const auto signature = signatures.find(call->id); signature != signatures.end()) {
                wire["extra_content"] = Json{{"google", {{"thought_signature", signature->second}}}};
            }
            calls.push_back(std::move(wire));
        }
        entry["tool_calls"] = std::move(calls);
    }
    return entry;
}

// messageEntry's text, written in place for the messages without media (the media
// entries keep their values).
void writeMessageEntry(json::JsonTextWriter& out, const DorvikLlmMessage& message)
{
    if (message.role() == DorvikLlmMessageRole::user) {
        for (const MessagePartPtr& part : message.parts()) {
            if (partAs<MediaPart>(part)) {
                out.value(messageEntry(message));
                return;
            }
        }
    }
    out.beginObject().key("role").string(roleText(message.role()));
    if (message.role() == DorvikLlmMessageRole::tool) {
        out.key("tool_call_id").string(message.id());
        if (const ToolResultPart* result = message.toolResult())
            out.key("name").string(result->name());
    }
    if (std::optional<std::string_view> text = message.contentView())
        out.key("content").string(*text);
    if (message.hasToolCalls()) {
        const auto signatures = pairedSignatures(message);
        out.key("tool_calls").beginArray();
        for (const ToolCallPtr& call : message.toolCalls()) {
            out.beginObject().key("id").string(call->id).key("type").string("function");
            out.key("function").beginObject().key("name").string(call->name).key("arguments").string(call->argumentsText).endObject();
            if (call->extraContent) {
                out.key("extra_content").value(*call->extraContent);
            } else if (const auto signature = signatures.find(call->id); signature != signatures.end()) {
                out.key("extra_content").beginObject().key("google").beginObject();
                out.key("thought_signature").string(signature->second).endObject().endObject();
            }
            out.endObject();
        }
        out.endArray();
    }
    out.endObject();
}

Json toolEntry(const DorvikLlmTool& tool)
{
    Json function = Json::object();
    function["name"] = tool.name();
    function["description"] = tool.description();
    bool strict = tool.strict();
    if (const std::optional<utils::JsonSchema>& parameters = tool.parameters()) {
        function["parameters"] = parameters->toJson();
        strict = strict && meetsStrictRules(function["parameters"]);
    }
    function["strict"] = strict;
    return Json{{"type", "function"}, {"function", std::move(function)}};
}

} // namespace openai_provider_local

OpenAiProvider::OpenAiProvider(ProviderContext context, LanguageModel model, QString baseUrl, std::optional<QString> apiKey)
    : LlmProvider(std::move(context))
{
    this->model = std::move(model);
    this->baseUrl = std::move(baseUrl);
    this->apiKey = std::move(apiKey);
}

QString OpenAiProvider::name() const
{
    return QString::fromLatin1(kName);
}

QUrl OpenAiProvider::endpoint() const
{
    return QUrl(baseUrl + QStringLiteral("/chat/completions"));
}

Future<StepResult> OpenAiProvider::callModel(ConversationPtr conversation, CallOptions options)
{
    // Built before anything is sent: media this format cannot carry fail the step here.
    const QString body = QString::fromStdString(requestText(*conversation, options));
    auto reader = std::make_shared<OpenAiReplyReader>(conversation, std::move(options.onUpdate));
    Future<StreamResult> stream =
        LlmHttpClient::stream(conversation->cancelSignal(), body, headersFor(*conversation), endpoint(),
                              StreamReading::events([reader](const QString& event) { reader->onSseEvent(event); }));
    const StreamResult result = co_await stream;
    co_return reader->finish(result);
}

Json OpenAiProvider::buildRequestBody(const DorvikLlmConversation& conversation, const CallOptions& options) const
{
    using namespace openai_provider_local;
    Json body = Json::object();
    body["model"] = model.model.toStdString();
    if (conversation.reasoningEffort)
        body["reasoning_effort"] = *conversation.reasoningEffort;

    Json messages = Json::array();
    messages.push_back(Json{{"role", "system"}, {"content", conversation.systemPrompt}});
    for (const MessagePtr& message : repairHistory(conversation.contextMessages()))
        messages.push_back(messageEntry(*message));
    body["messages"] = std::move(messages);

    const std::vector<DorvikLlmTool> tools = conversation.tools();
    if (!tools.empty()) {
        Json wire = Json::array();
        for (const DorvikLlmTool& tool : tools)
            wire.push_back(toolEntry(tool));
        body["tools"] = std::move(wire);
    }
    if (options.responseFormat) {
        Json schema = options.responseFormat->toJson();
        const bool strict = options.strictResponseSchema.value_or(false) && meetsStrictRules(schema);
        const std::string name =
            options.responseFormatName ? options.responseFormatName->toStdString() : std::string("response_schema");
        body["response_format"] = Json{{"type", "json_schema"},
                                       {"json_schema",
                                        {{"name", name},
                                         {"schema", std::move(schema)},
                                         {"strict", strict}}}};
    }
    return body;
}

std::string OpenAiProvider::requestText(const DorvikLlmConversation& conversation, const CallOptions& options) const
{
    // buildRequestBody's members in its order, written straight into the text: a long
    // conversation is sent without first becoming a tree of values.
    using namespace openai_provider_local;
    std::string text;
    json::JsonTextWriter out(text);
    out.beginObject().key("model").string(model.model.toStdString());
    if (conversation.reasoningEffort)
        out.key("reasoning_effort").string(*conversation.reasoningEffort);
    out.key("messages").beginArray();
    out.beginObject().key("role").string("system").key("content").string(conversation.systemPrompt).endObject();
    for (const MessagePtr& message : repairHistory(conversation.contextMessages()))
        writeMessageEntry(out, *message);
    out.endArray();
    const std::vector<DorvikLlmTool> tools = conversation.tools();
    if (!tools.empty()) {
        out.key("tools").beginArray();
        for (const DorvikLlmTool& tool : tools)
            out.value(toolEntry(tool));
        out.endArray();
    }
    if (options.responseFormat) {
        Json schema = options.responseFormat->toJson();
        const bool strict = options.strictResponseSchema.value_or(false) && meetsStrictRules(schema);
        const std::string name =
            options.responseFormatName ? options.responseFormatName->toStdString() : std::string("response_schema");
        out.key("response_format").beginObject().key("type").string("json_schema").key("json_schema").beginObject();
        out.key("name").string(name).key("schema").value(schema).key("strict").boolean(strict).endObject().endObject();
    }
    out.key("stream").boolean(true);
    out.key("stream_options").beginObject().key("include_usage").boolean(true).endObject();
    out.endObject();
    return text;
}

// ---------------------------------------------------------------------------------------

struct OpenAiReplyReader::State
{
    struct PartialCall
    {
        std::optional<std::string> id;
        std::optional<std::string> name;
        std::string arguments;
        std::optional<Json> extraContent;
    };

    std::shared_ptr<DorvikLlmConversation> conversation;
    std::function<void()> onUpdate;
    std::optional<std::string> messageId;
    // The id of every publication when no chunk carries one.
    std::string fallbackId = newUuidV4();
    std::optional<std::string> content;
    std::optional<std::string> reasoning;
    std::optional<std::string> refusal;
    std::optional<std::string> finishReason;
    std::optional<Json> usage;
    std::optional<QString> errorEvent;
    // Partial calls in the order their indexes first appeared.
    std::vector<std::pair<long long, PartialCall>> calls;

    const std::string& currentId() const { return messageId ? *messageId : fallbackId; }

    PartialCall& callAt(long long index)
    {
        for (auto& [known, call] : calls) {
            if (known == index)
                return call;
        }
        return calls.emplace_back(index, PartialCall{}).second;
    }

    void addToolCallDelta(const Json& entry)
    {
        const long long index = entry.at("index").get<long long>();
        const Json* function = nullptr;
        if (const auto found = entry.find("function"); found != entry.end() && !found->is_null()) {
            if (!found->is_object())
                throw StreamFieldKindError("a tool call's function is not an object");
            function = &*found;
        }
        const bool isNew = std::none_of(calls.begin(), calls.end(), [&](const auto& known) { return known.first == index; });
        PartialCall& call = callAt(index);
        if (isNew) {
            call.id = textOf(entry, "id");
            if (function)
                call.name = textOf(*function, "name");
        }
        if (auto id = textOf(entry, "id"))
            call.id = std::move(id);
        if (const auto extra = entry.find("extra_content"); extra != entry.end() && extra->is_object())
            call.extraContent = *extra;
        if (function) {
            if (auto name = textOf(*function, "name"))
                call.name = std::move(name);
            if (auto arguments = textOf(*function, "arguments"))
                call.arguments += *arguments;
        }
    }

    static std::optional<std::string> textOf(const Json& object, const char* key) { return optionalText(object, key); }

    static void append(std::optional<std::string>& into, std::optional<std::string> piece)
    {
        if (!piece)
            return;
        if (into)
            *into += *piece;
        else
            into = std::move(piece);
    }

    void readChunk(const Json& chunk)
    {
        if (auto id = textOf(chunk, "id"))
            messageId = std::move(id);
        const auto choices = chunk.find("choices");
        const auto usageAt = chunk.find("usage");
        if (choices == chunk.end() || !choices->is_array() || choices->empty()) {
            if (usageAt != chunk.end() && usageAt->is_object())
                usage = *usageAt;
            return;
        }
        const Json& choice = choices->front();
        if (const auto delta = choice.find("delta"); delta != choice.end() && !delta->is_null()) {
            append(content, textOf(*delta, "content"));
            append(reasoning, textOf(*delta, "reasoning_content"));
            append(refusal, textOf(*delta, "refusal"));
            if (const auto toolCalls = delta->find("tool_calls"); toolCalls != delta->end() && !toolCalls->is_null()) {
                for (const Json& entry : toolCalls->get_ref<const Json::array_t&>())
                    addToolCallDelta(entry);
            }
        }
        if (auto reason = textOf(choice, "finish_reason"))
            finishReason = std::move(reason);
        if (usageAt != chunk.end() && usageAt->is_object())
            usage = *usageAt;

        DorvikLlmMessage::AssistantParts partial;
        partial.id = currentId();
        partial.content = content;
        partial.reasoning = reasoning;
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(partial)));
        if (onUpdate)
            onUpdate();
    }

    ToolCallList finalizeCalls() const
    {
        ToolCallList formed;
        for (const auto& [index, call] : calls) {
            (void)index;
            if (!call.id || !call.name)
                continue;
            std::string arguments = call.arguments.empty() ? std::string("{}") : call.arguments;
            if (!call.arguments.empty() && !Json::accept(arguments)) {
                if (std::optional<std::string> repaired = JsonRepair::repair(arguments))
                    arguments = std::move(*repaired);
            }
            formed.push_back(std::make_shared<DorvikLlmToolCall>(*call.id, *call.name, std::move(arguments), call.extraContent));
        }
        return formed;
    }
};

namespace openai_provider_local {

std::int64_t nestedCountOf(const Json& object, const char* outer, const char* key)
{
    const auto found = object.find(outer);
    return found != object.end() && found->is_object() ? countOf(*found, key) : 0;
}

DorvikLlmUsageDetails usageOf(const std::optional<Json>& usage)
{
    DorvikLlmUsageDetails details;
    if (!usage)
        return details;
    details.inputTokens = countOf(*usage, "prompt_tokens");
    details.outputTokens = countOf(*usage, "completion_tokens");
    const auto total = usage->find("total_tokens");
    details.totalTokens = total != usage->end() && total->is_number() ? total->get<std::int64_t>()
                                                                       : details.inputTokens + details.outputTokens;
    details.reasoningTokens = nestedCountOf(*usage, "completion_tokens_details", "reasoning_tokens");
    details.cacheReadTokens = nestedCountOf(*usage, "prompt_tokens_details", "cached_tokens");
    return details;
}

std::optional<std::string> thoughtSignatureOf(const std::optional<Json>& extraContent)
{
    if (!extraContent || !extraContent->is_object())
        return std::nullopt;
    const auto google = extraContent->find("google");
    if (google == extraContent->end() || !google->is_object())
        return std::nullopt;
    const auto signature = google->find("thought_signature");
    if (signature == google->end() || !signature->is_string())
        return std::nullopt;
    return signature->get<std::string>();
}

} // namespace openai_provider_local

OpenAiReplyReader::OpenAiReplyReader(std::shared_ptr<DorvikLlmConversation> conversation, std::function<void()> onUpdate)
    : m_state(std::make_unique<State>())
{
    m_state->conversation = std::move(conversation);
    m_state->onUpdate = std::move(onUpdate);
}

OpenAiReplyReader::~OpenAiReplyReader() = default;

void OpenAiReplyReader::onSseEvent(const QString& payload)
{
    readStreamItem(payload, m_state->errorEvent, [this](const Json& chunk) { m_state->readChunk(chunk); });
}

StepResult OpenAiReplyReader::finish(const StreamResult& result) const
{
    using namespace openai_provider_local;
    const State& state = *m_state;
    checkStreamEnd(result, state.conversation->isCancelled(), state.errorEvent, state.finishReason.has_value());

    FinishReason finishReason = FinishReason::unknown;
    auto calls = std::make_shared<ToolCallList>(state.finalizeCalls());
    DorvikLlmMessage::AssistantParts parts;
    parts.id = state.currentId();
    parts.content = state.content;
    parts.reasoning = state.reasoning;

    const bool plainRefusal = state.refusal && state.finishReason == "stop" && calls->empty();
    if (plainRefusal) {
        // A refusal is the model's answer: shown as the reply's text, and the run ends.
        if (!parts.content || parts.content->empty())
            parts.content = state.refusal;
        finishReason = FinishReason::contentFilter;
    } else {
        const std::optional<QString> reason =
            state.finishReason ? std::optional<QString>(QString::fromStdString(*state.finishReason)) : std::nullopt;
        finishReason = normalizeFinishReason(reason, !calls->empty());
    }
    for (const ToolCallPtr& call : *calls) {
        if (std::optional<std::string> signature = thoughtSignatureOf(call->extraContent))
            parts.toolCallSignatures.emplace(call->id, ReasoningMetadata{std::move(*signature), call->id});
    }
    if (!calls->empty())
        parts.toolCalls = std::move(calls);
    // No finish message: this format reports no malformed calls, and a refusal is an answer.
    return StepResult(DorvikLlmMessage::assistant(std::move(parts)), finishReason, usageOf(state.usage));
}

} // namespace pellum::dorvik
