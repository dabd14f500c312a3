#include "services/review/ReviewSources.h"

#include "core/errors/Errors.h"
#include "core/logging/LogText.h"
#include "core/logging/ReviewLogCategories.h"
#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/service/CollectionService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace pellum::review {

using collection::CollectionService;

namespace review_sources {

constexpr int kSlice = 200;

QStringList distinct(const QStringList& uids)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& uid : uids)
        if (!seen.contains(uid)) {
            seen.insert(uid);
            out << uid;
        }
    return out;
}

} // namespace review_sources

QString ReviewRef::toString() const
{
    return QStringLiteral("ReviewRef(") + record + QStringLiteral(" in ") + collection
           + (change ? QStringLiteral(", change ") + *change : QString()) + QLatin1Char(')');
}

std::vector<ReviewRef> ReviewRef::dedupe(const std::vector<ReviewRef>& refs)
{
    std::vector<ReviewRef> out;
    for (const ReviewRef& ref : refs) {
        std::erase_if(out, [&ref](const ReviewRef& kept) { return kept.record == ref.record; });
        out.push_back(ref);
    }
    return out;
}

ServiceReviewSources::ServiceReviewSources(std::shared_ptr<ReviewExtraction> extraction)
    : m_extraction(std::move(extraction))
{
}

Future<void> ServiceReviewSources::start(std::function<void()> onChange)
{
    Future<void> collections = CollectionService::instance().initialize();
    co_await collections;
    try {
        Future<void> extraction = m_extraction->initialize();
        co_await extraction;
    } catch (...) {
        qCWarning(lcReview).noquote() << logging::text("change rows are unavailable");
    }
    stop();
    CollectionService::instance().setListener("review_service", onChange);
    m_changeRowsListener = m_extraction->listenChangeRows(onChange);
    m_decliningListener =
        collection::CollectionRepository::instance().declining().listen([onChange](const QSet<QString>&) { onChange(); });
}

void ServiceReviewSources::stop()
{
    if (m_changeRowsListener)
        m_extraction->unlistenChangeRows(*m_changeRowsListener);
    if (m_decliningListener && collection::CollectionRepository::exists())
        collection::CollectionRepository::instance().declining().unlisten(*m_decliningListener);
    if (CollectionService::exists())
        CollectionService::instance().removeListener("review_service");
    m_changeRowsListener.reset();
    m_decliningListener.reset();
}

std::optional<QString> ServiceReviewSources::me() const
{
    return CollectionService::me();
}

std::optional<QString> ServiceReviewSources::orgUid() const
{
    try {
        return collection::CollectionRepository::instance().currentOrganisation();
    } catch (const StateError&) {
        return std::nullopt;
    }
}

std::vector<AiRecordChange> ServiceReviewSources::changeRows() const
{
    return m_extraction->changeRows();
}

QSet<QString> ServiceReviewSources::decliningRecords() const
{
    return CollectionService::instance().declining();
}

Future<QHash<QString, RecordReviewState>> ServiceReviewSources::statesOf(QStringList uids)
{
    return CollectionService::instance().reviewStatesOf(std::move(uids));
}

Future<QHash<QString, int>> ServiceReviewSources::ownDraftCounts()
{
    return CollectionService::instance().unreviewedCountsByCollection();
}

Future<std::optional<utils::Instant>> ServiceReviewSources::oldestOwnDraftAt()
{
    return CollectionService::instance().oldestUnreviewedCreatedAt();
}

Future<std::vector<Record>> ServiceReviewSources::records(QStringList uids)
{
    const QStringList all = review_sources::distinct(uids);
    std::vector<Record> out;
    for (qsizetype at = 0; at < all.size(); at += review_sources::kSlice) {
        collection::EntityQuery query;
        query.scope = CollectionService::instance().mine();
        query.entityUids = all.mid(at, review_sources::kSlice);
        query.limit = int(query.entityUids.size());
        Future<std::vector<Record>> read = CollectionService::instance().getEntities(std::move(query));
        std::vector<Record> slice = co_await read;
        out.insert(out.end(), slice.begin(), slice.end());
    }
    co_return out;
}

Future<std::vector<Record>> ServiceReviewSources::recordsByRun(QString run, collection::ReviewScope scope)
{
    return CollectionService::instance().recordsByRun(std::move(run), std::move(scope));
}

Future<std::vector<Record>> ServiceReviewSources::recordsByConversation(QString conversation, collection::ReviewScope scope)
{
    return CollectionService::instance().recordsByConversation(std::move(conversation), std::move(scope));
}

Future<QSet<QString>> ServiceReviewSources::ownDraftRuns()
{
    if (!me() || !orgUid())
        return Future<QSet<QString>>::ready({});
    return CollectionService::instance().ownDraftRuns();
}

collection::AnalyticsRunLookup ServiceReviewSources::analyticsRuns() const
{
    return [extraction = m_extraction](const QString& id) -> std::optional<collection::AnalyticsRun> {
        const extraction::ExtractionRunPtr found = extraction->run(id);
        if (!found)
            return std::nullopt;
        return collection::AnalyticsRun{found->dorvikRoomId()};
    };
}

Future<QSet<QString>> ServiceReviewSources::ownDraftUids(QString collection)
{
    return CollectionService::instance().ownUnreviewedUids(std::move(collection));
}

// --- outbox ---

Future<QSet<QString>> ServiceReviewOutbox::acceptRecords(QStringList uids)
{
    return CollectionService::instance().acceptRecords(std::move(uids));
}

Future<QHash<QString, collection::RecordReviewOutcome>> ServiceReviewOutbox::sendAccepts(QStringList uids)
{
    return CollectionService::instance().flushReviewDecisions(std::move(uids));
}

Future<ServiceReviewOutbox::ChangeOutcome> ServiceReviewOutbox::acceptChanges(QStringList uids, bool skipStale)
{
    Future<void> applied = m_sources.extraction().acceptAll(uids, skipStale);
    co_await applied;
    QHash<QString, extraction::AiRecordChangeStatus> statuses;
    for (const AiRecordChange& change : m_sources.changeRows())
        statuses.insert(change.uid(), change.status());
    ChangeOutcome outcome;
    for (const QString& uid : uids) {
        const auto it = statuses.constFind(uid);
        if (it != statuses.constEnd() && *it == extraction::AiRecordChangeStatus::saved)
            outcome.saved.insert(uid);
        else if (it != statuses.constEnd() && *it == extraction::AiRecordChangeStatus::pending && skipStale)
            outcome.stale.insert(uid);
        else
            outcome.failed.insert(uid);
    }
    co_return outcome;
}

Future<QSet<QString>> ServiceReviewOutbox::declineRecords(QStringList uids)
{
    return CollectionService::instance().declineRecords(std::move(uids));
}

Future<QSet<QString>> ServiceReviewOutbox::declineChanges(QStringList uids)
{
    return m_sources.extraction().declineChanges(std::move(uids));
}

Future<QSet<QString>> ServiceReviewOutbox::undoDecline(QStringList uids)
{
    return CollectionService::instance().undoDecline(std::move(uids));
}

Future<QSet<QString>> ServiceReviewOutbox::undoDeclineChanges(QStringList uids)
{
    return m_sources.extraction().undoDeclineChanges(std::move(uids));
}

} // namespace pellum::review
