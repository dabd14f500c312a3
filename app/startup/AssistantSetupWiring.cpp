/*
 * Fills a bundle of callbacks through which the assistant's set-up reads rooms, workspace and
 * user, changes collections and agents, and starts or postpones first reads. Making the bundle
 * asks for the collections' accounts at once; the other services are looked up when a port is
 * called, so making the ports does not start them. The callbacks hold references and pointers, not
 * copies.
 */
#include "app/startup/AssistantSetupWiring.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/FillWiring.h"

#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/supabase/SupabaseService.h"

namespace pellum::app::ai_wiring {

dorvik::varnel::VarnelSetupPorts assistantSetupPorts(ChatWiring& chats, CollectionWiring& collections, FillWiring& fills,
                                                     supabase::SupabaseService& backend)
{
    using extraction::ExtractionService;
    dorvik::varnel::VarnelSetupPorts ports;
    ports.visibleRoomIds = [&chats](bool direct) { return chats.service().queries().fetchVisibleRoomIds(direct); };
    // Looks at an extraction service that is already built and does not build one just to answer;
    // without one there is no agent. Saving an agent below takes the other way, through the
    // extraction wiring's service.
    ports.agent = [&fills]() -> std::optional<extraction::ExtractionAgent> {
        const ExtractionService* service = fills.builtExtractionService();
        return service ? service->agent() : std::nullopt;
    };
    ports.organisation = [accounts = &collections.accounts()] { return accounts->currentWorkspaceUid(); };
    ports.backendUser = [&backend]() -> std::optional<QString> {
        // The holder is asked for a user once it is initialised. Before that, and while nobody is
        // signed in, the answer is none and not an empty id.
        if (!backend.isInitialized())
            return std::nullopt;
        const std::optional<std::string> id = backend.currentUserId();
        return id ? std::optional<QString>(QString::fromStdString(*id)) : std::nullopt;
    };
    ports.searchRooms = [&chats](QString query) { return chats.service().queries().searchRoomIds(std::move(query)); };
    ports.roomNames = [&chats](QSet<QString> roomIds) -> Future<std::map<QString, QString>> {
        Future<std::map<QString, chat::ChatRoom>> fetching = chats.service().queries().fetchRoomsByIds(std::move(roomIds));
        const std::map<QString, chat::ChatRoom> rooms = co_await fetching;
        std::map<QString, QString> names;
        // Names come from the rooms found, so an id without a room has no entry: three ids asked
        // and two rooms found give two names.
        for (const auto& [id, room] : rooms)
            names[id] = room.displayName();
        co_return names;
    };
    ports.updateCollection = [&collections](collection::Collection changed) -> Future<void> {
        Future<collection::Collection> updating = collections.service().updateCollection(std::move(changed));
        // The collection returned by the service is dropped; the caller learns that the update has
        // ended, not what was stored.
        co_await updating;
    };
    ports.saveAgent = [&fills](extraction::ExtractionAgent agent) {
        return fills.extraction().service().saveAgent(std::move(agent));
    };
    // First reads go through the program's one fill queue; the collections left unread wait
    // in the workspace's fill offer.
    ports.beginFill = [&fills](extraction::ExtractionFillRequest request) { return fills.fills().begin(std::move(request)); };
    // The offer is fetched from the fill wiring on each call and not kept, so the call goes to the
    // one it holds at that moment.
    ports.offerLater = [&fills](QStringList uids) { return fills.fillOffer()->addNew(std::move(uids)); };
    ports.offerTaken = [&fills](QStringList uids) { return fills.fillOffer()->takeNew(std::move(uids)); };
    return ports;
}

} // namespace pellum::app::ai_wiring
