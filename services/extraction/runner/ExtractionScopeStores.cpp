// The chat side of the scope resolver's stores.
#include "services/extraction/runner/ExtractionScopeResolver.h"

#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/service/ChatService.h"

namespace pellum::extraction {

namespace scope_stores_local {

Future<chat::ChatEventDataAccess*> readyEvents(std::function<Future<void>()> startService,
                                               std::function<Future<void>()> localReady,
                                               std::function<chat::ChatEventDataAccess&()> events)
{
    Future<void> started = startService();
    co_await started;
    Future<void> ready = localReady();
    co_await ready;
    co_return &events();
}

} // namespace scope_stores_local

std::function<Future<chat::ChatEventDataAccess*>()> ExtractionScopeStores::chatEvents(
    std::function<Future<void>()> startService, std::function<Future<void>()> localReady,
    std::function<chat::ChatEventDataAccess&()> events)
{
    return [startService = std::move(startService), localReady = std::move(localReady), events = std::move(events)] {
        return scope_stores_local::readyEvents(startService, localReady, events);
    };
}

std::function<Future<chat::ChatEventDataAccess*>()> ExtractionScopeStores::chatEvents(
    std::function<chat::ChatService&()> service, std::function<chat::ChatRepository&()> repository)
{
    return chatEvents([service] { return service().initialize(); }, [repository] { return repository().ensureLocalReady(); },
                      [repository]() -> chat::ChatEventDataAccess& { return repository().local().events(); });
}

} // namespace pellum::extraction
