/*
 * Sends a conversation to the Anthropic Messages API as a streamed request and turns the events
 * that come back into an assistant message with its tool calls, token usage and finish reason.
 * callModel drives this: planRequest works out what the body needs, requestText writes it, and an
 * AnthropicReplyReader takes in the events until finish builds the result. buildRequestBody gives
 * the same body as a Json value without "stream", so a change to one builder belongs in the other
 * too. Planning also updates m_memory, which keeps the message ids and tools hash last planned for
 * a conversation and so decides whose thinking may still be sent back.
 */
#include "services/dorvik/inference/rest/providers/AnthropicProvider.h"

#include "core/json/JsonTextWriter.h"
#include "services/dorvik/inference/LlmHttpClient.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/core/HistoryRepair.h"
#include "services/dorvik/inference/rest/core/JsonRepair.h"
#include "services/dorvik/inference/rest/providers/StreamedReply.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/models/MediaModality.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>

namespace pellum::dorvik {

namespace anthropic_provider_local {

// The reply reader files signatures and redacted data under this key in a reasoning part's
// metadata, and thinkingBlock looks them up there, so both sides have to use the same key.
const std::string kProviderKey = AnthropicProvider::kName;

Json ephemeral()
{
    return Json{{"type", "ephemeral"}};
}

// Chooses the block type by the bare MIME type: "image/png" gives an image, "application/pdf" a
// document, and a type outside the list throws. The data goes inline as base64.
Json mediaBlock(const MediaPart& media)
{
    const std::string bare = bareMimeType(QString::fromStdString(media.mimeType())).toStdString();
    const char* type = nullptr;
    if (bare == "image/jpeg" || bare == "image/png" || bare == "image/gif" || bare == "image/webp")
        type = "image";
    else if (bare == "application/pdf")
        type = "document";
    else
        throw UnsupportedMediaException(QString::fromStdString(bare), QString::fromLatin1(AnthropicProvider::kName));
    return Json{{"type", type},
                {"source", {{"type", "base64"}, {"media_type", bare}, {"data", media.data().toBase64().toStdString()}}}};
}

// Gives a plain string for a message without media and an array of blocks for one with media, so
// callers have to handle both shapes. In the array, parts that are neither media nor text are left
// out.
Json userContent(const DorvikLlmMessage& message)
{
    const auto& parts = message.parts();
    const bool hasMedia = std::any_of(parts.begin(), parts.end(), [](const MessagePartPtr& part) {
        return partAs<MediaPart>(part) != nullptr;
    });
    if (!hasMedia)
        return std::string(message.contentView().value_or(std::string_view()));
    Json blocks = Json::array();
    for (const MessagePartPtr& part : parts) {
        if (const auto* media = partAs<MediaPart>(part))
            blocks.push_back(mediaBlock(*media));
        else if (const auto* text = partAs<TextPart>(part))
            blocks.push_back(Json{{"type", "text"}, {"text", text->text()}});
    }
    return blocks;
}

Json toolResultBlock(const DorvikLlmMessage& message)
{
    const ToolResultPart* result = message.toolResult();
    Json block = Json::object();
    block["type"] = "tool_result";
    // The id has to name the tool_use block this result answers. A result part without an id of
    // its own falls back to the id of the message.
    block["tool_use_id"] = result && !result->id().empty() ? result->id() : message.id();
    if (result)
        block["content"] = std::string(result->output().readTextView());
    else
        block["content"] = std::string(message.contentView().value_or(std::string_view()));
    // Written just for failures; without the member the API takes the result as a success.
    if (result && result->output().isError())
        block["is_error"] = true;
    return block;
}

// The thinking block a reasoning part sends back, when it carries this format's data.
std::optional<Json> thinkingBlock(const ReasoningPart& reasoning)
{
    const Json* own = reasoning.metadataOf(kProviderKey);
    // Reasoning without this format's metadata, for instance from another provider, cannot be sent
    // back as a thinking block and is left out of the request.
    if (!own || !own->is_object())
        return std::nullopt;
    if (const auto redacted = own->find("redacted"); redacted != own->end() && redacted->is_string())
        return Json{{"type", "redacted_thinking"}, {"data", *redacted}};
    // The thinking text goes back together with the signature it arrived with, since the API
    // checks one against the other. Thinking without a signature gives no block.
    if (const auto signature = own->find("signature"); signature != own->end() && signature->is_string())
        return Json{{"type", "thinking"}, {"thinking", reasoning.thinking()}, {"signature", *signature}};
    return std::nullopt;
}

Json assistantContent(const DorvikLlmMessage& message, bool sendThinking)
{
    Json blocks = Json::array();
    for (const MessagePartPtr& part : message.parts()) {
        if (const auto* reasoning = partAs<ReasoningPart>(part)) {
            if (!sendThinking)
                continue;
            if (std::optional<Json> block = thinkingBlock(*reasoning))
                blocks.push_back(std::move(*block));
        } else if (const auto* text = partAs<TextPart>(part)) {
            // The API rejects empty text blocks, so an empty text part is skipped.
            if (!text->text().empty())
                blocks.push_back(Json{{"type", "text"}, {"text", text->text()}});
        }
    }
    // Calls are taken from the message's call list and follow the other blocks. The loop above
    // passes over tool call parts, so a call held in both places is sent once.
    for (const ToolCallPtr& call : message.toolCalls()) {
        // Arguments that cannot be had as JSON are replaced by an empty object, because "input"
        // must be an object.
        Json input = call->arguments().value_or(Json::object());
        blocks.push_back(Json{{"type", "tool_use"}, {"id", call->id}, {"name", call->name}, {"input", std::move(input)}});
    }
    return blocks;
}

// assistantContent's blocks written in place; false, writing nothing, when it has none.
bool writeAssistantEntry(json::JsonTextWriter& out, const DorvikLlmMessage& message, bool sendThinking)
{
    const ToolCallList calls = message.toolCalls();
    // Whether there is a block at all has to be known before the entry is opened, as text already
    // written is not taken back. The tests here must match those of the writing loops below, or an
    // entry with an empty content array could go out.
    bool any = !calls.empty();
    for (const MessagePartPtr& part : message.parts()) {
        if (any)
            break;
        if (const auto* reasoning = partAs<ReasoningPart>(part))
            any = sendThinking && thinkingBlock(*reasoning).has_value();
        else if (const auto* text = partAs<TextPart>(part))
            any = !text->text().empty();
    }
    if (!any)
        return false;
    out.beginObject().key("role").string("assistant").key("content").beginArray();
    for (const MessagePartPtr& part : message.parts()) {
        if (const auto* reasoning = partAs<ReasoningPart>(part)) {
            if (!sendThinking)
                continue;
            if (std::optional<Json> block = thinkingBlock(*reasoning))
                out.value(*block);
        } else if (const auto* text = partAs<TextPart>(part)) {
            if (!text->text().empty())
                out.beginObject().key("type").string("text").key("text").string(text->text()).endObject();
        }
    }
    for (const ToolCallPtr& call : calls) {
        out.beginObject().key("type").string("tool_use").key("id").string(call->id).key("name").string(call->name);
        out.key("input").value(call->arguments().value_or(Json::object())).endObject();
    }
    out.endArray().endObject();
    return true;
}

// toolResultBlock written in place.
void writeToolResultBlock(json::JsonTextWriter& out, const DorvikLlmMessage& message)
{
    const ToolResultPart* result = message.toolResult();
    out.beginObject().key("type").string("tool_result");
    out.key("tool_use_id").string(result && !result->id().empty() ? result->id() : message.id());
    if (result)
        out.key("content").string(result->output().readTextView());
    else
        out.key("content").string(message.contentView().value_or(std::string_view()));
    if (result && result->output().isError())
        out.key("is_error").boolean(true);
    out.endObject();
}

// messagesOf written in place: each user message with the tool results after it, each run
// of tool results without one as a user entry of its own, each assistant message with blocks.
void writeMessages(json::JsonTextWriter& out, const std::vector<MessagePtr>& history,
                   const std::function<bool(const std::string& assistantId)>& sendsThinking)
{
    out.beginArray();
    std::size_t i = 0;
    while (i < history.size()) {
        const DorvikLlmMessage& message = *history[i];
        if (message.role() == DorvikLlmMessageRole::assistant) {
            // The return value is not needed: an assistant message without blocks leaves no entry,
            // yet it still separates the tool results before it from those after it.
            writeAssistantEntry(out, message, sendsThinking(message.id()));
            ++i;
            continue;
        }
        // One user entry: this user message (or none, for a run that starts with a result)
        // and the tool results up to the next user or assistant message.
        const DorvikLlmMessage* user = message.role() == DorvikLlmMessageRole::user ? &message : nullptr;
        // For a user message at 0 with results at 1 and 2, the results run from 1 up to an end of
        // 3, and the loop goes on at 3. A run that starts with a result at 4 has its first result
        // at 4 too.
        std::size_t end = user ? i + 1 : i;
        while (end < history.size() && history[end]->role() == DorvikLlmMessageRole::tool)
            ++end;
        const std::size_t firstResult = user ? i + 1 : i;
        out.beginObject().key("role").string("user").key("content");
        // Without results the content keeps the shape userContent gave it, a string or an array,
        // just as messagesOf leaves it.
        if (user && firstResult == end) {
            const Json content = userContent(*user);
            if (content.is_string())
                out.string(content.get_ref<const std::string&>());
            else
                out.value(content);
        } else {
            out.beginArray();
            if (user) {
                const Json content = userContent(*user);
                // Results can only be joined to an array, so a plain string becomes a text block
                // ahead of them. Media messages already are an array, and their blocks are copied
                // over one by one.
                if (content.is_string()) {
                    out.beginObject().key("type").string("text").key("text").string(content.get_ref<const std::string&>());
                    out.endObject();
                } else {
                    for (const Json& block : content)
                        out.value(block);
                }
            }
            for (std::size_t r = firstResult; r < end; ++r)
                writeToolResultBlock(out, *history[r]);
            out.endArray();
        }
        out.endObject();
        i = end;
    }
    out.endArray();
}

Json toolEntry(const DorvikLlmTool& tool)
{
    // The API requires a schema for a tool, so one without parameters gets an object schema with
    // no properties.
    Json schema = tool.parameters() ? tool.parameters()->toJson() : Json{{"type", "object"}, {"properties", Json::object()}};
    return Json{{"name", tool.name()}, {"description", tool.description()}, {"input_schema", std::move(schema)}};
}

// True when the ids continue the prefix or equal it: a, b, c begins with a, b but not with a, x.
// The size test comes first because std::equal would otherwise read past the end of the shorter
// list.
bool beginsWith(const std::vector<std::string>& ids, const std::vector<std::string>& prefix)
{
    return prefix.size() <= ids.size() && std::equal(prefix.begin(), prefix.end(), ids.begin());
}

} // namespace anthropic_provider_local

// The records, newest last; at most kRememberedConversations of them, so a linear look-up
// costs less than keeping an index beside the order.
struct AnthropicProvider::Memory
{
    std::deque<std::pair<std::string, SentPrefix>> records;

