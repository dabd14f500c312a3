/*
 * Fronts the repository for the rest of the program and passes calls on with little added. The
 * repository is looked up through m_repository on each use and never kept, because a wipe or reset
 * retires the current one and the next lookup gets its successor. The start brings up chat and
 * repository together and then may launch a routing reload that nobody waits for. Wipe and reset
 * go to the repository first and then retire this instance.
 */
#include "services/dorvik/services/DorvikService.h"

#include "core/async/Async.h"
#include "core/errors/RequiredPorts.h"
#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/dorvik/repository/DorvikRepository.h"

namespace pellum::dorvik {

namespace dorvik_service {

//! The start's reload: its outcome is nobody's concern, a failure included; the next
//! model request reloads the routing again when the proxy finds it outdated.
Future<void> reloadQuietly(DorvikRoutingRepository* routing)
{
    // The reload runs detached, so no caller could take its exception; the catch ends it here.
    try {
        co_await routing->getRoutingAccess(true);
    } catch (...) {
    }
}

} // namespace dorvik_service

DorvikService::DorvikService(DorvikServicePorts ports, std::function<DorvikRepository&()> repository,
                             std::function<void(const DorvikService*)> retire)
    : Wipe("DorvikService"), m_ports(std::move(ports)), m_repository(std::move(repository)), m_retire(std::move(retire))
{
    requirePorts("DorvikService", {{"initializeChat", bool(m_ports.initializeChat)}, {"repository", bool(m_repository)}});
}

DorvikService::~DorvikService() = default;

Future<void> DorvikService::onInitialize()
{
    std::vector<Future<void>> starts;
    starts.push_back(m_ports.initializeChat());
    starts.push_back(m_repository().initialize());
    // Both starts have to succeed before the reload is considered: a failure in either leaves
    // here, and no reload is launched.
    co_await async::whenAll(std::move(starts));
    const config::InferenceMode mode = m_ports.inferenceMode ? m_ports.inferenceMode() : config::AppConfig::inferenceMode();
    if (mode == config::InferenceMode::routing && m_ports.routing)
        async::detach(dorvik_service::reloadQuietly(m_ports.routing), "DORVIK: routing reload at start");
}

Future<void> DorvikService::onWipe()
{
    Future<bool> wiped = m_repository().wipe();
    co_await wiped;
    reset();
}

void DorvikService::reset()
{
    // After a successful wipe this lookup answers a fresh repository, as the wiped one has already
    // retired itself.
    m_repository().reset();
    if (m_retire)
        m_retire(this);
}

Future<AgentRunResult> DorvikService::completeConversation(ConversationPtr conversation,
                                                           DorvikBaseInference::UpdateCallback onUpdate)
{
    // The empty response format sets no schema, unlike the repository's own completeConversation,
    // which imposes the drafting one.
    co_return co_await m_repository().backend().completeConversation(std::move(conversation), std::move(onUpdate),
                                                                      DorvikResponseFormat{});
}

Future<QString> DorvikService::describeImage(QByteArray bytes, std::optional<QString> caption,
                                             std::optional<QString> focus, QString mimeType)
{
    return m_repository().describeImage(std::move(bytes), std::move(caption), std::move(focus), std::move(mimeType));
}

Future<QString> DorvikService::transcribeAudio(QByteArray bytes, double durationSeconds, std::optional<QString> hint,
                                               QString mimeType)
{
    return m_repository().transcribeAudio(std::move(bytes), durationSeconds, std::move(hint), std::move(mimeType));
}

Future<QString> DorvikService::readDocument(QByteArray bytes, std::optional<QString> caption,
                                            std::optional<QString> fileName, std::optional<QString> focus, int pageCount)
{
    return m_repository().readDocument(std::move(bytes), std::move(caption), std::move(fileName), std::move(focus),
                                       pageCount);
}

Future<MediaModalities> DorvikService::mediaSupport()
{
    return m_repository().mediaSupport();
}

Future<QString> DorvikService::draftMessage(std::vector<chat::ChatEvent> events, QString userInput, std::stop_token stop)
{
    std::vector<chat::ChatEventPtr> shared;
    shared.reserve(events.size());
    // The events came in by value, so each is moved rather than copied into its shared, read-only
    // form; the old vector holds only moved-from events afterwards.
    for (chat::ChatEvent& event : events)
        shared.push_back(std::make_shared<const chat::ChatEvent>(std::move(event)));
    return m_repository().draftMessage(std::move(shared), std::move(userInput), std::move(stop));
}

DorvikMediaReadingDataAccess& DorvikService::mediaReadingsDao()
{
    return m_repository().mediaReadingsDao();
}

} // namespace pellum::dorvik
