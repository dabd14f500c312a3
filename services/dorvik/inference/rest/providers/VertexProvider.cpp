/*
 * Turns a conversation into a Gemini streaming request and the streamed chunks back into one step.
 * callModel posts the text of requestText to endpoint and hands each raw chunk to a
 * VertexReplyReader, whose finish runs once the stream has ended. The reader gathers drafts by
 * candidate index in its State and publishes the first as it grows. Thought signatures read from
 * reply parts go into the message; on the way out, a signature on a reasoning part travels with
 * the next text or call. buildRequestBody and requestText build the same members by two routes, so
 * they must change together.
 */
#include "services/dorvik/inference/rest/providers/VertexProvider.h"

#include "core/json/JsonTextWriter.h"
#include "services/dorvik/inference/LlmHttpClient.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/core/HistoryRepair.h"
#include "services/dorvik/inference/rest/providers/StreamedReply.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/models/DorvikUuid.h"
#include "services/dorvik/models/MediaModality.h"

#include <QtCore/QRegularExpression>

#include <cstring>
#include <map>
#include <vector>

namespace pellum::dorvik {

namespace vertex_provider_local {

const char* const kPublicApiHost = "generativelanguage.googleapis.com";
// readCandidate cuts exactly this length off a matching finish message, so the colon and the
// trailing space count.
const char* const kMalformedPrefix = "Malformed function call: ";
const char* const kMalformedDefault = "Model generated a malformed function call";

// Changes only ASCII a to z, whatever the locale; digits, underscores and other bytes stay as they
// are.
std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Arguments are stored as text, but "args" goes out as an object. Text that does not parse, or
// parses to something else such as [1], becomes {} instead of throwing.
Json argumentsObject(const std::string& text)
{
    Json arguments = Json::parse(text, nullptr, false);
    return arguments.is_object() ? arguments : Json::object();
}

// The signature a reasoning part carries under "vertex", if any.
std::optional<std::string> vertexSignature(const ReasoningPart& reasoning)
{
    const Json* vertex = reasoning.metadataOf(kVertexProviderKey);
    if (!vertex || !vertex->is_object())
        return std::nullopt;
    const auto signature = vertex->find("signature");
    if (signature == vertex->end() || !signature->is_string())
        return std::nullopt;
    return signature->get<std::string>();
}

// Moves the pending signature onto one part. The reset is needed because a moved-from optional
// still holds a value: without it, the next part would get a stray "thoughtSignature".
void carrySignature(Json& part, std::optional<std::string>& pending)
{
    if (!pending)
        return;
    part["thoughtSignature"] = std::move(*pending);
    pending.reset();
}

// Builds the wire parts in message order while one pending signature travels along. For reasoning
// with signature S, then media, text and a call, the text gets S and the call gets none. A
// signature with no text or call after it ends with the message. writeParts has to give the same
// result.
Json partsOf(const DorvikLlmMessage& message)
{
    Json parts = Json::array();
    std::optional<std::string> pending;
    for (const MessagePartPtr& part : message.parts()) {
        if (const auto* text = partAs<TextPart>(part)) {
            Json wire{{"text", text->text()}};
            carrySignature(wire, pending);
            parts.push_back(std::move(wire));
        } else if (const auto* media = partAs<MediaPart>(part)) {
            // Media neither carry nor clear a pending signature: it belongs to the next
            // text or call.
            const std::string bare = bareMimeType(QString::fromStdString(media->mimeType())).toStdString();
            Json wire{{"inlineData", {{"mimeType", bare}, {"data", media->data().toBase64().toStdString()}}}};
            if (bare == "application/pdf")
                wire["mediaResolution"] = Json{{"level", "MEDIA_RESOLUTION_HIGH"}};
            parts.push_back(std::move(wire));
        } else if (const auto* call = partAs<ToolCallPart>(part)) {
            Json wire{{"functionCall", {{"id", call->id()}, {"name", call->name()}, {"args", argumentsObject(call->args())}}}};
            carrySignature(wire, pending);
            parts.push_back(std::move(wire));
        } else if (const auto* reasoning = partAs<ReasoningPart>(part)) {
            // Reasoning text is not sent, only its signature. Reasoning without one leaves an
            // earlier pending signature in place.
            if (std::optional<std::string> signature = vertexSignature(*reasoning))
                pending = std::move(signature);
        }
    }
    // The tool's answer follows the message's other parts and takes no signature.
    if (message.role() == DorvikLlmMessageRole::tool) {
        if (const ToolResultPart* result = message.toolResult()) {
            parts.push_back(Json{{"functionResponse",
                                  {{"id", result->id()},
                                   {"name", result->name()},
                                   {"response", {{"content", std::string(result->output().readTextView())}}}}}});
        }
    }
    return parts;
}

// Maps the repaired history to turns: an assistant message becomes "model", other roles "user".
// After a model turn with two calls, the first answer opens a user turn and the second joins it,
// so three messages give two turns.
Json contentsOf(const DorvikLlmConversation& conversation)
{
    Json contents = Json::array();
    for (const MessagePtr& message : repairHistory(conversation.contextMessages(), callsOfToolCallParts)) {
        Json parts = partsOf(*message);
        const bool isTool = message->role() == DorvikLlmMessageRole::tool;
        // The empty test comes first because back() must not be called on an empty array.
        if (isTool && !contents.empty() && contents.back()["role"] == "user") {
            // Gemini wants every answer to one model turn in the one user turn after it.
            Json& into = contents.back()["parts"];
            for (Json& part : parts)
                into.push_back(std::move(part));
            continue;
        }
        const char* role = message->role() == DorvikLlmMessageRole::assistant ? "model" : "user";
        contents.push_back(Json{{"role", role}, {"parts", std::move(parts)}});
    }
    return contents;
}

// partsOf's parts written in place.
void writeParts(json::JsonTextWriter& out, const DorvikLlmMessage& message)
{
    std::optional<std::string> pending;
    // The signature stands beside "text" or "functionCall" in the same object, so it has to be
    // written before that object closes. Branches that take no signature close their object
    // themselves.
    const auto signatureAndEnd = [&] {
        if (pending) {
            out.key("thoughtSignature").string(*pending);
            pending.reset();
        }
        out.endObject();
    };
    for (const MessagePartPtr& part : message.parts()) {
        if (const auto* text = partAs<TextPart>(part)) {
            out.beginObject().key("text").string(text->text());
            signatureAndEnd();
        } else if (const auto* media = partAs<MediaPart>(part)) {
            const std::string bare = bareMimeType(QString::fromStdString(media->mimeType())).toStdString();
            out.beginObject().key("inlineData").beginObject().key("mimeType").string(bare);
            out.key("data").string(media->data().toBase64().toStdString()).endObject();
            // "mediaResolution" is a sibling of "inlineData", whose object is already closed at
            // this point.
            if (bare == "application/pdf")
                out.key("mediaResolution").beginObject().key("level").string("MEDIA_RESOLUTION_HIGH").endObject();
            out.endObject();
        } else if (const auto* call = partAs<ToolCallPart>(part)) {
            out.beginObject().key("functionCall").beginObject().key("id").string(call->id()).key("name").string(call->name());
            out.key("args").value(argumentsObject(call->args())).endObject();
            signatureAndEnd();
        } else if (const auto* reasoning = partAs<ReasoningPart>(part)) {
            if (std::optional<std::string> signature = vertexSignature(*reasoning))
                pending = std::move(signature);
        }
    }
    if (message.role() == DorvikLlmMessageRole::tool) {
        if (const ToolResultPart* result = message.toolResult()) {
            out.beginObject().key("functionResponse").beginObject().key("id").string(result->id());
            out.key("name").string(result->name()).key("response").beginObject();
            out.key("content").string(result->output().readTextView()).endObject().endObject().endObject();
        }
    }
}

// contentsOf written in place: each model turn, and each user turn with the answers after it.
void writeContents(json::JsonTextWriter& out, const DorvikLlmConversation& conversation)
{
    const std::vector<MessagePtr> history = repairHistory(conversation.contextMessages(), callsOfToolCallParts);
    out.beginArray();
    std::size_t i = 0;
    // Each message is written once, by the outer or the inner loop. A tool message right after a
    // model turn is not taken by the inner loop; it opens its own user turn in the next round and
    // gathers the answers that follow it.
    while (i < history.size()) {
        const bool model = history[i]->role() == DorvikLlmMessageRole::assistant;
        out.beginObject().key("role").string(model ? "model" : "user").key("parts").beginArray();
        writeParts(out, *history[i]);
        ++i;
        // Gemini wants every answer to one model turn in the one user turn after it.
        while (!model && i < history.size() && history[i]->role() == DorvikLlmMessageRole::tool)
            writeParts(out, *history[i++]);
        out.endArray().endObject();
    }
    out.endArray();
}

// A tool without properties goes out with no "parameters" key at all, rather than with an empty
// object schema.
Json declarationOf(const DorvikLlmTool& tool)
{
    Json declaration{{"name", tool.name()}, {"description", tool.description()}};
    const std::optional<utils::JsonSchema>& parameters = tool.parameters();
    if (parameters && parameters->properties() && !parameters->properties()->empty())
        declaration["parameters"] = VertexProvider::mapSchema(*parameters);
    return declaration;
}

// The "generationConfig" of a request: the thinking level for an effort, the reply's
// schema for a reply format; empty for neither.
Json generationOf(const DorvikLlmConversation& conversation, const LlmProvider::CallOptions& options, const QString& model)
{
    Json generation = Json::object();
    if (conversation.reasoningEffort) {
        // The publisher has to be stripped first, as thinkingLevel's pattern is anchored at the
        // start: "gemini-3-pro" matches it, "google/gemini-3-pro" would not.
        generation["thinkingConfig"] =
            Json{{"thinkingLevel", VertexProvider::thinkingLevel(*conversation.reasoningEffort, VertexProvider::resolveModel(model).model)},
                 {"includeThoughts", true}};
    }
    if (options.responseFormat) {
        generation["responseMimeType"] = "application/json";
        generation["responseSchema"] = VertexProvider::mapSchema(*options.responseFormat);
    }
    return generation;
}

} // namespace vertex_provider_local

// A given layout wins over the one derived from the base URL. The initializer reads the baseUrl
// parameter before the body moves it into the member of the same name; deriving the layout after
// that move would read a moved-from string.
VertexProvider::VertexProvider(ProviderContext context, LanguageModel model, QString baseUrl,
                               std::optional<QString> apiKey, std::optional<PathLayout> layout)
    : LlmProvider(std::move(context)), m_layout(layout.value_or(layoutFor(baseUrl)))
{
    this->model = std::move(model);
    this->baseUrl = std::move(baseUrl);
    this->apiKey = std::move(apiKey);
}

// Only the host decides, in any letter case; port and path play no part. QUrl finds no host in a
// base URL without a scheme, which therefore gets publisherModels.
VertexProvider::PathLayout VertexProvider::layoutFor(const QString& baseUrl)
{
    return QUrl(baseUrl).host().compare(QLatin1String(vertex_provider_local::kPublicApiHost), Qt::CaseInsensitive) == 0
               ? PathLayout::models
               : PathLayout::publisherModels;
}

// "gemini-3-pro" gets the default publisher "google", and "google/gemini-3-pro" is split at its
// slash. In "google/gemini-3-pro/x" the second slash ends the model, so "x" is dropped.
VertexProvider::ResolvedModel VertexProvider::resolveModel(const QString& modelName)
{
    const qsizetype first = modelName.indexOf(QLatin1Char('/'));
    if (first < 0)
        return ResolvedModel{QStringLiteral("google"), modelName};
    const qsizetype second = modelName.indexOf(QLatin1Char('/'), first + 1);
    return ResolvedModel{modelName.left(first),
                         second < 0 ? modelName.mid(first + 1) : modelName.mid(first + 1, second - first - 1)};
}

QString VertexProvider::name() const
{
    return QString::fromLatin1(kName);
}

// For "google/gemini-3-pro" the models layout adds "/models/gemini-3-pro:streamGenerateContent" to
// the base URL, and the other layout adds "/google/models/gemini-3-pro:streamGenerateContent". The
// slash is added here, so a base URL that ends in one would get two.
QUrl VertexProvider::endpoint() const
{
    const ResolvedModel resolved = resolveModel(model.model);
    const QString models = QStringLiteral("/models/") + resolved.model + QStringLiteral(":streamGenerateContent");
    if (m_layout == PathLayout::models)
        return QUrl(baseUrl + models);
    return QUrl(baseUrl + QLatin1Char('/') + resolved.publisher + models);
}

// Maps a schema recursively, with the type name in capitals. The members of an object, the items
// of an array and the enum values are exclusive branches: an enum is written only when neither of
// the first two applies.
Json VertexProvider::mapSchema(const utils::JsonSchema& schema)
{
    using utils::JsonParameterType;
    Json out = Json::object();
    out["type"] = vertex_provider_local::upper(utils::jsonTypeName(schema.type()));
    if (schema.description())
        out["description"] = *schema.description();
    const auto& properties = schema.properties();
    if (schema.type() == JsonParameterType::Object && properties && !properties->empty()) {
        Json mapped = Json::object();
        Json required = Json::array();
        for (const auto& [name, property] : *properties) {
            mapped[name] = mapSchema(property);
            // Each property holds its own required flag, while the wire format wants the names
            // listed on the parent.
            if (property.required())
                required.push_back(name);
        }
        out["properties"] = std::move(mapped);
        if (!required.empty())
            out["required"] = std::move(required);
    } else if (schema.type() == JsonParameterType::Array && schema.items()) {
        out["items"] = mapSchema(*schema.items());
    } else if (schema.enumValues()) {
        out["enum"] = Json(*schema.enumValues());
    }
    return out;
}

// An effort other than "none" is passed on in capitals, so "high" gives "HIGH". For "none" the
// model decides: "gemini-3.1-pro" and "gemini-3.7-flash" give "LOW", "gemini-3-flash" gives
// "MINIMAL". The pattern has no end anchor, so names with a suffix match too.
std::string VertexProvider::thinkingLevel(const std::string& effort, const QString& model)
{
    if (effort != "none")
        return vertex_provider_local::upper(effort);
    // These models cannot think less than "LOW"; the others take "MINIMAL".
    static const QRegularExpression lowestIsLow(QStringLiteral("^gemini-3(\\.\\d+)?-pro|^gemini-3\\.[78]-flash"));
    return lowestIsLow.match(model).hasMatch() ? "LOW" : "MINIMAL";
}

Json VertexProvider::buildRequestBody(const DorvikLlmConversation& conversation, const CallOptions& options) const
{
    using namespace vertex_provider_local;
    Json body = Json::object();
    body["contents"] = contentsOf(conversation);
    // Sent even when the system prompt is empty; the members after it appear only when they have
    // content.
    body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", conversation.systemPrompt}}})}};

    const Json generation = generationOf(conversation, options, model.model);
    if (!generation.empty())
        body["generationConfig"] = generation;

    const std::vector<DorvikLlmTool> tools = conversation.tools();
    if (!tools.empty()) {
        Json declarations = Json::array();
        for (const DorvikLlmTool& tool : tools)
            declarations.push_back(declarationOf(tool));
        body["tools"] = Json::array({Json{{"function_declarations", std::move(declarations)}}});
        body["toolConfig"] = Json{{"functionCallingConfig", {{"mode", "VALIDATED"}}}};
    }
    return body;
}

std::string VertexProvider::requestText(const DorvikLlmConversation& conversation, const CallOptions& options) const
{
    // buildRequestBody's members in its order, the contents written straight into the text.
    using namespace vertex_provider_local;
    std::string text;
    // The writer fills text through a reference, so text is declared first and is complete only
    // after the last endObject.
    json::JsonTextWriter out(text);
    out.beginObject().key("contents");
    writeContents(out, conversation);
    out.key("systemInstruction").beginObject().key("parts").beginArray().beginObject().key("text");
    out.string(conversation.systemPrompt).endObject().endArray().endObject();
    const Json generation = generationOf(conversation, options, model.model);
    if (!generation.empty())
        out.key("generationConfig").value(generation);
    const std::vector<DorvikLlmTool> tools = conversation.tools();
    if (!tools.empty()) {
        out.key("tools").beginArray().beginObject().key("function_declarations").beginArray();
        for (const DorvikLlmTool& tool : tools)
            out.value(declarationOf(tool));
        out.endArray().endObject().endArray();
        out.key("toolConfig").beginObject().key("functionCallingConfig").beginObject().key("mode").string("VALIDATED");
        out.endObject().endObject();
    }
    out.endObject();
    return text;
}

// Writes the body before moving options.onUpdate into the reader, since requestText still reads
// the options. The stream callback shares ownership of the reader, and finish runs only after the
// awaited stream has ended.
Future<StepResult> VertexProvider::callModel(ConversationPtr conversation, CallOptions options)
{
    const QString body = QString::fromStdString(requestText(*conversation, options));
    auto reader = std::make_shared<VertexReplyReader>(conversation, std::move(options.onUpdate));
    Future<StreamResult> stream =
        LlmHttpClient::stream(conversation->cancelSignal(), body, headersFor(*conversation), endpoint(),
                              StreamReading::objects([reader](const QString& chunk) { reader->onRawChunk(chunk); }));
    const StreamResult result = co_await stream;
    co_return reader->finish(result);
}

// ---------------------------------------------------------------------------------------

struct VertexReplyReader::State
{
    //! What the message of one candidate index is built from.
    struct Draft
    {
        // Made once when the draft is opened, so every publication of the growing reply carries
        // the same id.
        std::string id;
        std::optional<std::string> text;
        std::optional<std::string> reasoning;
        ToolCallList calls;
        std::optional<ReasoningMetadata> textSignature;
    };