    // Removes the record it returns. Together with the store that follows, this moves a
    // conversation to the newest place, so the one dropped first is the one planned longest ago.
    std::optional<SentPrefix> take(const std::string& conversationId)
    {
        const auto found = std::find_if(records.begin(), records.end(),
                                        [&](const auto& record) { return record.first == conversationId; });
        if (found == records.end())
            return std::nullopt;
        SentPrefix prefix = std::move(found->second);
        records.erase(found);
        return prefix;
    }

    // Appends without looking for an earlier record of the same conversation, so take has to come
    // first to keep one record per id. A conversation that was pushed out starts again with an
    // empty stale set.
    void store(const std::string& conversationId, SentPrefix prefix)
    {
        records.emplace_back(conversationId, std::move(prefix));
        while (records.size() > kRememberedConversations)
            records.pop_front();
    }

    //! The stale set of this request (see SentPrefix), stored as the newest record.
    std::set<std::string> staleThinking(const DorvikLlmConversation& conversation,
                                        const std::vector<MessagePtr>& context, std::size_t toolsHash)
    {
        using anthropic_provider_local::beginsWith;
        std::vector<std::string> ids;
        ids.reserve(context.size());
        for (const MessagePtr& message : context)
            ids.push_back(message->id());
        std::optional<SentPrefix> previous = take(conversation.id);
        // Ids once marked stale are carried over from request to request, so thinking that was
        // left out does not come back later.
        std::set<std::string> stale = previous ? std::move(previous->staleIds) : std::set<std::string>();
        // After u1, a1 a request with u1, a1, u2 just continues and marks nothing. One with u1,
        // u3, a2, or one with other tools, changes what stood before the thinking, so the
        // assistant messages now in the context become stale. Replies added later are not
        // affected.
        if (previous && (previous->toolsHash != toolsHash || !beginsWith(ids, previous->messageIds))) {
            for (const MessagePtr& message : context) {
                if (message->role() == DorvikLlmMessageRole::assistant)
                    stale.insert(message->id());
            }
        }
        // The ids are moved into the record, as they are not used again, while the stale set is
        // copied because it is also returned.
        store(conversation.id, SentPrefix{toolsHash, std::move(ids), stale});
        return stale;
    }
};

AnthropicProvider::AnthropicProvider(ProviderContext context, LanguageModel model, QString baseUrl,
                                     std::optional<QString> apiKey)
    : LlmProvider(std::move(context)), m_memory(std::make_unique<Memory>())
{
    // These are members of the base class, so they cannot stand in the initializer list. The
    // parameters have the same names, hence the "this->".
    this->model = std::move(model);
    this->baseUrl = std::move(baseUrl);
    this->apiKey = std::move(apiKey);
}

// Defined here and not in the class because the unique_ptr can delete a Memory only where that
// type is complete.
AnthropicProvider::~AnthropicProvider() = default;

QString AnthropicProvider::name() const
{
    return QString::fromLatin1(kName);
}

HttpHeaders AnthropicProvider::providerHeaders() const
{
    HttpHeaders headers{{QStringLiteral("anthropic-version"), QString::fromLatin1(kApiVersion)},
                        {QStringLiteral("anthropic-beta"), QString::fromLatin1(kBetaFeatures)}};
    if (apiKey) {
        // The prefix tells an API key from another token. One goes out as x-api-key and the other
        // as a bearer token, never both; without a key neither header is set.
        if (apiKey->startsWith(QLatin1String(kApiKeyPrefix)))
            headers.set(QStringLiteral("x-api-key"), *apiKey);
        else
            headers.setAll(bearerHeaders(apiKey));
    }
    return headers;
}

QUrl AnthropicProvider::endpoint() const
{
    // The path is appended as it stands, so the base URL has to end without a slash.
    return QUrl(baseUrl + QStringLiteral("/messages"));
}

// std::hash promises equal results only within one run of the program. That is enough for records
// held in memory, but the value must not be saved and compared later.
std::size_t AnthropicProvider::toolsHashOf(const std::string& toolsJsonText)
{
    return std::hash<std::string>{}(toolsJsonText);
}

// Returns a copy and leaves the records in their order, unlike Memory's take, so looking does not
// affect which conversation is dropped next.
std::optional<SentPrefix> AnthropicProvider::sentPrefix(const std::string& conversationId) const
{
    for (const auto& [id, prefix] : m_memory->records) {
        if (id == conversationId)
            return prefix;
    }
    return std::nullopt;
}

std::size_t AnthropicProvider::rememberedConversationCount() const
{
    return m_memory->records.size();
}

struct AnthropicProvider::RequestPlan
{
    // The repaired history that is sent; the stale set below was worked out from the context
    // before the repair.
    std::vector<MessagePtr> history;
    Json toolList;
    // The same list as text. It is hashed to notice a change of tools, and requestText writes it
    // into the body without serialising the tools again.
    std::string toolListText;
    std::set<std::string> stale;
    bool thinkingOff = false;
    bool anyAssistant = false;
    bool hasTools = false;

