// The chat side of the scope resolver's stores.
#include "services/extraction/runner/ExtractionScopeResolver.h"

#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/service/ChatService.h"

namespace pellum::extraction {

namespace scope_stores_local {

Future<chat::ChatEventDataAccess*> readyEvents(std::function<chat::ChatService&()> service,
                                               std::function<chat::ChatRepository&()> repository)
{
    Future<void> started = service().initialize();
    co_await started;
    Future<void> localReady = repository().ensureLocalReady();
    co_await localReady;
    co_return &repository().local().events();
}

} // namespace scope_stores_local

std::function<Future<chat::ChatEventDataAccess*>()> ExtractionScopeStores::chatEvents(
    std::function<chat::ChatService&()> service, std::function<chat::ChatRepository&()> repository)
{
    return [service = std::move(service), repository = std::move(repository)] {
        return scope_stores_local::readyEvents(service, repository);
    };
}

} // namespace pellum::extraction