    std::shared_ptr<DorvikLlmConversation> conversation;
    std::function<void()> onUpdate;
    // Filled by readStreamItem while the stream runs and turned into an exception by finish.
    std::optional<QString> errorEvent;
    // Each newer usage object replaces the one before; counts are not summed over chunks.
    std::optional<Json> usageMetadata;
    // The first block reason is kept, whereas for finishReason the last one wins.
    std::optional<std::string> blockReason;
    std::optional<std::string> finishReason;
    // Set only for a malformed function call; finish hands it on with the step.
    std::optional<QString> finishMessage;
    //! By candidate index.
    std::vector<Draft> drafts;
    // A signature read but not yet attached. It outlives the chunk, so a text or call in a later
    // chunk can still take it.
    std::optional<std::string> pendingSignature;
    //! Thought text since the last visible part.
    std::optional<std::string> collectedReasoning;
    // Keyed by call id, and held once for the whole reply rather than per draft.
    std::map<std::string, ReasoningMetadata> callSignatures;

    // Builds a new message from the draft's current state. The call list is copied, so a message
    // already published does not gain calls when the draft grows.
    MessagePtr messageOf(const Draft& draft) const
    {
        DorvikLlmMessage::AssistantParts parts;
        parts.id = draft.id;
        parts.content = draft.text;
        parts.reasoning = draft.reasoning;
        if (!draft.calls.empty())
            parts.toolCalls = std::make_shared<ToolCallList>(draft.calls);
        parts.toolCallSignatures = callSignatures;
        parts.reasoningMetadata = draft.textSignature;
        return DorvikLlmMessage::assistant(std::move(parts));
    }

