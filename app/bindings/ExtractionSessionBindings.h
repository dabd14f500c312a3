#pragma once

#include "services/extraction/fill/ExtractionRefillPlan.h"
#include "services/extraction/runner/ExtractionFillPlan.h"
#include "services/extraction/scheduler/ExtractionCycleSession.h"
#include "services/files/models/FileStorage.h"
#include "services/files/service/ChatMediaAccess.h"

#include <functional>
#include <memory>

namespace pellum::dorvik {
class DorvikServices;
class RecordLookups;
class UnlistedValues;
}
namespace pellum::contact {
class ContactService;
class RunContactStaging;
}
namespace pellum::dorvik::varnel {
struct ChatDraftStaging;
struct VarnelRecordReach;
}
namespace pellum::dorvik {
class DorvikLlmTool;
}
namespace pellum::location {
class LocationService;
class MapLinkResolver;
}
namespace pellum::organisation {
class OrganisationAiContextService;
}
namespace pellum::extraction {
class ExtractionLauncher;
struct ExtractionScopeStores;
}

namespace pellum::app {

class ChatWiring;
class CollectionWiring;

//! \brief The program's launcher of extraction sessions, shared by the background cycle
//! and the assistant's fills: leases, claims and saves through the extraction repository
//! and service, scope resolution over the local coverage and chat store, and sessions
//! whose chunks go through the runner over the chat service, the collection service, the
//! AI layer and the extraction service's commit.
//!
//! Each session drafts into a staging area of its own (\a openStaging), closed when it
//! ends. The chats are read through \a chats and the records and runs through
//! \a collections; they, \a contacts and \a places are the composition root's and outlive
//! the launcher.
//! Chat media are read, and the files drafts attach fetched, through \a media into the chat
//! media cache below the roots of \a storage; the workspace's note for the language model
//! comes from \a notes, which outlives the launcher; the chunks are drafted and the media read
//! by the AI service of \a ai, which outlives it too. The option values drafts state outside
//! their fields' options are filed in \a unlisted. The short map links of each chunk are
//! resolved through \a mapLinks, which outlives the launcher, before it is rendered.
std::shared_ptr<extraction::ExtractionLauncher> programSessionLauncher(
    ChatWiring& chats, CollectionWiring& collections, contact::ContactService& contacts, location::LocationService& places,
    std::function<std::unique_ptr<contact::RunContactStaging>()> openStaging, files::FileStorage storage,
    files::ChatMediaAccess media, organisation::OrganisationAiContextService& notes, dorvik::DorvikServices& ai,
    std::shared_ptr<dorvik::UnlistedValues> unlisted, location::MapLinkResolver& mapLinks);

//! The record lookups of the assistant's record search over the collection service of
//! \a collections, among the signed-in user's reviewed records and own drafts; both wirings
//! outlive the lookups.
std::shared_ptr<dorvik::RecordLookups> programRecordLookups(ChatWiring& chats, CollectionWiring& collections);

//! The assistant's draft_records: the program's drafting tool over the assistant
//! conversation's messages, known records and staging, its edits checked and its drafts
//! committed by the chat draft route, its calls counted by repeat noting; the places of
//! short map links are read from the cache of \a mapLinks, which outlives the tool.
std::function<dorvik::DorvikLlmTool(const dorvik::varnel::VarnelRecordReach&)>
programDraftRecords(ChatWiring& chats, CollectionWiring& collections, contact::ContactService& contacts,
                    location::LocationService& places, files::FileStorage storage, files::ChatMediaAccess media,
                    std::shared_ptr<dorvik::UnlistedValues> unlisted, location::MapLinkResolver& mapLinks);

//! The contact staging of one assistant conversation, both sides over one area of
//! \a openStaging; identifiers queued there for stored contacts go to \a contacts after a
//! commit.
std::function<dorvik::varnel::ChatDraftStaging()>
programDraftStaging(std::function<std::unique_ptr<contact::RunContactStaging>()> openStaging,
                    contact::ContactService& contacts);

//! Where scope resolution reads in the program: the local coverage of the extraction
//! repository of \a collections and the stored messages of the chat service of \a chats,
//! each made ready first; both outlive the stores.
extraction::ExtractionScopeStores programScopeStores(ChatWiring& chats, CollectionWiring& collections);

//! The scheduler's launch port over \a launcher: the cycle's request with the visible
//! direct chats and the current workspace's name. Each launch first starts the AI service of
//! \a ai (which outlives the port), whose media readings the sessions read through; so do
//! the two below. The chats and the workspace are read through \a chats and
//! \a collections, which outlive the port (as in the two below).
std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionCycleLaunchRequest)> programCycleLaunch(
    std::shared_ptr<extraction::ExtractionLauncher> launcher, dorvik::DorvikServices& ai, ChatWiring& chats,
    CollectionWiring& collections);

//! The fills' launch port over \a launcher, with the fill's conversation and instructions;
//! fails with ExtractionStartException once the launcher is gone.
std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionFillSessionRequest)> programFillLaunch(
    std::weak_ptr<extraction::ExtractionLauncher> launcher, dorvik::DorvikServices& ai, ChatWiring& chats,
    CollectionWiring& collections);

//! The refills' launch port over \a launcher: the planned chunks started as a new run whose
//! chunks may change only the records the refill names (read through the collection
//! service); fails with ExtractionStartException once the launcher is gone.
std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionRefillSessionRequest)>
programRefillLaunch(std::weak_ptr<extraction::ExtractionLauncher> launcher, dorvik::DorvikServices& ai, ChatWiring& chats,
                    CollectionWiring& collections);

} // namespace pellum::app
