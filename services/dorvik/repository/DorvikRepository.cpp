/*
 * Builds one inference backend for the configured mode and runs fixed conversations on it: image,
 * audio and PDF readings through readMedia, and message drafts through completeConversation. The
 * start publishes the backend in m_backend only once the backend and the local store are both up;
 * until then backend() throws, so the start has to come first. Each reading or draft builds its
 * own conversation, hands it to the backend and takes the answer from the last message of that
 * same shared conversation. A wipe clears the local store and ends in reset, which hands this
 * instance back to its holder through m_retire.
 */
#include "services/dorvik/repository/DorvikRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/dorvik/data/LocalDorvikRepository.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/backends/DorvikCloudInference.h"
#include "services/dorvik/inference/backends/DorvikLocalInference.h"
#include "services/dorvik/inference/backends/DorvikRoutingInference.h"
#include "services/dorvik/repository/DorvikPrompts.h"

#include <nlohmann/json.hpp>

namespace pellum::dorvik {

namespace dorvik_repository {

//! The trimmed text of the conversation's last message; none without one.
std::optional<QString> lastContent(const DorvikLlmConversation& conversation)
{
    if (conversation.messages.empty())
        return std::nullopt;
    const std::optional<std::string> content = conversation.messages.back()->content();
    if (!content)
        return std::nullopt;
    // Trimming here lets callers test for a blank reply with isEmpty alone: a reply of spaces and
    // line breaks comes out as an empty string.
    return QString::fromStdString(*content).trimmed();
}

// Builds the system prompt plus one user message that carries the media bytes and the text lines
// together. The span name and the model use are the caller's, while the reasoning effort is the
// same for all three readings.
ConversationPtr mediaConversation(std::string systemPrompt, const char* spanName, const char* modelUse, QByteArray bytes,
                                  const QString& mimeType, std::string lines)
{
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt(std::move(systemPrompt));
    conversation->spanName = spanName;
    conversation->modelUse = modelUse;
    conversation->reasoningEffort = "none";
    conversation->addMessage(DorvikLlmMessage::userMedia({MediaPart::make(std::move(bytes), mimeType.toStdString())}, std::move(lines)));
    return conversation;
}

//! The answer object's content, or one of the failure sentences; FormatError when the text
//! is not the answer object.
QString draftFrom(const std::string& reply)
{
    // A reply of {"valid": true, "content": "Hi"} gives Hi, while {"valid": false, "content":
    // "Hi"} or {"valid": true} gives kInvalidDraft. {"content": "Hi"} throws, since valid may not
    // be missing.
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(reply);
    } catch (const nlohmann::json::exception& e) {
        throw FormatError(std::string("The drafting answer is not JSON: ") + e.what());
    }
    if (!answer.is_object())
        throw FormatError("The drafting answer is not an object");
    const auto valid = answer.find("valid");
    if (valid == answer.end() || !valid->is_boolean())
        throw FormatError("The drafting answer's valid is not a boolean");
    // A missing content is allowed here and handled below, but a present one has to be a string:
    // an explicit null throws, even when valid is false.
    const auto content = answer.find("content");
    if (content != answer.end() && !content->is_string())
        throw FormatError("The drafting answer's content is not text");
    if (!valid->get<bool>() || content == answer.end())
        return QString::fromLatin1(DorvikRepository::kInvalidDraft);
    return QString::fromStdString(content->get<std::string>());
}

} // namespace dorvik_repository

DorvikRepository::DorvikRepository(DorvikRepositoryPorts ports, std::function<void(const DorvikRepository*)> retire)
    : Wipe("DorvikRepository"), m_ports(std::move(ports)), m_retire(std::move(retire))
{
    // The check reads m_ports because the parameter was already moved from. The routing ports are
    // not among the checked ones, as only the routing mode uses them.
    requirePorts("DorvikRepository", {{"store", m_ports.store != nullptr}, {"userId", bool(m_ports.userId)}});
}

DorvikRepository::~DorvikRepository() = default;