    static std::optional<std::string> textOf(const Json& object, const char* key) { return optionalText(object, key); }

    // Opens a draft when the index is the next free one. A greater index would read past the end,
    // so readCandidate turns it away beforehand.
    Draft& draftAt(std::size_t index)
    {
        if (index == drafts.size())
            drafts.push_back(Draft{newUuidV4(), std::nullopt, std::nullopt, {}, std::nullopt});
        return drafts[index];
    }

    // Sorts one part into thought, call or text. Thoughts "A" and "B" collect as "AB"; a text "Hi"
    // then takes "AB" as its draft's reasoning and clears the collection. A later thought "C"
    // waits there until the next text or call.
    void readPart(std::size_t index, const Json& part)
    {
        const auto thought = part.find("thought");
        const bool isThought = thought != part.end() && !thought->is_null() && thought->get<bool>();
        std::optional<std::string> text = textOf(part, "text");
        if (isThought && text) {
            collectedReasoning = collectedReasoning.value_or(std::string()) + *text;
            // Has to be read before draftAt, which may grow drafts and so make this comparison
            // false.
            const bool isNew = index == drafts.size();
            Draft& draft = draftAt(index);
            // Thoughts show at once only while the draft has no text and no call; afterwards its
            // reasoning stays unchanged until the next visible part.
            if (isNew || (!draft.text && draft.calls.empty()))
                draft.reasoning = collectedReasoning;
            return;
        }
        // Taken before the test for text or a call, so a part that holds nothing but a signature
        // still passes it to the next visible part.
        if (std::optional<std::string> signature = textOf(part, "thoughtSignature"))
            pendingSignature = std::move(signature);
        const auto functionCall = part.find("functionCall");
        const bool hasCall = functionCall != part.end() && !functionCall->is_null();
        if (!text && !hasCall)
            return;
        if (!text) {
            const Json& call = *functionCall;
            // A call that arrives without an id gets a made-up one, because its signature is
            // stored by id.
            std::string id = textOf(call, "id").value_or("call_" + newUuidV4());
            std::string name = textOf(call, "name").value_or(std::string());
            const auto args = call.find("args");
            // Arguments are kept as JSON text, the form argumentsObject parses when the call is
            // sent again; absent or null ones become "{}".
            std::string arguments = args == call.end() || args->is_null() ? std::string("{}") : args->dump();
            if (pendingSignature) {
                // Stored before the call is created below, as that moves the id away.
                callSignatures[id] = ReasoningMetadata{std::move(*pendingSignature), id};
                pendingSignature.reset();
            }
            Draft& draft = draftAt(index);
            if (collectedReasoning)
                draft.reasoning = collectedReasoning;
            draft.calls.push_back(std::make_shared<DorvikLlmToolCall>(std::move(id), std::move(name), std::move(arguments)));
            // A call drops the signature of earlier text, so the message's reasoningMetadata can
            // come only from text read after its last call.
            draft.textSignature.reset();
        } else {
            Draft& draft = draftAt(index);
            if (pendingSignature) {
                draft.textSignature = ReasoningMetadata{std::move(*pendingSignature), std::nullopt};
                pendingSignature.reset();
            }
            // Text parts are deltas and are joined: "Hel" and then "lo" give "Hello".
            draft.text = draft.text.value_or(std::string()) + *text;
            if (collectedReasoning)
                draft.reasoning = collectedReasoning;
        }
        collectedReasoning.reset();
    }

