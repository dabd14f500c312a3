#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/collection/data/enums/ReviewScope.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/Record.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ExtractionRun.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {
class CollectionObjects;
class CollectionService;
} // namespace pellum::collection

namespace pellum::review {

using collection::Record;
using collection::RecordReviewState;
using extraction::AiRecordChange;

//! \brief What the review reads of the extraction service and asks of it: its AI change
//! rows (a value that tells when it changes) and the accept and decline of changes.
class ReviewExtraction
{
public:
    virtual ~ReviewExtraction() = default;
    virtual Future<void> initialize() = 0;
    //! Every change row, in the service's order.
    virtual std::vector<AiRecordChange> changeRows() const = 0;
    //! Called after each replacement of the change rows; the id to unlisten with.
    virtual int listenChangeRows(std::function<void()> callback) = 0;
    virtual void unlistenChangeRows(int id) = 0;
    //! Applies the changes; afterwards each row carries its new status.
    virtual Future<void> acceptAll(QStringList uids, bool skipStale) = 0;
    virtual Future<QSet<QString>> declineChanges(QStringList uids) = 0;
    virtual Future<QSet<QString>> undoDeclineChanges(QStringList uids) = 0;
    //! The ids of the runs it knows that read the chat room \a conversation, in run order.
    virtual QStringList runsOfRoom(const QString& conversation) const = 0;
    //! The run with \a id when the service knows it, else null.
    virtual extraction::ExtractionRunPtr run(const QString& id) const = 0;
    //! Reloads the service's state when it has been initialised; nothing otherwise.
    virtual void reloadIfRunning() = 0;
};

//! \brief One reviewable item: a record, or an AI change of it.
struct ReviewRef
{
    QString record;
    QString collection;
    std::optional<QString> change;

    bool operator==(const ReviewRef& other) const = default;
    QString toString() const;
    //! One reference per record uid, the last given, in the order of each uid's last appearance.
    static std::vector<ReviewRef> dedupe(const std::vector<ReviewRef>& refs);
};

//! \brief The review's one gateway to the collection service, the collection repository's
//! declining set and the extraction service.
class ServiceReviewSources
{
public:
    //! \a collections is the holder of the collection service and repository, which
    //! outlives these sources; the sources read nothing of it until `start`.
    ServiceReviewSources(std::shared_ptr<ReviewExtraction> extraction, collection::CollectionObjects* collections);

    //! Starts the collection and extraction services (a failing extraction start is
    //! logged), then registers \a onChange with the collection service as
    //! "review_service", with the change rows and with the repository's declining set.
    Future<void> start(std::function<void()> onChange);
    void stop();

    std::optional<QString> me() const;
    std::optional<QString> orgUid() const;
    std::vector<AiRecordChange> changeRows() const;
    QSet<QString> decliningRecords() const;
    Future<QHash<QString, RecordReviewState>> statesOf(QStringList uids);
    Future<QHash<QString, int>> ownDraftCounts();
    Future<std::optional<utils::Instant>> oldestOwnDraftAt();
    //! The distinct uids read in slices of 200 under what the user sees.
    Future<std::vector<Record>> records(QStringList uids);
    Future<std::vector<Record>> recordsByRun(QString run, collection::ReviewScope scope);
    Future<std::vector<Record>> recordsByConversation(QString conversation, collection::ReviewScope scope);
    Future<QSet<QString>> ownDraftUids(QString collection);
    //! The runs of the user's drafts; empty without a user or a workspace.
    Future<QSet<QString>> ownDraftRuns();
    extraction::ExtractionRunPtr run(const QString& id) const { return m_extraction->run(id); }
    void loadRuns() { m_extraction->reloadIfRunning(); }
    //! The runs as analytics reads them.
    collection::AnalyticsRunLookup analyticsRuns() const;
    ReviewExtraction& extraction() { return *m_extraction; }
    //! The current collection service.
    collection::CollectionService& collections();

private:
    std::shared_ptr<ReviewExtraction> m_extraction;
    collection::CollectionObjects* m_collections;
    std::optional<int> m_changeRowsListener;
    std::optional<int> m_decliningListener;
};

//! \brief Where the review's decisions go: records to the collection service, changes
//! to the extraction service.
class ServiceReviewOutbox
{
public:
    struct ChangeOutcome
    {
        QSet<QString> failed;
        QSet<QString> saved;
        QSet<QString> stale;
    };

    explicit ServiceReviewOutbox(ServiceReviewSources& sources) : m_sources(sources) {}

    Future<QSet<QString>> acceptRecords(QStringList uids);
    Future<QHash<QString, collection::RecordReviewOutcome>> sendAccepts(QStringList uids);
    //! Each uid sorted by its row's status afterwards: "saved"; "pending" while skipping
    //! stale changes; anything else, or no row, failed.
    Future<ChangeOutcome> acceptChanges(QStringList uids, bool skipStale);
    Future<QSet<QString>> declineRecords(QStringList uids);
    Future<QSet<QString>> declineChanges(QStringList uids);
    Future<QSet<QString>> undoDecline(QStringList uids);
    Future<QSet<QString>> undoDeclineChanges(QStringList uids);

private:
    ServiceReviewSources& m_sources;
};

} // namespace pellum::review