std::shared_ptr<DorvikBaseInference> DorvikRepository::makeBackend(config::InferenceMode mode)
{
    switch (mode) {
    case config::InferenceMode::live: {
        DorvikLiveSettings settings;
        settings.platform = QStringLiteral("openai-compat");
        settings.baseUrl = m_ports.liveBaseUrl.isEmpty() ? QString::fromStdString(config::AppConfig::liveBaseUrl())
                                                         : m_ports.liveBaseUrl;
        // The key function may be unset or may answer none; in both cases apiKey keeps its default
        // value.
        if (const std::optional<std::string> key = m_ports.liveApiKey ? m_ports.liveApiKey() : std::nullopt)
            settings.apiKey = QString::fromStdString(*key);
        settings.model = QString::fromLatin1(kLiveModel);
        return std::make_shared<DorvikLiveInference>(m_ports.inference, std::move(settings));
    }
    case config::InferenceMode::cloud: return std::make_shared<DorvikCloudInference>();
    case config::InferenceMode::local: return std::make_shared<DorvikLocalInference>();
    // Routing leaves the switch for the code below it, which also covers a mode value outside the
    // enumeration.
    case config::InferenceMode::routing: break;
    }
    DorvikRoutingInferencePorts routing;
    routing.routing = m_ports.routing;
    routing.sessionToken = m_ports.sessionToken;
    routing.projectUrl = m_ports.projectUrl;
    return std::make_shared<DorvikRoutingInference>(m_ports.inference, std::move(routing));
}

Future<void> DorvikRepository::onInitialize()
{
    const config::InferenceMode mode = m_ports.inferenceMode ? m_ports.inferenceMode() : config::AppConfig::inferenceMode();
    if (mode == config::InferenceMode::live) {
        // The live mode sends chats to an outside endpoint with the user's own key; a
        // shipped build never does (its configure step refuses the mode as well).
        if (m_ports.shippedBuild)
            throw StateError("DORVIK: the live inference mode is not available in a shipped build");
        // This has to finish before makeBackend runs, because makeBackend reads the key once and
        // copies it into the live settings.
        if (m_ports.loadLiveApiKey)
            co_await m_ports.loadLiveApiKey();
    }
    // The backend stays in a local until both starts have succeeded; if either one fails, the
    // exception leaves here and m_backend is not touched.
    std::shared_ptr<DorvikBaseInference> backend = makeBackend(mode);
    std::vector<Future<void>> starts;
    starts.push_back(backend->initialize());
    starts.push_back(m_ports.store->repository().initialize());
    co_await async::whenAll(std::move(starts));
    m_backend = std::move(backend);
}

Future<void> DorvikRepository::onWipe()
{
    // The local store is started first, so the wipe does not depend on this repository's own start
    // having run.
    LocalDorvikRepository& local = m_ports.store->repository();
    co_await local.initialize();
    Future<bool> wiped = local.wipe();
    // A false answer becomes an error before reset is reached, so the instance then stays with its
    // holder and is not retired.
    if (!co_await wiped)
        throw StateError("DORVIK: the AI layer's local store could not be wiped");
    reset();
}

void DorvikRepository::reset()
{
    m_ports.store->repository().reset();
    if (m_retire)
        m_retire(this);
}

DorvikBaseInference& DorvikRepository::backend() const
{
    if (!m_backend || !isInitialized())
        throw StateError("DorvikRepository is not initialized");
    return *m_backend;
}

Future<AgentRunResult> DorvikRepository::completeConversation(ConversationPtr conversation,
                                                              DorvikBaseInference::UpdateCallback onUpdate)
{
    // Every conversation sent through here gets the drafting schema, so it suits drafts only;
    // DorvikService::completeConversation goes to the backend directly with an empty format.
    DorvikResponseFormat format;
    format.schema = DorvikPrompts::draftMessageSchema();
    format.name = QString::fromLatin1(DorvikPrompts::kDraftResponseName);
    format.strict = true;
    co_return co_await backend().completeConversation(std::move(conversation), std::move(onUpdate), std::move(format));
}

Future<AgentRunResult> DorvikRepository::completeMediaConversation(ConversationPtr conversation,
                                                                   DorvikBaseInference::UpdateCallback onUpdate)
{
    co_return co_await backend().completeMediaConversation(std::move(conversation), std::move(onUpdate));
}

