#include "services/review/ReviewSources.h"

#include "core/errors/Errors.h"
#include "core/logging/LogText.h"
#include "core/logging/ReviewLogCategories.h"
#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/service/CollectionObjects.h"
#include "services/collection/service/CollectionService.h"

#include <QtCore/QSet>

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
    // From the end, so the first met of each uid is its last given; then back in order. One
    // pass, where removing earlier copies on each reference took a pass per reference.
    std::vector<ReviewRef> out;
    QSet<QString> seen;
    seen.reserve(qsizetype(refs.size()));
    for (auto it = refs.rbegin(); it != refs.rend(); ++it)
        if (!seen.contains(it->record)) {
            seen.insert(it->record);
            out.push_back(*it);
        }
    std::reverse(out.begin(), out.end());
    return out;
}

ServiceReviewSources::ServiceReviewSources(std::shared_ptr<ReviewExtraction> extraction,
                                           collection::CollectionObjects* collections)
    : m_extraction(std::move(extraction)), m_collections(collections)
{
}

Future<void> ServiceReviewSources::start(std::function<void()> onChange)
{
    Future<void> collections = m_collections->service().initialize();
    co_await collections;
    try {
        Future<void> extraction = m_extraction->initialize();
        co_await extraction;
    } catch (...) {
        qCWarning(lcReview).noquote() << logging::text("change rows are unavailable");
    }
    stop();
    m_collections->service().setListener("review_service", onChange);
    m_changeRowsListener = m_extraction->listenChangeRows(onChange);
    m_decliningListener =
        m_collections->repository().declining().listen([onChange](const QSet<QString>&) { onChange(); });
}

void ServiceReviewSources::stop()
{
    if (m_changeRowsListener)
        m_extraction->unlistenChangeRows(*m_changeRowsListener);
    if (m_decliningListener && m_collections->hasRepository())
        m_collections->repository().declining().unlisten(*m_decliningListener);
    if (m_collections->hasService())
        m_collections->service().removeListener("review_service");
    m_changeRowsListener.reset();
    m_decliningListener.reset();
}

std::optional<QString> ServiceReviewSources::me() const
{
    return m_collections->repository().actor();
}

std::optional<QString> ServiceReviewSources::orgUid() const
{
    try {
        return m_collections->repository().currentOrganisation();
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
    return m_collections->service().declining();
}

Future<QHash<QString, RecordReviewState>> ServiceReviewSources::statesOf(QStringList uids)
{
    return m_collections->service().reviewStatesOf(std::move(uids));
}

Future<QHash<QString, int>> ServiceReviewSources::ownDraftCounts()
{
    return m_collections->service().unreviewedCountsByCollection();
}

Future<std::optional<utils::Instant>> ServiceReviewSources::oldestOwnDraftAt()
{
    return m_collections->service().oldestUnreviewedCreatedAt();
}

Future<std::vector<Record>> ServiceReviewSources::records(QStringList uids)
{
    const QStringList all = review_sources::distinct(uids);
    std::vector<Record> out;
    for (qsizetype at = 0; at < all.size(); at += review_sources::kSlice) {
        collection::EntityQuery query;
        query.scope = m_collections->service().mine();
        query.entityUids = all.mid(at, review_sources::kSlice);
        query.limit = int(query.entityUids.size());
        Future<std::vector<Record>> read = m_collections->service().getEntities(std::move(query));
        std::vector<Record> slice = co_await read;
        out.insert(out.end(), slice.begin(), slice.end());
    }
    co_return out;
}

Future<std::vector<Record>> ServiceReviewSources::recordsByRun(QString run, collection::ReviewScope scope)
{
    return m_collections->service().recordsByRun(std::move(run), std::move(scope));
}

Future<std::vector<Record>> ServiceReviewSources::recordsByConversation(QString conversation, collection::ReviewScope scope)
{
    return m_collections->service().recordsByConversation(std::move(conversation), std::move(scope));
}

Future<QSet<QString>> ServiceReviewSources::ownDraftRuns()
{
    if (!me() || !orgUid())
        return Future<QSet<QString>>::ready({});
    return m_collections->service().ownDraftRuns();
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
    return m_collections->service().ownUnreviewedUids(std::move(collection));
}

collection::CollectionService& ServiceReviewSources::collections()
{
    return m_collections->service();
}

// --- outbox ---

Future<QSet<QString>> ServiceReviewOutbox::acceptRecords(QStringList uids)
{
    return m_sources.collections().acceptRecords(std::move(uids));
}

Future<QHash<QString, collection::RecordReviewOutcome>> ServiceReviewOutbox::sendAccepts(QStringList uids)
{
    return m_sources.collections().flushReviewDecisions(std::move(uids));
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
    return m_sources.collections().declineRecords(std::move(uids));
}

Future<QSet<QString>> ServiceReviewOutbox::declineChanges(QStringList uids)
{
    return m_sources.extraction().declineChanges(std::move(uids));
}

Future<QSet<QString>> ServiceReviewOutbox::undoDecline(QStringList uids)
{
    return m_sources.collections().undoDecline(std::move(uids));
}

Future<QSet<QString>> ServiceReviewOutbox::undoDeclineChanges(QStringList uids)
{
    return m_sources.extraction().undoDeclineChanges(std::move(uids));
}

} // namespace pellum::review
