#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/drafting/UnlistedValues.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <QtCore/QString>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief One first read of a settled setup: the fill request and the collection whose
//! records' messages it goes through (none for a read of the collections' own chats).
struct VarnelFirstRead
{
    extraction::ExtractionFillRequest request;
    std::optional<collection::Collection> source;
};

//! \brief What the fill queue answered for one first read.
struct VarnelFirstReadStart
{
    std::vector<collection::Collection> collections;
    std::optional<collection::Collection> source;
    extraction::ExtractionFillStart start;
};

//! The first reads of \a setup, in the order they go to the fill queue: one for the
//! collections without an origin collection (when there are any), then one per collection
//! with one. Each collection is \a workspace's current version of it (the setup's copy
//! when the workspace has none) carrying the media policy the setup chose for it.
std::vector<VarnelFirstRead> varnelFirstReads(const VarnelSetup& setup,
                                              const std::vector<collection::Collection>& workspace,
                                              const QString& conversationId);

//! The lines telling the model what the first reads did: running, waiting behind another
//! read, or nothing to go through. "" when there is nothing to say.
QString varnelFirstReadNotes(const std::vector<VarnelFirstReadStart>& starts);

//! Every first read started nothing: neither a fill nor a place in the queue.
bool varnelNothingToFill(const std::vector<VarnelFirstReadStart>& starts);

//! \brief What a refill of records reaches: the fill queue, the stored fill offer and the
//! values outside option lists gathered so far.
struct VarnelRefillPorts
{
    //! Hands the refill to the fill queue; raises extraction::ExtractionStartException when
    //! the server cannot be reached.
    std::function<Future<extraction::ExtractionFillStart>(extraction::ExtractionFillRequest request)> begin;
    //! Takes fields out of the fill offer. Unset: nothing.
    std::function<Future<void>(QString collectionUid, QStringList fieldUids)> takeFields;
    //! Forgets the values outside option lists gathered for a collection, so the refill's
    //! report lists only what it meets. Unset: nothing.
    std::function<void(const QString& collectionUid)> dropUnlisted;
};

//! The names of \a collection's fields the refill \a target fills, in schema order.
QStringList varnelRefillFieldNames(const collection::Collection& collection,
                                   const extraction::ExtractionRefillTarget& target);

//! Starts a refill of \a target through the fill queue with \a agent for the assistant
//! conversation \a conversationId: nothing started when \a workspace no longer has the
//! collection. Raises extraction::ExtractionStartException when the server cannot be
//! reached, and the fill offer is then left as it is.
Future<extraction::ExtractionFillStart> varnelStartRefill(VarnelRefillPorts ports,
                                                          std::vector<collection::Collection> workspace,
                                                          extraction::ExtractionRefillTarget target,
                                                          extraction::ExtractionAgent agent, QString conversationId,
                                                          std::optional<QString> instructions = std::nullopt);

//! What the model reads once a refill of \a fields (names) on \a collection answered
//! \a start: it waits behind a running read, no record needs it, or how many records are
//! being filled.
std::string varnelRefillAnswer(const collection::Collection& collection, const QString& fields,
                               const extraction::ExtractionFillStart& start);

//! The text for the model when a refill cannot start because the server is out of reach.
inline constexpr const char* kVarnelRefillUnreachable =
    "Filling could not start: the app could not reach the server. Nothing was changed. Tell the user, and that they "
    "can ask again in a moment.";
//! The text for the model when the collection of a refill is gone.
inline constexpr const char* kVarnelRefillGone = "That collection no longer exists, so nothing was filled.";

//! Starts a refill (varnelStartRefill) and answers the text for the model: the collection
//! is gone, the server is out of reach, or varnelRefillAnswer. Other failures propagate.
Future<std::string> varnelFillRecords(VarnelRefillPorts ports, std::vector<collection::Collection> workspace,
                                      extraction::ExtractionRefillTarget target, extraction::ExtractionAgent agent,
                                      QString conversationId, std::optional<QString> instructions = std::nullopt);

//! \brief A fill of this device that has ended, as the assistant tells it to the model.
struct VarnelFinishedFill
{
    //! The assistant conversation that asked for it.
    QString conversationId;
    std::vector<collection::Collection> collections;
    extraction::ExtractionFillKind kind = extraction::ExtractionFillKind::read;
    //! New records drafted, by collection uid.
    std::map<QString, int> found;
    //! Existing records amended or given a change to review.
    int updated = 0;
    //! The user stopped it before it was through.
    bool stopped = false;
    //! Its run failed before it was through.
    bool failed = false;

    static VarnelFinishedFill of(const extraction::ExtractionFill& fill);
};

//! The option values drafts stated outside their fields' options, by field name.
using VarnelUnlistedFields = std::vector<std::pair<QString, std::vector<UnlistedValues::Value>>>;

//! The note that tells the model what a finished \a fill did (without its tag), and the
//! values outside the options that came up in each of its collections (\a unlisted, by
//! collection uid; collections without any are left out).
std::string varnelFillFinishedNote(const VarnelFinishedFill& fill, const std::map<QString, VarnelUnlistedFields>& unlisted);

//! The note that tells the model that a read which waited behind another one has now
//! started (\a start has a fill), found nothing to go through, or could not start
//! (\a failure set). Without its tag.
//! With \a filling (the field names of a queued refill) the note says whether the records
//! still needed it once its turn came, or that the server could not be reached; a refill
//! that started or failed otherwise gives "".
std::string varnelQueuedReadNote(const std::vector<collection::Collection>& collections,
                                 const extraction::ExtractionFillStart* start, const std::exception_ptr& failure,
                                 const QString& filling = {});

} // namespace pellum::dorvik::varnel
