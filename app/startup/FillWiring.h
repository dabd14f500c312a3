#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/varnel/models/VarnelChatScope.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "services/extraction/fill/ExtractionRefillPlan.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/runner/ExtractionFill.h"
#include "services/extraction/runner/ExtractionFillPlan.h"
#include "services/extraction/runner/ReadChatsRun.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {
class UnlistedValues;
}
namespace pellum::extraction {
class ExtractionService;
}

namespace pellum::app {

class ChatWiring;
class ExtractionWiring;
class CollectionWiring;

//! The option values the program's drafts stated outside their fields' options, for the
//! process: filled by every session's drafting, taken by the assistant when it reports a
//! finished fill, and dropped for a collection when a fill of it starts.
std::shared_ptr<dorvik::UnlistedValues> programUnlistedValues();

//! The program's fills: one queue for the process, made on first use over the program's
//! chat, coverage and extraction services. Waiting requests live in memory only.
extraction::ExtractionFillQueue& programFills();

//! Launches the session of a fill through the launcher bound with `bindFillSessions`;
//! with none bound, a fill that has chats to read fails its start with
//! ExtractionStartException.
Future<extraction::ExtractionCycleLaunch> launchFillSession(extraction::ExtractionFillSessionRequest request);

//! Binds the chat engine the fills and the extraction sessions read (the program binds its
//! own, which outlives them).
void bindExtractionChats(ChatWiring* chats);
//! The bound chat engine; StateError until the program binds it.
ChatWiring& extractionChats();
//! Binds the collection and extraction objects the fills and the extraction sessions use
//! (the program binds its own, which outlive them).
void bindExtractionCollections(CollectionWiring* collections);
//! The bound collection wiring; StateError until the program binds it.
CollectionWiring& extractionCollections();
//! The bound extraction objects (those of the bound collection wiring); StateError until
//! the program binds them.
ExtractionWiring& extractionWiring();
//! The bound extraction objects' service when one is built, else null (before the program
//! binds them too).
extraction::ExtractionService* builtExtractionService();

//! Binds the fills' session launch (the program binds it once its session launcher
//! exists; an empty function unbinds it).
void bindFillSessions(std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionFillSessionRequest)> launch);

//! Launches the session of a refill through the launcher bound with `bindRefillSessions`;
//! with none bound, a refill with records to read fails its start with
//! ExtractionStartException.
Future<extraction::ExtractionCycleLaunch> launchRefillSession(extraction::ExtractionRefillSessionRequest request);
void bindRefillSessions(
    std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionRefillSessionRequest)> launch);

//! The refill target of \a blank fields and \a optionsChanged option fields of the loaded
//! collection \a collectionUid, over the collection service's records in the member's
//! review scope; none for a collection that is not loaded.
Future<std::optional<extraction::ExtractionRefillTarget>> programRefillTarget(QString collectionUid, QStringList blank,
                                                                              QStringList optionsChanged);
//! How many records a refill of \a target would go through: the collection service's
//! records in the member's review scope that still need it; 0 for an empty target.
Future<int> refillPendingOf(extraction::ExtractionRefillTarget target);

//! Starts a refill of \a target through the program's fill queue for the assistant
//! conversation \a conversationId: the text for the model.
Future<std::string> fillRecordsFor(extraction::ExtractionRefillTarget target, QString conversationId);

//! The member's saved autopilot settings, else fresh ones for the workspace and user;
//! StateError without a workspace or a signed-in user.
extraction::ExtractionAgent programAgent();

//! read_chats over the program's chats and fills.
extraction::ReadChatsRun::Ports programReadChatsPorts();

//! What the which-chats and from-when question counts over: the program's visible chats,
//! their message counts and when collections last read them.
dorvik::varnel::VarnelScopeReads programScopeReads();

//! read_chats of the assistant conversation \a conversationId: the text for the model.
Future<std::string> readChatsFor(extraction::Json arguments, QString conversationId);

//! The workspace's fill offer for the process, over the collection service's stored offer.
std::shared_ptr<extraction::ExtractionFillOffer> programFillOffer();

//! Starts a first read of the offer's new collections (`fresh`) and takes them out of
//! the offer, then a refill per collection with offered fields and takes those out; a
//! start that cannot be made fails with ExtractionStartException and leaves the rest of
//! the offer as it is.
Future<void> acceptFillOffer(std::shared_ptr<extraction::ExtractionFillOffer> offer,
                             std::vector<collection::Collection> collections);

} // namespace pellum::app
