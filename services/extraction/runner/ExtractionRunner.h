#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/agents/SubAgentCall.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "services/extraction/models/ExtractionCommitOutcome.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionDraftedRecord.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/models/ExtractionRoomState.h"
#include "services/extraction/models/ExtractionRunEnums.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "services/extraction/runner/ChunkChats.h"
#include "services/extraction/runner/ExtractionKnownRecords.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pellum::async {
class ConcurrencyGate;
}
namespace pellum::dorvik {
class RecordLookups;
}

namespace pellum::extraction {

class ContactStaging;
class ExtractionLeaseHolder;
class MediaReadingTools;

//! \brief The commit of one chunk: drafts, coverage and room states in one transaction.
//! A lost lease fails with a backend error whose hint is "extraction_lease_lost". The
//! refill target (null for an ordinary run) lives until the commit's future completes.
using ExtractionChunkCommit = std::function<Future<ExtractionCommitOutcome>(
    const QString& runUid, ContactStaging& staging, std::vector<ExtractionDraftedRecord> drafts,
    std::vector<ExtractionCoverage> coverage, std::vector<ExtractionRoomState> roomStates,
    const ExtractionRefillTarget* refill, std::function<bool()> isCancelled)>;

//! \brief What the runner reads and calls for every chunk; made once per session by whoever
//! wires extraction. Every member is required unless marked optional.
struct ExtractionRunnerPorts
{
    //! The stored messages of a room between two times (`ChatService::fetchRange`).
    std::function<Future<std::vector<chat::ChatEvent>>(QString room, QDateTime from, QDateTime to)> fetchRange;
    //! The session's media tools with their cache of readings.
    std::shared_ptr<MediaReadingTools> media;
    //! Resolves the short map links of the messages into the resolver's cache. Optional.
    std::function<Future<void>(std::vector<chat::ChatEvent> events)> resolveMapLinks;
    //! Reads the contact cards of the messages (`ContactCardReader::readIn`). Optional.
    std::function<Future<void>(std::vector<chat::ChatEvent> events)> readContactCards;
    //! The chat store's rooms by id, for the chats' facts.
    ChunkChats::RoomFetch rooms;
    //! What rendering reads: the contact cards, map links and contacts already loaded.
    dorvik::DorvikRoomMessage::Sources renderSources;
    //! The signed-in chat user's id.
    std::function<QString()> chatUserId;
    //! The signed-in member's user uid, none when unknown.
    std::function<std::optional<QString>()> me;
    //! The known-records block of an ordinary chunk (`ExtractionKnownRecords::assemble`).
    std::function<Future<ExtractionKnownRecords::Block>(ExtractionChunk chunk, std::optional<QString> me,
                                                        std::vector<collection::Collection> workspaceCollections)>
        knownRecords;
    //! The carry-in text of an ordinary chunk (`ExtractionCarryIn::build`).
    std::function<Future<QString>(ExtractionChunk chunk, std::set<QString> setAside)> carryIn;
    //! The stored messages the chunk's open items name (`ExtractionCarryIn::carriedEventsFrom`).
    std::function<Future<std::vector<chat::ChatEvent>>(ExtractionChunk chunk)> carriedEvents;
    //! The workspace's collections.
    std::function<std::vector<collection::Collection>()> workspaceCollections;
    //! Of \a others, the uids of those the run includes whose watch covers every room of
    //! \a chunk. Optional: none.
    std::function<std::set<QString>(const std::vector<collection::Collection>& others, const ExtractionChunk& chunk)>
        readingItself;
    //! The workspace's AI business context (`OrganisationAiContextService::load`).
    std::function<Future<std::optional<QString>>(QString organisationUid)> businessContext;
    //! Where `find_records` searches.
    std::shared_ptr<dorvik::RecordLookups> recordLookups;
    //! The workspace's drafting pieces: the resolver's dependencies, the collections, the
    //! member, the unlisted values. The runner fills in what is the chunk's own.
    dorvik::DraftRecordsTool::Inputs drafting;
    //! Builds the chunk's drafting tool. Optional: `DraftRecordsTool::asTool`.
    std::function<dorvik::DorvikLlmTool(dorvik::DraftRecordsTool::Inputs inputs)> draftTool;
    //! Runs a conversation to its end (`DorvikService::completeConversation`).
    dorvik::CompleteConversation complete;
    //! The extraction service's chunk commit.
    ExtractionChunkCommit commit;
    //! The longest wait for the business context.
    std::chrono::milliseconds businessContextLimit{5000};
    //! What the refill block and `find_records` show the records' values with; required.
    std::shared_ptr<const collection::CollectionEnvironment> environment;
};

//! \brief A refill: which records of the chunk still need it, and which fields it fills.
struct ExtractionRefill
{
    std::shared_ptr<const ExtractionRefillTarget> target;
    //! The uids of the fields a refill may set.
    QSet<QString> fields;

