#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/drafting/UnlistedValues.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/models/ExtractionRunEnums.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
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

//! \brief One draft a run left, as its note counts and names it.
struct VarnelDraftSummary
{
    QString collectionUid;
    //! The group it counts under: its status value's text, else "no " and the status
    //! field's name; none when the collection has no status field.
    std::optional<QString> status;
    //! Its primary value's text; none without one.
    std::optional<QString> primary;
    //! The draft itself, which the conversation's record tools reach by uid once its fill
    //! is reported there; null when only its summary is known.
    std::shared_ptr<const collection::Record> record = nullptr;
};

//! The run-status words of a fill note: "failed" (with its error and what to say),
//! "went through to the end, with some pieces set aside", "finished" or "stopped early".
std::string varnelFillHeadline(std::optional<extraction::ExtractionRunStatus> status,
                               const extraction::ExtractionRunOutcome& outcome);
//! The sentences of a read's note on set-aside pieces, files not read and things that fit
//! no collection, each led by a space; "" when none applies.
std::string varnelFillFacts(const extraction::ExtractionRunOutcome& outcome);
//! The same for a refill.
std::string varnelRefillFacts(const extraction::ExtractionRunOutcome& outcome);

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
    //! The uid of its run; "" without one.
    QString runUid;
    //! Its run's status; none without a run.
    std::optional<extraction::ExtractionRunStatus> status;
    //! What its run's progress totals and error say.
    extraction::ExtractionRunOutcome outcome;
    //! The collections whose drafts go in without checking (the run's scope).
    QSet<QString> autoAccept;
    //! The collection whose records' source messages the run read, by uid (the run's scope).
    std::optional<QString> fromRecordsOf;
    //! A refill's target, the records it looked at and those that got values.
    std::optional<extraction::ExtractionRefillTarget> refillTarget;
    int lookedAt = 0;
    int gotValues = 0;
    //! The drafts the run left for the user to check; none when they were not read.
    std::optional<std::vector<VarnelDraftSummary>> drafts;
    //! The runner's fill this was taken from; empty when it was told without one.
    std::weak_ptr<extraction::ExtractionFill> source;

    static VarnelFinishedFill of(const extraction::ExtractionFill& fill);
    //! The same, remembering \a fill as its source.
    static VarnelFinishedFill of(const extraction::ExtractionFillPtr& fill);
};

//! The option values drafts stated outside their fields' options, by field name.
using VarnelUnlistedFields = std::vector<std::pair<QString, std::vector<UnlistedValues::Value>>>;

//! One line per field of the values no option fits that were met at least twice: the
//! field's name, ": " and its values, each quoted with its count and at most 40 uids of
//! the drafts that carried it. Empty when none was met twice.
std::vector<std::string> varnelUnlistedLines(const VarnelUnlistedFields& fields);

//! The note that tells the model what a finished \a fill did (without its tag): its
//! headline, what it found per collection (or, for a refill, how many records it looked at
//! and filled), the values no option fits (\a unlisted, by collection uid), where its
//! messages came from (the collection of \a workspace it read the records of) and the facts
//! of its run.
std::string varnelFillFinishedNote(const VarnelFinishedFill& fill, const std::map<QString, VarnelUnlistedFields>& unlisted,
                                   const std::vector<collection::Collection>& workspace = {});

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
