/*
 * Translates extraction, review, chat and collection data into the small structs the status tool
 * works with, and stores nothing but references to two wirings. The calls differ in what they may
 * set off: initialize and runOutput go through service(), which can build the extraction service,
 * while runs, savedAgent and schedulerState look only at what is already built and otherwise
 * answer empty or idle. Reads of the chat event table take their bounds in milliseconds, converted
 * here from instants.
 */
#include "app/bindings/AssistantStatusBindings.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"

#include "app/startup/ExtractionWiring.h"
#include "core/async/Async.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/service/CollectionService.h"
#include "services/dorvik/varnel/VarnelExtractionStatus.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/scheduler/ExtractionScheduler.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/review/ReviewService.h"

#include <chrono>

namespace pellum::app {

namespace {

using dorvik::varnel::VarnelPendingChange;
using dorvik::varnel::VarnelRunOutput;
using dorvik::varnel::VarnelSchedulerState;
using dorvik::varnel::VarnelStatusCollection;
using extraction::ExtractionCoverage;
using extraction::ExtractionService;
using extraction::firstMillisFrom;
using extraction::lastMillisUntil;

//! The program's current extraction service, built when the status tool is the first to ask
//! for it.
ExtractionService& service(CollectionWiring& collections)
{
    return collections.extraction().service();
}

// Reaches the table through the repository and not through service(), so coverage is read without
// asking for the extraction service.
extraction::ExtractionCoverageDataAccess& coverage(CollectionWiring& collections)
{
    return collections.extraction().repository().local().coverage();
}

// Callers see only the VarnelExtractionStatusSource interface, through the factory at the end. The
// two references are not owned.
class ProgramExtractionStatus final : public dorvik::varnel::VarnelExtractionStatusSource
{
public:
    ProgramExtractionStatus(ChatWiring& chats, CollectionWiring& collections) : m_chats(chats), m_collections(collections)
    {
    }

    std::vector<VarnelStatusCollection> collections() override
    {
        std::vector<VarnelStatusCollection> out;
        // A missing service gives the same answer as a workspace without collections: an empty
        // list.
        if (!m_collections.hasService())
            return out;
        for (const collection::Collection& type : m_collections.service().types())
            out.push_back(VarnelStatusCollection{type.uid(), type.name()});
        return out;
    }

    // Since service() builds the extraction service, runs() and savedAgent() have one to read
    // after this call; asked earlier, they may answer empty.
    Future<void> initialize() override { return service(m_collections).initialize(); }

    std::vector<extraction::ExtractionRunPtr> runs() override
    {
        std::vector<extraction::ExtractionRunPtr> out;
        // The local name hides the service() function above, so nothing in this method can build
        // the service by accident. The same holds in savedAgent().
        const ExtractionService* service = m_collections.extraction().builtService();
        if (!service)
            return out;
        for (const extraction::ExtractionRunPtr& run : service->runs())
            out.push_back(run);
        return out;
    }

    // Boils a run's output down to three numbers: 5 records, 2 of them reviewed, and 1 change give
    // records 5, unreviewedRecords 3 and changes 1.
    Future<VarnelRunOutput> runOutput(const extraction::ExtractionRun& run) override
    {
        Future<ExtractionService::RunOutput> reading = service(m_collections).runOutput(run.uid());
        const ExtractionService::RunOutput output = co_await reading;
        VarnelRunOutput out;
        out.records = int(output.records.size());
        for (const collection::Record& record : output.records)
            out.unreviewedRecords += record.data().reviewed ? 0 : 1;
        out.changes = int(output.changes.size());
        co_return out;
    }

    Future<std::vector<ExtractionCoverage>> coverageForRun(const QString& runUid) override
    {
        return coverage(m_collections).forRun(runUid);
    }

    Future<std::vector<ExtractionCoverage>> coverageForReport(const std::vector<QString>& collectionUids,
                                                              const std::vector<QString>& roomIds) override
    {
        // An empty room list is handed on as an absent optional, which keeps "no rooms given"
        // apart from a list of particular rooms.
        std::optional<std::vector<QString>> rooms;
        if (!roomIds.empty())
            rooms = roomIds;
        return coverage(m_collections).forReport(collectionUids, m_collections.accounts().currentWorkspaceUid().value_or(QString()), std::move(rooms));
    }

    Future<bool> hasMessagesIn(const QString& roomId, utils::Instant from, utils::Instant to) override
    {
        // Only existence matters, so the read asks for a single event, however many the range
        // holds.
        Future<std::vector<chat::ChatEvent>> reading =
            chatEvents().getRange(roomId, firstMillisFrom(from), lastMillisUntil(to), 1);
        const std::vector<chat::ChatEvent> found = co_await reading;
        co_return !found.empty();
    }