    //! The records among \a records that still need the refill.
    std::vector<collection::Record> targetsIn(const std::vector<collection::Record>& records,
                                              const collection::CollectionEnvironment& environment) const;
};

//! \brief One chunk of one run, as the session hands it to the runner.
struct ExtractionRunContext
{
    ExtractionChunk chunk{{}};
    std::map<QString, QString> collectionInstructions;
    //! The run's staging area, as drafting stages contacts and as the commit reads them.
    std::shared_ptr<contact::ContactStaging> draftStaging;
    std::shared_ptr<ContactStaging> commitStaging;
    //! True once the run must stop.
    std::function<bool()> stopped;
    //! The run's room lease holder; null for runs without leases.
    ExtractionLeaseHolder* leaseHolder = nullptr;
    //! Told of the conversation before it runs. Optional.
    std::function<void(const dorvik::ConversationPtr&)> onConversation;
    QString organisationUid;
    QString organisationName;
    //! Collections whose own runs read these chats.
    std::set<QString> readItself;
    //! The refill, or none for an ordinary run.
    std::optional<ExtractionRefill> refill;
    //! For a refill: the records of the chunk's chats that it may fill. Optional.
    std::function<Future<std::vector<collection::Record>>(ExtractionChunk chunk)> refillCandidates;
    bool reprocess = false;
    //! Refreshes the chunk's coverage under the lease and answers the first chunk packed
    //! from it again.
    std::function<Future<ExtractionChunk>(ExtractionChunk chunk)> resolver;
    QString runUid;
    ExtractionTrigger trigger = ExtractionTrigger::scheduled;
    std::optional<QString> runInstructions;
    //! Rooms whose last stretch in this run was set aside.
    std::set<QString> setAside;
};

//! \brief Runs the record-extraction agent over one chunk and commits what it drafted with
//! the chunk's coverage and room states. Holds no state: everything a call needs is passed.
struct ExtractionRunner
{
    //! The reads of one chunk's media that run at once.
    static constexpr std::size_t kMediaReads = 6;
    //! The record budget of an ordinary chunk.
    static constexpr int kRecordBudget = 100;

    //! Leases the chunk's rooms, loads its planned windows under the leases and runs it.
    static Future<ExtractionRunResult> runOverChunk(ExtractionRunContext context, ExtractionRunnerPorts ports);
    //! \a chunk with each planned window replaced by the stored messages of its span;
    //! a planned window of which none are left is dropped.
    static Future<ExtractionChunk> readChunk(ExtractionChunk chunk, ExtractionRunnerPorts ports);
    //! Everything with no collections; else what any of them reads.
    static collection::MediaPolicy mediaPolicyFor(const std::vector<collection::Collection>& collections);
    //! The work on one loaded chunk: read, converse, sort, commit.
    static Future<ExtractionRunResult> run(ExtractionChunk chunk, ExtractionRunContext context,
                                           ExtractionRunnerPorts ports, std::shared_ptr<async::ConcurrencyGate> gate,
                                           std::function<bool()> isCancelled, collection::MediaPolicy policy);

    //! The result of a chunk that gave nothing to read.
    static ExtractionRunResult empty(const QString& run, const std::vector<collection::Collection>& collections);
    //! "the server could not be reached", unreachable.
    static ExtractionRunResult unreachable(const QString& run, const std::vector<collection::Collection>& collections);
    //! Whether \a error is the commit's refusal of a run whose leases were taken over.
    static bool isLeaseLost(const std::exception_ptr& error);
};

} // namespace pellum::extraction
