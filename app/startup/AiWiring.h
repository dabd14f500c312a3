#pragma once

#include "core/async/Future.h"
#include "services/analytics/models/AnalyticsTrack.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QString;

namespace pellum::database {
class DatabaseService;
} // namespace pellum::database
namespace pellum::supabase {
class SecretStore;
class SupabaseService;
}
namespace pellum::location {
class LocationService;
class MapLinkResolver;
}
namespace pellum::dorvik {
class AiAnalyticsSink;
class DorvikLlmTool;
class DorvikServices;
class RecordLookups;
}
namespace pellum::dorvik::varnel {
struct ChatDraftStaging;
struct VarnelRecordReach;
class VarnelControllers;
class VarnelExtractionStatusSource;
struct VarnelControllerPorts;
struct VarnelDesignPorts;
}
namespace pellum::contact {
class ContactService;
}

namespace pellum::app {

class AccountsWiring;
class ChatWiring;
class FileWiring;
class TextTable;
class CollectionWiring;
class FillWiring;

//! \brief The AI layer of the program: its local store, the routing access, the live
//! mode's key in the keystore and the AI service's holder, wired to the program's services.
//! Lives as long as the composition root; the program gives its AI services to the
//! composer's AI rows.
class AiWiring
{
public:
    //! \a secrets is the keystore of the sign-in tokens; \a projectUrl the backend's address
    //! and \a backend its client holder; the AI store is kept in \a database; \a contacts
    //! names the people of chats rendered for the models, \a chats reaches the chat engine
    //! and \a collections the collection and extraction services, \a fills the fill queue and
    //! the fill offer; \a accounts holds the
    //! workspace notes and reaches the app service (the AI terms); chat media the assistant
    //! looks at and records it shares come through \a files; the assistant's texts come
    //! from \a texts; all nine must outlive this.
    AiWiring(std::shared_ptr<supabase::SecretStore> secrets, std::string projectUrl, supabase::SupabaseService& backend,
             database::DatabaseService& database, contact::ContactService& contacts, ChatWiring& chats,
             CollectionWiring& collections, FillWiring& fills, AccountsWiring& accounts, FileWiring& files,
             const TextTable& texts,
             analytics::AnalyticsTrack sendEvent = {});
    ~AiWiring();
    AiWiring(const AiWiring&) = delete;
    AiWiring& operator=(const AiWiring&) = delete;

    dorvik::DorvikServices& services();
    //! The resolver of short map links, whose cache every rendering of chats reads.
    location::MapLinkResolver& mapLinks();
    //! The holder of the assistant controller; the app service's reset goes through it.
    dorvik::varnel::VarnelControllers& assistant();
    //! Where the assistant asks for the consent to send chat content to the AI provider
    //! (the mounted assistant view); unset, or answering none, nothing is sent.
    void setConsentDialog(std::function<Future<std::optional<bool>>()> ask);
    //! The reports of extraction_status for the controllers made from now on; unset, the
    //! assistant does not offer the tool.
    void setExtractionStatus(std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource> status);
    //! What search_records counts and pages with, and the place search its sub-agent
    //! offers (\a places outlives the wiring), for the controllers made from now on; unset,
    //! the assistant does not offer the tool.
    void setRecordSearch(std::shared_ptr<dorvik::RecordLookups> lookups, location::LocationService& places);
    //! How draft_records is made and how a conversation's contact staging is opened, for
    //! the controllers made from now on; unset, the assistant does not offer the tool.
    void setDraftRecords(std::function<dorvik::DorvikLlmTool(const dorvik::varnel::VarnelRecordReach&)> make,
                         std::function<dorvik::varnel::ChatDraftStaging()> openStaging);
    //! Where the assistant is shown ("tab", "sheet" or "sidebar"), sent with its product events.
    void setAssistantSurface(const QString& surface);
    //! The assistant opened on \a surface: it becomes the surface of the assistant's events,
    //! and ai_chat_opened goes with \a properties and the active conversation's id as its
    //! session (none while the assistant is not active).
    void assistantOpened(const QString& surface, const analytics::AnalyticsProperties& properties);
    //! Whether the active conversation holds a message of the user or of the assistant.
    bool assistantHasConversation() const;
    //! Where the AI layer's product events go, with the surface and in order.
    std::shared_ptr<dorvik::AiAnalyticsSink> analytics() const;
    //! Whether the application is paused or hidden (the program's lifecycle); unset, never.
    void setInBackground(std::function<bool()> inBackground);

    //! The ports a new assistant controller and its design helper are given, as the
    //! holder makes them.
    dorvik::varnel::VarnelControllerPorts controllerPorts() const;
    dorvik::varnel::VarnelDesignPorts designPorts() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

} // namespace pellum::app