    // Thinking goes back when reasoning is on and nothing before that message has changed since it
    // was recorded.
    bool sendsThinking(const std::string& assistantId) const { return !thinkingOff && !stale.count(assistantId); }
};

// Has a side effect: it replaces the conversation's record in m_memory, even when the body is
// never sent. Planning the same unchanged conversation twice gives the same stale set, since equal
// ids count as a continuation.
AnthropicProvider::RequestPlan AnthropicProvider::planRequest(const DorvikLlmConversation& conversation)
{
    using namespace anthropic_provider_local;
    const std::vector<MessagePtr> context = conversation.contextMessages();
    const std::vector<DorvikLlmTool> tools = conversation.tools();

    RequestPlan plan;
    plan.toolList = Json::array();
    for (const DorvikLlmTool& tool : tools)
        plan.toolList.push_back(toolEntry(tool));
    // ordered_json keeps the tools' own key order, so equal tools give equal texts.
    plan.hasTools = !tools.empty();
    // Bytes that are not valid UTF-8 are replaced here; with the default handler, dump would throw
    // on them.
    plan.toolListText = plan.toolList.dump(-1, ' ', false, Json::error_handler_t::replace);
    // "null" stands for having no tools. It differs from the text of any tool list, so adding the
    // first tool or removing the last one counts as a change.
    const std::size_t toolsHash = toolsHashOf(tools.empty() ? std::string("null") : plan.toolListText);
    // Uses the context as stored, so that whatever repairHistory does to the history does not look
    // like a changed prefix.
    plan.stale = m_memory->staleThinking(conversation, context, toolsHash);
    // An effort that is not set compares unequal to "none", so thinking is on by default.
    plan.thinkingOff = conversation.reasoningEffort == "none";
    for (const MessagePtr& message : context)
        plan.anyAssistant = plan.anyAssistant || message->role() == DorvikLlmMessageRole::assistant;
    plan.history = repairHistory(context);
    return plan;
}

Json AnthropicProvider::buildRequestBody(const DorvikLlmConversation& conversation)
{
    using namespace anthropic_provider_local;
    RequestPlan plan = planRequest(conversation);
    Json messages =
        messagesOf(plan.history, [&](const std::string& assistantId) { return plan.sendsThinking(assistantId); });

    Json body = Json::object();
    body["model"] = model.model.toStdString();
    body["max_tokens"] = kMaxTokens;
    // A conversation without an assistant message has no cache mark at this level; its system
    // prompt below carries one of its own.
    if (plan.anyAssistant)
        body["cache_control"] = ephemeral();
    body["messages"] = std::move(messages);
    if (!conversation.systemPrompt.empty())
        body["system"] = Json::array({Json{{"type", "text"}, {"text", conversation.systemPrompt}, {"cache_control", ephemeral()}}});
    if (plan.hasTools)
        body["tools"] = std::move(plan.toolList);
    if (plan.thinkingOff) {
        body["thinking"] = Json{{"type", "disabled"}};
    } else {
        body["thinking"] = Json{{"type", "adaptive"},
                                {"display", "summarized"},
                                {"block_binding", {{"prefix_mismatch_behavior", "drop_block"}}}};
        // "none" does not get here, as it turned thinking off above. "minimal" is sent as "low",
        // other efforts go out unchanged, and without an effort the member is omitted.
        if (conversation.reasoningEffort)
            body["output_config"] =
                Json{{"effort", *conversation.reasoningEffort == "minimal" ? std::string("low") : *conversation.reasoningEffort}};
    }
    return body;
}

// Puts consecutive tool results into one user entry, because the API expects the results of a turn
// together in the user message after it. An assistant message with two calls followed by two tool
// messages gives one assistant entry and one user entry with two blocks.
Json AnthropicProvider::messagesOf(const std::vector<MessagePtr>& history,
                                   const std::function<bool(const std::string& assistantId)>& sendsThinking)
{
    using namespace anthropic_provider_local;
    Json messages = Json::array();
    // The entry of the latest user or tool message; every assistant message clears it.
    // (A plain index: g++ 12 takes an optional one for uninitialised.)
    constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
    std::size_t lastEntry = kNoEntry;
    for (const MessagePtr& message : history) {
        switch (message->role()) {
        case DorvikLlmMessageRole::assistant: {
            Json content = assistantContent(*message, sendsThinking(message->id()));
            if (!content.empty())
                messages.push_back(Json{{"role", "assistant"}, {"content", std::move(content)}});
            // Cleared even when the message gave no entry; otherwise the results after it would be
            // added to the user entry before it.
            lastEntry = kNoEntry;
            break;
        }
        case DorvikLlmMessageRole::tool: {
            Json block = toolResultBlock(*message);
            if (lastEntry != kNoEntry) {
                Json& content = messages[lastEntry]["content"];
                // A user message without media has a plain string as content. It is turned into an
                // array with one text block the first time a result joins it.
                if (content.is_string())
                    content = Json::array({Json{{"type", "text"}, {"text", content.get<std::string>()}}});
                content.push_back(std::move(block));
            } else {
                messages.push_back(Json{{"role", "user"}, {"content", Json::array({std::move(block)})}});
                lastEntry = messages.size() - 1;
            }
            break;
        }
        case DorvikLlmMessageRole::user:
            // Starts a new entry even right after another user message; results that follow go to
            // this one.
            messages.push_back(Json{{"role", "user"}, {"content", userContent(*message)}});
            lastEntry = messages.size() - 1;
            break;
        }
    }
    return messages;
}

std::string AnthropicProvider::requestText(const DorvikLlmConversation& conversation)
{
    // buildRequestBody's members in its order, written straight into the text.
    using namespace anthropic_provider_local;
    // Updates the conversation's record in m_memory, as planRequest does for buildRequestBody too.
    const RequestPlan plan = planRequest(conversation);
    std::string text;
    json::JsonTextWriter out(text);
    out.beginObject().key("model").string(model.model.toStdString());
    // The number is turned into text here and goes in unquoted through raw.
    out.key("max_tokens").raw(std::to_string(kMaxTokens));
    if (plan.anyAssistant)
        out.key("cache_control").beginObject().key("type").string("ephemeral").endObject();
    out.key("messages");
    writeMessages(out, plan.history, [&](const std::string& assistantId) { return plan.sendsThinking(assistantId); });
    if (!conversation.systemPrompt.empty()) {
        out.key("system").beginArray().beginObject().key("type").string("text").key("text").string(conversation.systemPrompt);
        out.key("cache_control").beginObject().key("type").string("ephemeral").endObject().endObject().endArray();
    }
    // Already JSON text, and the very text whose hash was recorded, so it goes in unescaped.
    if (plan.hasTools)
        out.key("tools").raw(plan.toolListText);
    if (plan.thinkingOff) {
        out.key("thinking").beginObject().key("type").string("disabled").endObject();
    } else {
        out.key("thinking").beginObject().key("type").string("adaptive").key("display").string("summarized");
        out.key("block_binding").beginObject().key("prefix_mismatch_behavior").string("drop_block").endObject().endObject();
        if (conversation.reasoningEffort) {
            out.key("output_config").beginObject().key("effort");
            out.string(*conversation.reasoningEffort == "minimal" ? std::string("low") : *conversation.reasoningEffort);
            out.endObject();
        }
    }
    // The one member buildRequestBody does not have. callModel reads the reply as events, so the
    // request has to ask for a stream.
    out.key("stream").boolean(true);
    out.endObject();
    return text;
}

// A coroutine: the parameters are taken by value, so the conversation lives in its frame while it
// waits for the stream.
Future<StepResult> AnthropicProvider::callModel(ConversationPtr conversation, CallOptions options)
{
    // Built before anything is sent: media this format cannot carry fail the step here.
    const QString body = QString::fromStdString(requestText(*conversation));
    // Shared with the event callback below, so the reader stays alive for as long as the client
    // holds on to the callback.
    auto reader = std::make_shared<AnthropicReplyReader>(conversation, std::move(options.onUpdate));
    Future<StreamResult> stream =
        LlmHttpClient::stream(conversation->cancelSignal(), body, headersFor(*conversation), endpoint(),
                              StreamReading::events([reader](const QString& event) { reader->onSseEvent(event); }));
    const StreamResult result = co_await stream;
    // Runs after the stream has given its result; finish needs that result to judge whether the
    // reply came through whole.
    co_return reader->finish(result);
}

// ---------------------------------------------------------------------------------------

struct AnthropicReplyReader::State
{
    enum class BlockKind { thinking, redacted, text, toolUse };