Future<QString> DorvikRepository::readMedia(ConversationPtr conversation)
{
    co_await completeMediaConversation(conversation, [] {});
    co_return dorvik_repository::lastContent(*conversation).value_or(QString());
}

Future<QString> DorvikRepository::describeImage(QByteArray bytes, std::optional<QString> caption,
                                                std::optional<QString> focus, QString mimeType)
{
    Future<QString> reading = readMedia(dorvik_repository::mediaConversation(
        DorvikPrompts::describeImageSystem(), "image_description", "image", std::move(bytes), mimeType,
        DorvikPrompts::describeImageLines(caption, focus)));
    const QString description = co_await reading;
    if (description.isEmpty())
        throw EmptyReplyException();
    co_return description;
}

Future<QString> DorvikRepository::transcribeAudio(QByteArray bytes, double durationSeconds, std::optional<QString> hint,
                                                  QString mimeType)
{
    Future<QString> reading = readMedia(dorvik_repository::mediaConversation(
        DorvikPrompts::transcribeAudioSystem(), "voice_transcription", "audio", std::move(bytes), mimeType,
        DorvikPrompts::transcribeAudioLines(durationSeconds, hint)));
    const QString transcript = co_await reading;
    // The marker counts only when it is the whole trimmed reply; a transcript that merely contains
    // it is returned as it is.
    if (transcript.isEmpty() || transcript == QLatin1String("NO_SPEECH_DETECTED"))
        co_return QString::fromLatin1(kNoSpeech);
    co_return transcript;
}

Future<QString> DorvikRepository::readDocument(QByteArray bytes, std::optional<QString> caption,
                                               std::optional<QString> fileName, std::optional<QString> focus, int pageCount)
{
    Future<QString> reading = readMedia(dorvik_repository::mediaConversation(
        DorvikPrompts::readDocumentSystem(), "document_read", "document", std::move(bytes),
        QStringLiteral("application/pdf"), DorvikPrompts::readDocumentLines(caption, fileName, focus, pageCount)));
    const QString text = co_await reading;
    if (text.isEmpty())
        throw EmptyReplyException();
    co_return text;
}

Future<QString> DorvikRepository::draftMessage(std::vector<chat::ChatEventPtr> events, QString userInput,
                                               std::stop_token stop)
{
    const std::vector<DorvikRoomMessage> history =
        DorvikRoomMessage::fromChatEvents(events, m_ports.userId(), m_ports.roomSources);
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt(DorvikPrompts::draftMessageSystem());
    conversation->spanName = "message_draft";
    conversation->reasoningEffort = "low";
    conversation->addMessage(DorvikLlmMessage::user(DorvikPrompts::draftMessageUser(DorvikRoomMessage::stitch(history), userInput)));
    // The size is taken after the user message went in. If it is, say, 2 here and still 2 after
    // the run, no reply was added and the answer is kNoDraft.
    const std::size_t sent = conversation->messages.size();
    // Stopping the row stops the model call itself, not only the wait for it.
    const std::stop_callback onStop(stop, [conversation] { async::detach(conversation->stopGeneration(), "stop drafting"); });
    // The stop callback is registered before the run and stays so until this coroutine ends; with
    // a stop already requested it fires at registration.
    co_await completeConversation(conversation, [] {});
    // Cancellation is tested before the messages are looked at, so a stopped draft ends in the
    // exception even when some reply text has arrived.
    if (conversation->isCancelled())
        throw RequestCancelledException();
    if (conversation->messages.size() <= sent)
        co_return QString::fromLatin1(kNoDraft);
    const std::optional<std::string> content = conversation->messages.back()->content();
    if (!content)
        co_return QString::fromLatin1(kNoDraft);
    co_return dorvik_repository::draftFrom(*content);
}

Future<MediaModalities> DorvikRepository::mediaSupport()
{
    co_return co_await backend().resolveMediaSupport();
}

DorvikMediaReadingDataAccess& DorvikRepository::mediaReadingsDao()
{
    // The readings come straight from the store, so unlike mediaSupport this needs no started
    // backend.
    return m_ports.store->repository().mediaReadingsDao();
}

} // namespace pellum::dorvik