    // Takes the finish reason before looking at the index and the content, so it counts even for a
    // candidate that is then skipped or has no parts.
    void readCandidate(const Json& candidate)
    {
        const auto indexAt = candidate.find("index");
        const long long index = indexAt == candidate.end() || indexAt->is_null() ? 0 : indexAt->get<long long>();
        const std::optional<std::string> reason = textOf(candidate, "finishReason");
        if (reason)
            finishReason = reason;
        if (reason == "MALFORMED_FUNCTION_CALL") {
            const QString message = QString::fromStdString(textOf(candidate, "finishMessage").value_or(std::string()));
            // "Malformed function call: foo(" is kept as "foo(", an empty or absent message
            // becomes the default text, and other text stays whole.
            if (message.isEmpty())
                finishMessage = QString::fromLatin1(vertex_provider_local::kMalformedDefault);
            else if (message.startsWith(QLatin1String(vertex_provider_local::kMalformedPrefix)))
                finishMessage = message.mid(static_cast<qsizetype>(std::strlen(vertex_provider_local::kMalformedPrefix)));
            else
                finishMessage = message;
            // finish passes finishMessage on only when a draft exists, so one is added here in
            // case no part was read before.
            drafts.push_back(Draft{newUuidV4(), std::nullopt, std::nullopt, {}, std::nullopt});
            return;
        }
        // With one draft present, index 0 continues it, index 1 opens the next and index 2 is
        // skipped. The sign is tested first, since the cast would turn -1 into a huge value.
        if (index < 0 || static_cast<std::size_t>(index) > drafts.size())
            return;
        const auto content = candidate.find("content");
        if (content == candidate.end() || content->is_null())
            return;
        const auto parts = content->find("parts");
        if (parts == content->end() || parts->is_null())
            return;
        // get_ref throws when "parts" is not an array, which ends the reading of the whole chunk.
        for (const Json& part : parts->get_ref<const Json::array_t&>())
            readPart(static_cast<std::size_t>(index), part);
    }