    struct Block
    {
        BlockKind kind = BlockKind::text;
        // Holds the reply text, the thinking or, for a tool call, the pieces of its JSON input put
        // together, depending on the kind.
        std::string text;
        std::optional<std::string> signature;
        std::optional<std::string> redactedData;
        std::string id;
        std::string name;
        // Null until the block's stop event arrives, so it also tells whether the call is
        // finished.
        ToolCallPtr call;
        //! The input was not valid JSON and was repaired.
        bool unparsed = false;
    };

    std::shared_ptr<DorvikLlmConversation> conversation;
    std::function<void()> onUpdate;
    std::optional<std::string> messageId;
    // finish passes on whether this was set as the sign that the model ended its reply.
    std::optional<std::string> stopReason;
    std::optional<QString> errorEvent;
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t cacheCreationTokens = 0;

    std::map<long long, Block> blocks;
    //! Block indexes in the order their starts arrived; an index started again keeps its place.
    std::vector<long long> order;
    //! Finished calls, in finishing order.
    ToolCallList calls;
    // Made on first need and kept, so that messages published before a real id arrives carry the
    // same one. It is mutable because currentId is const.
    mutable std::optional<std::string> fallbackId;

    const std::string& currentId() const
    {
        if (messageId)
            return *messageId;
        if (!fallbackId) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            fallbackId = "msg_" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
        }
        return *fallbackId;
    }

