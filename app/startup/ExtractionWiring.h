#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/analytics/models/AnalyticsTrack.h"
#include "services/extraction/scheduler/ExtractionScheduler.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/review/ReviewSources.h"

#include <QtCore/QHash>
#include <QtCore/QMetaObject>

namespace pellum::extraction {
class CommittedContactsTarget;
class ExtractionRepository;
class LocalExtractionRepository;
} // namespace pellum::extraction
namespace pellum::settings {
class LocalAppRepository;
} // namespace pellum::settings

namespace pellum::app {

class CollectionWiring;

//! \brief The program's extraction objects that a sign-out replaces: the extraction
//! repository and its local store, the extraction service over them and the background
//! scheduler, filled from the real neighbours. A wipe or a reset retires the current one and
//! the next use builds a fresh one; the retired ones stay alive until the process ends. Held
//! by the collection wiring, the holder of the collection, review and extraction area.
class ExtractionWiring
{
public:
    //! \a collections holds the review whose runs the extraction service keeps loaded;
    //! the repository keeps its saved agent lease in the settings \a settings reaches.
    ExtractionWiring(CollectionWiring& collections, std::function<settings::LocalAppRepository&()> settings);
    ~ExtractionWiring();
    ExtractionWiring(const ExtractionWiring&) = delete;
    ExtractionWiring& operator=(const ExtractionWiring&) = delete;

    //! The current extraction repository, built on first use.
    extraction::ExtractionRepository& repository();
    //! Whether a repository is built and not retired.
    bool hasRepository() const;
    //! Reaches the current repository, building it when needed.
    std::function<extraction::ExtractionRepository&()> repositoryAccess();
    //! The current local extraction store, built on first use.
    extraction::LocalExtractionRepository& local();
    //! The current extraction service, built on first use.
    extraction::ExtractionService& service();
    //! Whether a service is built and not retired.
    bool hasService() const;
    //! The current service when one is built, else null.
    extraction::ExtractionService* builtService();
    //! Where a commit's contacts go (the contact book); repositories built before it is given
    //! send them where a program without a contact service does.
    void setCommittedContacts(std::shared_ptr<extraction::CommittedContactsTarget> contacts)
    {
        m_committedContacts = std::move(contacts);
    }
    //! Tells the contact book that records naming staged contacts were stored (it reloads
    //! when it wrote any); until given, there is nobody to tell.
    void setContactsWritten(std::function<Future<void>()> told) { m_contactsWritten = std::move(told); }
    //! Tells the contact book, when one was given, that records were stored.
    Future<void> contactsWritten() const { return m_contactsWritten ? m_contactsWritten() : Future<void>::ready(); }
    //! Where the background scheduler's ports come from; the program gives them once the
    //! notices and the session launcher they use exist.
    void setSchedulerPorts(std::function<extraction::ExtractionScheduler::Ports()> ports);
    //! The current background scheduler, built on first use; StateError before its ports
    //! are given.
    extraction::ExtractionScheduler& scheduler();
    //! The current scheduler when one is built, else null.
    extraction::ExtractionScheduler* builtScheduler();
    //! What analytics learns of a run by its id, from the extraction service current at
    //! each call.
    collection::AnalyticsRunLookup analyticsRuns();
    //! The autopilot's one analytics sink, for the process: the background scheduler and the
    //! automatic acceptance report to it.
    const std::shared_ptr<extraction::AutopilotAnalytics>& autopilotAnalytics() const { return m_autopilotAnalytics; }
    //! Where the autopilot's events go; until set they are only recorded.
    void setAutopilotEvents(analytics::AnalyticsTrack send) { m_sendAutopilotEvent = std::move(send); }

private:
    //! The record the walkthroughs read and the events for the analytics service.
    std::shared_ptr<extraction::AutopilotAnalytics> autopilotSinks();

    CollectionWiring& m_collections;
    std::function<settings::LocalAppRepository&()> m_settings;
    analytics::AnalyticsTrack m_sendAutopilotEvent;
    std::shared_ptr<extraction::AutopilotAnalytics> m_autopilotAnalytics;
    // In the order they are built over each other.
    lifecycle::RetiringSlot<extraction::LocalExtractionRepository> m_local;
    lifecycle::RetiringSlot<extraction::ExtractionRepository> m_repository;
    lifecycle::RetiringSlot<extraction::ExtractionService> m_service;
    std::function<extraction::ExtractionScheduler::Ports()> m_schedulerPorts;
    std::shared_ptr<extraction::CommittedContactsTarget> m_committedContacts;
    std::function<Future<void>()> m_contactsWritten;
    lifecycle::RetiringSlot<extraction::ExtractionScheduler> m_scheduler;
};

//! The extraction service's ports over the repository of \a extractions, the program's
//! collection service and workspace service, and the review of \a wiring (both outlive the
//! ports).
extraction::ExtractionService::Ports programExtractionPorts(ExtractionWiring& extractions, CollectionWiring& wiring);

//! \brief The review's view of the extraction service: its change rows and runs, the
//! bulk accept, and the declines through the extraction repository's hold.
//!
//! Reaches the current service of \a extractions (which outlives this) at each call, so one
//! rebuilt after a wipe is picked up; a listener stays with the service it was registered on.
class ServiceReviewExtraction : public review::ReviewExtraction
{
public:
    explicit ServiceReviewExtraction(ExtractionWiring& extractions) : m_extractions(extractions) {}

    Future<void> initialize() override;
    std::vector<extraction::AiRecordChange> changeRows() const override;
    int listenChangeRows(std::function<void()> callback) override;
    void unlistenChangeRows(int id) override;
    Future<void> acceptAll(QStringList uids, bool skipStale) override;
    Future<QSet<QString>> declineChanges(QStringList uids) override;
    Future<QSet<QString>> undoDeclineChanges(QStringList uids) override;
    //! The known runs the assistant started in \a conversation, oldest first.
    QStringList runsOfRoom(const QString& conversation) const override;
    extraction::ExtractionRunPtr run(const QString& id) const override;
    void reloadIfRunning() override;

private:
    ExtractionWiring& m_extractions;
    QHash<int, QMetaObject::Connection> m_listeners;
    int m_lastListener = 0;
};

} // namespace pellum::app