    // Reads usage and block reason before the candidates, so both are kept when a chunk has no
    // candidates or breaks off inside them. Such a break also skips the publishing, but the drafts
    // keep what was read, and the next chunk read to its end with candidates shows it.
    void readChunk(const Json& chunk)
    {
        if (const auto usage = chunk.find("usageMetadata"); usage != chunk.end() && usage->is_object())
            usageMetadata = *usage;
        if (const auto feedback = chunk.find("promptFeedback"); !blockReason && feedback != chunk.end() && feedback->is_object())
            blockReason = textOf(*feedback, "blockReason");
        const auto candidates = chunk.find("candidates");
        if (candidates == chunk.end() || candidates->is_null() || candidates->empty())
            return;
        for (const Json& candidate : candidates->get_ref<const Json::array_t&>())
            readCandidate(candidate);
        // Only the first draft is published; drafts of further candidates are gathered but not
        // shown.
        if (!drafts.empty()) {
            conversation->addMessage(messageOf(drafts.front()));
            if (onUpdate)
                onUpdate();
        }
    }

    // Without usage metadata the details stay as they were constructed.
    DorvikLlmUsageDetails usage() const
    {
        DorvikLlmUsageDetails details;
        if (!usageMetadata)
            return details;
        const Json& usage = *usageMetadata;
        details.inputTokens = countOf(usage, "promptTokenCount");
        details.outputTokens = countOf(usage, "candidatesTokenCount");
        // Looked up without countOf, which could not tell a total of 0 from a missing one. When it
        // is missing, 100 prompt and 20 candidate tokens give 120.
        const auto total = usage.find("totalTokenCount");
        details.totalTokens = total != usage.end() && total->is_number() ? total->get<std::int64_t>()
                                                                         : details.inputTokens + details.outputTokens;
        details.reasoningTokens = countOf(usage, "thoughtsTokenCount");
        details.cacheReadTokens = countOf(usage, "cachedContentTokenCount");
        return details;
    }
};

VertexReplyReader::VertexReplyReader(std::shared_ptr<DorvikLlmConversation> conversation, std::function<void()> onUpdate)
    : m_state(std::make_unique<State>())
{
    m_state->conversation = std::move(conversation);
    m_state->onUpdate = std::move(onUpdate);
}

VertexReplyReader::~VertexReplyReader() = default;

void VertexReplyReader::onRawChunk(const QString& chunk)
{
    readStreamItem(chunk, m_state->errorEvent, [this](const Json& object) { m_state->readChunk(object); });
}

// A finish reason or a block reason counts as a proper end. A cancelled conversation passes the
// check whatever has arrived, so the content read until then still makes a step.
StepResult VertexReplyReader::finish(const StreamResult& result) const
{
    const State& state = *m_state;
    checkStreamEnd(result, state.conversation->isCancelled(), state.errorEvent,
                   state.finishReason.has_value() || state.blockReason.has_value());

    // A prompt blocked before any candidate: say so, rather than stop with an empty answer.
    const bool blocked = state.blockReason && !state.finishReason;
    // Reached when no part opened a draft, for example after a block or an early cancel. The
    // message then holds an empty text rather than none.
    if (state.drafts.empty()) {
        DorvikLlmMessage::AssistantParts empty;
        empty.content = std::string();
        return StepResult(DorvikLlmMessage::assistant(std::move(empty)),
                          blocked ? FinishReason::contentFilter : FinishReason::stop, state.usage());
    }
    MessagePtr message = state.messageOf(state.drafts.front());
    const std::optional<QString> reason =
        state.finishReason ? std::optional<QString>(QString::fromStdString(*state.finishReason)) : std::nullopt;
    // Worked out before the message is moved into the result, because it still asks the message
    // for its tool calls.
    const FinishReason finishReason = blocked ? FinishReason::contentFilter : normalizeFinishReason(reason, message->hasToolCalls());
    return StepResult(std::move(message), finishReason, state.usage(), state.finishMessage);
}

} // namespace pellum::dorvik