    static std::optional<std::string> textOf(const Json& object, const char* key) { return optionalText(object, key); }

    void readUsage(const Json& usage)
    {
        if (!usage.is_object())
            return;
        // A counter takes the latest number reported and is not added to; a missing member leaves
        // it alone. With input 10 and output 1 at the start and a later event giving just output
        // 50, the result is 10 and 50.
        const auto take = [&](const char* key, std::int64_t& counter) {
            const auto found = usage.find(key);
            if (found != usage.end() && found->is_number())
                counter = found->get<std::int64_t>();
        };
        take("input_tokens", inputTokens);
        take("output_tokens", outputTokens);
        take("cache_read_input_tokens", cacheReadTokens);
        take("cache_creation_input_tokens", cacheCreationTokens);
    }

    void start(long long index, const Json& content)
    {
        const std::string type = textOf(content, "type").value_or(std::string());
        Block block;
        if (type == "thinking") {
            block.kind = BlockKind::thinking;
            block.text = textOf(content, "thinking").value_or(std::string());
            // The start carries an empty signature; only a real one counts as arrived.
            if (std::optional<std::string> signature = textOf(content, "signature"); signature && !signature->empty())
                block.signature = std::move(signature);
        } else if (type == "redacted_thinking") {
            block.kind = BlockKind::redacted;
            block.redactedData = textOf(content, "data").value_or(std::string());
        } else if (type == "tool_use") {
            // "input" is not read: the input arrives only as input_json_delta pieces.
            block.kind = BlockKind::toolUse;
            block.id = textOf(content, "id").value_or(std::string());
            block.name = textOf(content, "name").value_or(std::string());
        } else if (type == "text") {
            block.kind = BlockKind::text;
            block.text = textOf(content, "text").value_or(std::string());
        } else {
            // A block of another type is not recorded, so the deltas and the stop for its index
            // find nothing and are ignored.
            return;
        }
        if (!blocks.count(index))
            order.push_back(index);
        // A repeated start replaces the block and the text gathered so far.
        blocks[index] = std::move(block);
    }

