/*
 * Reads the collection list, the agent and the review counts in one go, then awaits one record
 * count per collection, one after another. The first three therefore describe the same moment,
 * while the counts arrive later. Only the agent and unreviewed ports may be left unset.
 */
#include "services/analytics/service/CollectionsSnapshot.h"

#include <algorithm>

namespace pellum::analytics {

Future<std::optional<AnalyticsProperties>> collectionsSnapshot(CollectionsSnapshotPorts ports,
                                                               std::function<bool()> wiped)
{
    if (!ports.collectionsReady())
        co_return std::nullopt;
    const std::vector<SnapshotCollection> all = ports.collections();
    if (all.empty())
        co_return std::nullopt;
    const std::optional<SnapshotAgent> agent = ports.agent ? ports.agent() : std::nullopt;
    const QHash<QString, int> unreviewed = ports.unreviewed ? ports.unreviewed() : QHash<QString, int>{};
    // The first rule listed for a collection wins, so two watches on one uid count once. A
    // disabled agent leaves the map empty and every row reports autopilot off.
    QHash<QString, QString> watches;
    if (agent && agent->enabled)
        for (const auto& [collection, rule] : agent->activeWatches)
            if (!watches.contains(collection))
                watches.insert(collection, rule);
    AnalyticsValue::List rows;
    std::int64_t records = 0;
    for (std::size_t i = 0; i < std::min(all.size(), kSnapshotCollections); ++i) {
        const SnapshotCollection& c = all[i];
        Future<int> counting = ports.countRecords(c.uid);
        const int count = co_await counting;
        // A sign-out can come during the wait, so the check follows each count and the half-built
        // rows are dropped.
        if (wiped())
            co_return std::nullopt;
        records += count;
        AnalyticsProperties row = c.description;
        row.set(QStringLiteral("record_count"), count);
        row.set(QStringLiteral("pending_count"), unreviewed.value(c.uid, 0));
        row.set(QStringLiteral("autopilot_on"), watches.contains(c.uid));
        row.set(QStringLiteral("autopilot_chats"),
                watches.contains(c.uid) ? AnalyticsValue(watches.value(c.uid)) : AnalyticsValue());
        row.set(QStringLiteral("created_at"), c.createdAt);
        rows.emplace_back(std::move(row));
    }
    // Sums the whole map, whereas records covers only the rows above: with 35 collections,
    // collection_count is 35 but record_count adds up the first 30.
    std::int64_t pending = 0;
    for (int n : unreviewed)
        pending += n;
    const int autoAccepting = agent ? agent->autoAcceptingCollections : 0;
    AnalyticsProperties out;
    out.set(QStringLiteral("collection_count"), qint64(all.size()));
    out.set(QStringLiteral("record_count"), qint64(records));
    out.set(QStringLiteral("pending_count"), qint64(pending));
    out.set(QStringLiteral("autopilot_collection_count"), qint64(watches.size()));
    out.set(QStringLiteral("auto_approval"), autoAccepting > 0);
    out.set(QStringLiteral("auto_approval_collection_count"), autoAccepting);
    // Whole hours, rounded down: 90 minutes gives 1. Without an agent the value is empty, not 0.
    out.set(QStringLiteral("autopilot_cadence_hours"),
            agent ? AnalyticsValue(qint64(agent->cadenceMinutes / 60)) : AnalyticsValue());
    out.set(QStringLiteral("collections"), std::move(rows));
    co_return out;
}

} // namespace pellum::analytics
