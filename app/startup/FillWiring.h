#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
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

//! \brief The launches of the fills' and refills' sessions: a request goes to the launch
//! given for its kind; with none, a fill (or refill) that has chats (or records) to read
//! fails its start with ExtractionStartException.
struct FillSessionLaunches
{
    std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionFillSessionRequest)> fill;
    std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionRefillSessionRequest)> refill;

    Future<extraction::ExtractionCycleLaunch> launchFill(extraction::ExtractionFillSessionRequest request) const;
    Future<extraction::ExtractionCycleLaunch> launchRefill(extraction::ExtractionRefillSessionRequest request) const;
};

//! \brief The program's fills and refills of collections from chats, built once by the
//! composition root over its chat engine and collection wiring, which outlive it. The
//! fill queue and the workspace's fill offer are made on first use; waiting requests live
//! in memory only.
class FillWiring
{
public:
    FillWiring(ChatWiring& chats, CollectionWiring& collections);
    FillWiring(const FillWiring&) = delete;
    FillWiring& operator=(const FillWiring&) = delete;

    //! The sessions' launches, given by the program once its session launcher exists;
    //! until then a fill with chats to read fails its start with ExtractionStartException.
    void setSessionLaunches(FillSessionLaunches launches);
    const FillSessionLaunches& sessionLaunches() const { return m_launches; }

    //! The chat engine the fills read.
    ChatWiring& chats() const { return m_chats; }
    //! The collection wiring the fills write through.
    CollectionWiring& collections() const { return m_collections; }
    //! The extraction objects of the collection wiring.
    ExtractionWiring& extraction() const;
    //! The extraction objects' service when one is built, else null.
    extraction::ExtractionService* builtExtractionService() const;

    //! The option values the program's drafts stated outside their fields' options: filled
    //! by every session's drafting (the program gives it to the session launcher), taken by
    //! the assistant when it reports a finished fill, and dropped for a collection when a
    //! fill of it starts.
    const std::shared_ptr<dorvik::UnlistedValues>& unlisted() const { return m_unlisted; }

    //! The program's one fill queue, over the chat, coverage and extraction services. It
    //! lives as long as the process: fills still running at exit end with it.
    extraction::ExtractionFillQueue& fills();

    //! The refill target of \a blank fields and \a optionsChanged option fields of the loaded
    //! collection \a collectionUid, over the collection service's records in the member's
    //! review scope; none for a collection that is not loaded.
    Future<std::optional<extraction::ExtractionRefillTarget>> refillTarget(QString collectionUid, QStringList blank,
                                                                           QStringList optionsChanged);
    //! How many records a refill of \a target would go through: the collection service's
    //! records in the member's review scope that still need it; 0 for an empty target.
    Future<int> refillPendingOf(extraction::ExtractionRefillTarget target);

    //! Starts a refill of \a target through the fill queue for the assistant conversation
    //! \a conversationId: the text for the model.
    Future<std::string> fillRecordsFor(extraction::ExtractionRefillTarget target, QString conversationId);
    //! Starts a refill of \a target through the fill queue for the assistant conversation
    //! \a conversationId: what the queue answered. Raises ExtractionStartException when the
    //! server cannot be reached.
    Future<extraction::ExtractionFillStart> startRefillFor(extraction::ExtractionRefillTarget target,
                                                           QString conversationId, std::optional<QString> instructions);

    //! The member's saved autopilot settings, else fresh ones for the workspace and user;
    //! StateError without a workspace or a signed-in user.
    extraction::ExtractionAgent agent();

    //! read_chats over the chats and the fill queue.
    extraction::ReadChatsRun::Ports readChatsPorts();

    //! What the which-chats and from-when question counts over: the visible chats, their
    //! message counts and when collections last read them.
    dorvik::varnel::VarnelScopeReads scopeReads();

    //! Hands the assistant's read \a request of the conversation \a conversationId to the
    //! fill queue, with the member's autopilot settings.
    Future<extraction::ReadChatsResult> readChatsFor(extraction::ReadChatsRequest request, QString conversationId);
    //! The visible chats each collection's watch covers, by collection uid; collections
    //! without a watch are left out.
    Future<std::map<QString, std::vector<QString>>> ownChatsOf(std::vector<collection::Collection> collections);

    //! The workspace's fill offer, over the collection service's stored offer.
    std::shared_ptr<extraction::ExtractionFillOffer> fillOffer();

    //! Starts a first read of the offer's new collections (`fresh`) and takes them out of
    //! the offer, then a refill per collection with offered fields and takes those out; a
    //! start that cannot be made fails with ExtractionStartException and leaves the rest of
    //! the offer as it is.
    Future<void> acceptFillOffer(std::shared_ptr<extraction::ExtractionFillOffer> offer,
                                 std::vector<collection::Collection> collections);

private:
    //! The fill queue, the fill offer and the unlisted values as a refill reaches them.
    dorvik::varnel::VarnelRefillPorts refillPorts();

    ChatWiring& m_chats;
    CollectionWiring& m_collections;
    FillSessionLaunches m_launches;
    std::shared_ptr<dorvik::UnlistedValues> m_unlisted;
    extraction::ExtractionFillQueue* m_fills = nullptr;
    std::shared_ptr<extraction::ExtractionFillOffer> m_offer;
};

} // namespace pellum::app