    //! True when the block finished a tool call.
    bool finishBlock(long long index)
    {
        const auto found = blocks.find(index);
        // Other kinds need no finishing, as their text is published while it arrives. A second
        // stop for the same block finds the call already set and does not add it twice.
        if (found == blocks.end() || found->second.kind != BlockKind::toolUse || found->second.call)
            return false;
        Block& block = found->second;
        std::string input = block.text;
        // An input cut off as {"path": "a is closed to {"path":"a"}. The flag is set even when the
        // repair gives nothing, in which case the raw text becomes the arguments.
        if (!input.empty() && !Json::accept(input)) {
            block.unparsed = true;
            if (std::optional<std::string> repaired = JsonRepair::repair(input))
                input = std::move(*repaired);
        }
        // A tool called without arguments may send no input pieces at all; its arguments become an
        // empty object.
        if (input.empty())
            input = "{}";
        block.call = std::make_shared<DorvikLlmToolCall>(block.id, block.name, std::move(input));
        calls.push_back(block.call);
        return true;
    }

    //! The message the blocks give now; with \a dropUnparsed, calls whose input had to be
    //! repaired are left out of both the parts and the calls.
    MessagePtr message(bool dropUnparsed = false) const
    {
        std::vector<MessagePartPtr> parts;
        for (long long index : order) {
            const Block& block = blocks.at(index);
            switch (block.kind) {
            case BlockKind::thinking: {
                Json own = Json::object();
                if (block.signature)
                    own["signature"] = *block.signature;
                // Without a signature the metadata is an empty object. The thinking can still be
                // shown, but thinkingBlock will not send it back.
                parts.push_back(ReasoningPart::make(block.text, Json{{anthropic_provider_local::kProviderKey, std::move(own)}}));
                break;
            }
            case BlockKind::redacted:
                parts.push_back(ReasoningPart::make(
                    std::string(), Json{{anthropic_provider_local::kProviderKey, {{"redacted", block.redactedData.value_or("")}}}}));
                break;
            case BlockKind::text:
                parts.push_back(TextPart::make(block.text));
                break;
            case BlockKind::toolUse:
                // A call still being streamed has no call object yet and is left out, so a
                // half-read input never shows up in a message.
                if (block.call && !(dropUnparsed && block.unparsed))
                    parts.push_back(ToolCallPart::make(block.call->id, block.call->name, block.call->argumentsText));
                break;
            }
        }
        auto kept = std::make_shared<ToolCallList>();
        // The parts follow the order in which blocks started, while this list keeps the order in
        // which calls finished.
        for (const ToolCallPtr& call : calls) {
            // The call is matched by its pointer and not by its id, so two calls that came with
            // the same id are still told apart.
            const bool cut = dropUnparsed && std::any_of(blocks.begin(), blocks.end(), [&](const auto& entry) {
                return entry.second.call == call && entry.second.unparsed;
            });
            if (!cut)
                kept->push_back(call);
        }
        return std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, currentId(), std::move(parts),
                                                  std::move(kept));
    }

    // Builds the whole message anew from the blocks and hands it to the conversation under the
    // reply's current id. The listener is told afterwards, so it finds the new state there.
    void publish()
    {
        conversation->addMessage(message());
        if (onUpdate)
            onUpdate();
    }

    void delta(long long index, const Json& delta)
    {
        const auto found = blocks.find(index);
        if (found == blocks.end())
            return;
        Block& block = found->second;
        const std::string type = textOf(delta, "type").value_or(std::string());
        if (type == "text_delta" || type == "thinking_delta") {
            block.text += textOf(delta, type == "text_delta" ? "text" : "thinking").value_or(std::string());
            publish();
        } else if (type == "signature_delta") {
            // Replaces the signature and does not append to it, unlike the text pieces. Nothing is
            // published, as the visible text has not changed.
            block.signature = textOf(delta, "signature");
        } else if (type == "input_json_delta") {
            // Just gathered: the pieces are not usable JSON until the block stops, and finishBlock
            // then makes the call from them.
            block.text += textOf(delta, "partial_json").value_or(std::string());
        }
    }

    // Treats null like a missing member. It returns a reference into the event or to the fallback,
    // so both have to outlive its use.
    static const Json& memberOr(const Json& event, const char* key, const Json& fallback)
    {
        const auto found = event.find(key);
        return found == event.end() || found->is_null() ? fallback : *found;
    }

    void read(const Json& event)
    {
        // Static, so that references memberOr returns to it stay valid.
        static const Json kEmpty = Json::object();
        // Event types not named below fall through without effect, so new kinds of events do not
        // disturb the reply.
        const std::string type = textOf(event, "type").value_or(std::string());
        if (type == "message_start") {
            const Json& message = memberOr(event, "message", kEmpty);
            if (std::optional<std::string> id = textOf(message, "id"))
                messageId = std::move(id);
            readUsage(memberOr(message, "usage", kEmpty));
        } else if (type == "content_block_start") {
            // at throws when the index is missing, while a missing content block is read as an
            // empty object. Without an index there is no telling which block is meant.
            start(event.at("index").get<long long>(), memberOr(event, "content_block", kEmpty));
        } else if (type == "content_block_delta") {
            delta(event.at("index").get<long long>(), memberOr(event, "delta", kEmpty));
        } else if (type == "content_block_stop") {
            // Text and thinking were published with their deltas, so a stop publishes just when it
            // completed a tool call.
            if (finishBlock(event.at("index").get<long long>()))
                publish();
        } else if (type == "message_delta") {
            if (std::optional<std::string> reason = textOf(memberOr(event, "delta", kEmpty), "stop_reason"))
                stopReason = std::move(reason);
            // The final counts arrive here and overwrite those from message_start.
            readUsage(memberOr(event, "usage", kEmpty));
        }
    }
};

