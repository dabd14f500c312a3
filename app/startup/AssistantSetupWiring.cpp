#include "app/startup/AssistantSetupWiring.h"

#include "services/chat/service/ChatService.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/supabase/SupabaseService.h"

namespace pellum::app::ai_wiring {

dorvik::varnel::VarnelSetupPorts assistantSetupPorts()
{
    using extraction::ExtractionService;
    dorvik::varnel::VarnelSetupPorts ports;
    ports.visibleRoomIds = [](bool direct) { return chat::ChatService::instance().fetchVisibleRoomIds(direct); };
    ports.agent = []() -> std::optional<extraction::ExtractionAgent> {
        return ExtractionService::exists() ? ExtractionService::instance().agent() : std::nullopt;
    };
    ports.organisation = []() -> std::optional<QString> {
        const auto& workspaces = organisation::OrganisationService::instance();
        return workspaces.hasCurrentOrganisation() ? std::optional<QString>(workspaces.currentOrganisation().uid)
                                                   : std::nullopt;
    };
    ports.backendUser = []() -> std::optional<QString> {
        auto& backend = supabase::SupabaseService::instance();
        if (!backend.isInitialized())
            return std::nullopt;
        const std::optional<std::string> id = backend.currentUserId();
        return id ? std::optional<QString>(QString::fromStdString(*id)) : std::nullopt;
    };
    ports.roomNames = [](QSet<QString> roomIds) -> Future<std::map<QString, QString>> {
        Future<std::map<QString, chat::ChatRoom>> fetching = chat::ChatService::instance().fetchRoomsByIds(std::move(roomIds));
        const std::map<QString, chat::ChatRoom> rooms = co_await fetching;
        std::map<QString, QString> names;
        for (const auto& [id, room] : rooms)
            names[id] = room.displayName();
        co_return names;
    };
    ports.updateCollection = [](collection::Collection changed) -> Future<void> {
        Future<collection::Collection> updating = collection::CollectionService::instance().updateCollection(std::move(changed));
        co_await updating;
    };
    ports.saveAgent = [](extraction::ExtractionAgent agent) {
        return ExtractionService::instance().saveAgent(std::move(agent));
    };
    return ports;
}

} // namespace pellum::app::ai_wiring
