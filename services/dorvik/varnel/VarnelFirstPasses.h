#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelSetupPorts.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief The stored fill offer as the assistant accepts it.
struct VarnelFillOfferPorts
{
    //! Reads the stored offer.
    std::function<Future<extraction::ExtractionFillOffered>()> load;
    //! Takes fields of one collection out of the stored offer.
    std::function<Future<void>(QString collectionUid, QStringList fieldUids)> takeFields;
    //! Clears the stored offer.
    std::function<Future<void>()> reject;
};

//! \brief What the first passes reach of the controller and its neighbours.
struct VarnelFirstPassesPorts
{
    //! `visibleRoomIds`, `agent`, `organisation`, `backendUser` and `beginFill` are
    //! required; `offerTaken` and `now` are optional.
    VarnelSetupPorts setup;
    //! The workspace's collections, in workspace order. Required.
    std::function<std::vector<collection::Collection>()> collections;
    //! The conversation a fill reports to: the one a turn runs in, else the current one.
    //! Required.
    std::function<ConversationPtr()> conversation;
    //! Once the read waiting in the queue gets its turn, tells the conversation what came
    //! of it. Required.
    std::function<void(ConversationPtr conversation, std::vector<collection::Collection> collections,
                       Future<extraction::ExtractionFillStart> queued)>
        noteQueued;
    //! Forgets the values outside option lists gathered for a collection. Unset: nothing.
    std::function<void(const QString& collectionUid)> dropUnlisted;
    //! The refill target of a collection's blank fields and fields whose options changed;
    //! none when the collection is not loaded. Required for acceptFillOffer.
    std::function<Future<std::optional<extraction::ExtractionRefillTarget>>(const QString& collectionUid,
                                                                            const QStringList& blank,
                                                                            const QStringList& optionsChanged)>
        refillTarget;
    //! Starts a refill tied to the conversation (the controller's). Required for
    //! acceptFillOffer.
    std::function<Future<extraction::ExtractionFillStart>(extraction::ExtractionRefillTarget target)> startRefill;
    //! The stored offer. Required for acceptFillOffer.
    VarnelFillOfferPorts offer;
};

//! \brief The first read of collections nobody read yet, and the stored fill offer
//! accepted through the assistant, so that what the fills did is reported in its
//! conversation. Part of its controller; everything runs on the UI thread.
class VarnelFirstPasses final : public QObject
{
    Q_OBJECT

public:
    //! How many of each chat's latest messages a first pass goes through when the
    //! collection's watch reads none.
    static constexpr int kFirstPassCatchUp = 100;

    //! Throws ArgumentError when a required port is unset.
    explicit VarnelFirstPasses(VarnelFirstPassesPorts ports, QObject* parent = nullptr);

    //! Starts the first read of \a collections: an unwatched collection reads every chat's
    //! latest 100 messages under a new watch that is not turned on, a watch reading none
    //! reads 100, others as they are; the agent itself is not saved. Takes the collections
    //! out of the offer's new ones. Raises extraction::ExtractionStartException when the
    //! server cannot be reached.
    Future<extraction::ExtractionFillStart> startFirstPass(std::vector<collection::Collection> collections);
    //! Accepts the stored fill offer: a first pass of its new collections, then a refill
    //! per collection with offered fields, each reported in the conversation; then clears
    //! the offer. Stops at the first start that fails, raising its failure, and the offer
    //! keeps what was not started.
    Future<void> acceptFillOffer();

private:
    VarnelFirstPassesPorts m_ports;
};

} // namespace pellum::dorvik::varnel