AnthropicReplyReader::AnthropicReplyReader(std::shared_ptr<DorvikLlmConversation> conversation,
                                           std::function<void()> onUpdate)
    : m_state(std::make_unique<State>())
{
    m_state->conversation = std::move(conversation);
    m_state->onUpdate = std::move(onUpdate);
}

// Defined where State is complete, which its unique_ptr needs in order to delete it.
AnthropicReplyReader::~AnthropicReplyReader() = default;

void AnthropicReplyReader::onSseEvent(const QString& payload)
{
    // Hands over the errorEvent slot along with the event reader; finish later passes what is in
    // it to checkStreamEnd.
    readStreamItem(payload, m_state->errorEvent, [this](const Json& event) { m_state->read(event); });
}

StepResult AnthropicReplyReader::finish(const StreamResult& result) const
{
    const State& state = *m_state;
    // Comes before the message is built and returns nothing that is used, so a stream that ended
    // badly can stop the step here only by an exception.
    checkStreamEnd(result, state.conversation->isCancelled(), state.errorEvent, state.stopReason.has_value());

    // A call cut off by the output limit was repaired from a fragment: running it would act
    // on arguments the model never finished writing.
    MessagePtr message = state.message(state.stopReason == "max_tokens");
    DorvikLlmUsageDetails usage;
    // The API counts input read from or written to the cache apart from the rest, so the three are
    // added up: 10 plus 200 read plus 30 written gives 240, and with 50 output tokens the total is
    // 290.
    usage.inputTokens = state.inputTokens + state.cacheReadTokens + state.cacheCreationTokens;
    usage.outputTokens = state.outputTokens;
    usage.totalTokens = usage.inputTokens + state.outputTokens;
    usage.cacheCreationTokens = state.cacheCreationTokens;
    usage.cacheReadTokens = state.cacheReadTokens;
    const std::optional<QString> reason =
        state.stopReason ? std::optional<QString>(QString::fromStdString(*state.stopReason)) : std::nullopt;
    // Asks the message as it is after dropping cut-off calls, so a reply whose one call was
    // dropped counts as having none.
    const FinishReason finishReason = normalizeFinishReason(reason, message->hasToolCalls());
    return StepResult(std::move(message), finishReason, usage);
}

} // namespace pellum::dorvik