    Future<bool> hasLateArrivals(const QString& roomId, const extraction::ExtractionCoverage& read) override
    {
        // The time of processing goes along with the bounds, because lateness is measured against
        // when the stretch was read and not against its end. Only one stretch is passed, so a list
        // with anything in it means yes.
        Future<std::vector<std::size_t>> late = chatEvents().stretchesWithLateArrivals(
            roomId, {{firstMillisFrom(read.fromTs()), lastMillisUntil(read.processedAt()), lastMillisUntil(read.toTs()),
                      read.fromEventId(), read.toEventId()}});
        co_return !(co_await late).empty();
    }

    Future<std::optional<QString>> roomName(const QString& roomId) override
    {
        Future<std::optional<chat::ChatRoom>> fetching = m_chats.service().queries().fetchRoom(roomId);
        const std::optional<chat::ChatRoom> room = co_await fetching;
        // A name made only of blanks counts as none, like an unknown room. The trimming serves the
        // test alone; the name is returned as it is.
        if (!room || room->displayName().trimmed().isEmpty())
            co_return std::nullopt;
        co_return room->displayName();
    }

    Future<std::set<QString>> visibleRoomIds() override
    {
        Future<std::vector<QString>> fetching = m_chats.service().queries().fetchVisibleRoomIds();
        const std::vector<QString> ids = co_await fetching;
        // The set sorts the ids and keeps a repeated one once.
        co_return std::set<QString>(ids.begin(), ids.end());
    }

    Future<std::map<QString, int>> unreviewedCounts() override
    {
        // The refresh is awaited before the counts are read, so they reflect its outcome; read
        // earlier, they could be out of date. Without a review the refresh is skipped and the
        // counts are those held now. The members are used after the await, so the source has to
        // stay alive until the Future finishes.
        if (m_collections.hasReview()) {
            Future<void> refreshing = m_collections.review().refresh();
            co_await refreshing;
        }
        std::map<QString, int> out;
        const QHash<QString, int>& counts = m_collections.reviewWaiting().unreviewedCounts.value();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            out[it.key()] = it.value();
        co_return out;
    }

    std::vector<VarnelPendingChange> pendingChanges() override
    {
        std::vector<VarnelPendingChange> out;
        // Iterating the hash gives its values, the changes, in no fixed order. Two changes in one
        // collection give two entries, so the caller can count them.
        for (const extraction::AiRecordChange& change : m_collections.reviewWaiting().pendingChanges.value())
            out.push_back(VarnelPendingChange{change.collection()});
        return out;
    }

    std::optional<extraction::ExtractionAgent> savedAgent() override
    {
        const ExtractionService* service = m_collections.extraction().builtService();
        // No service built and no agent saved look the same to the caller.
        return service ? service->agent() : std::nullopt;
    }

    VarnelSchedulerState schedulerState() override
    {
        const extraction::ExtractionScheduler* scheduler = m_collections.extraction().builtScheduler();
        if (!scheduler)
            return VarnelSchedulerState::idle;
        // The switch has no default, so a compiler that warns about unhandled enum values points
        // here when a state is added. Until it gets a case, such a state is reported as idle by
        // the return below.
        switch (scheduler->status().state) {
        case extraction::ExtractionSchedulerState::idle: return VarnelSchedulerState::idle;
        case extraction::ExtractionSchedulerState::offline: return VarnelSchedulerState::offline;
        case extraction::ExtractionSchedulerState::waitingForChats: return VarnelSchedulerState::waitingForChats;
        case extraction::ExtractionSchedulerState::starting: return VarnelSchedulerState::starting;
        case extraction::ExtractionSchedulerState::running: return VarnelSchedulerState::running;
        }
        return VarnelSchedulerState::idle;
    }

    std::optional<QString> currentUserUid() override { return m_collections.accounts().signedInUserId(); }

    // Local time of the device, not UTC.
    QDateTime now() override { return QDateTime::currentDateTime(); }

private:
    // Looked up on each use and not kept, so constructing the source touches neither the
    // repository nor its tables.
    chat::ChatEventDataAccess& chatEvents() { return m_chats.repository().local().events(); }

    ChatWiring& m_chats;
    CollectionWiring& m_collections;
};

} // namespace

std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource> programExtractionStatus(ChatWiring& chats,
                                                                                      CollectionWiring& collections)
{
    return std::make_shared<ProgramExtractionStatus>(chats, collections);
}

} // namespace pellum::app
