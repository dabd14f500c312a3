#pragma once

#include "core/async/Future.h"
#include "services/analytics/models/AnalyticsValue.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::analytics {

//! One collection as the daily snapshot describes it.
struct SnapshotCollection
{
    QString uid;
    //! The collection's event properties (its id, sizes and field types, never its words).
    AnalyticsProperties description;
    //! ISO 8601 UTC.
    QString createdAt;
};

//! The autopilot agent as the snapshot reads it.
struct SnapshotAgent
{
    bool enabled = false;
    //! The chat rule of each active watch, by collection uid (the first watch of each).
    std::vector<std::pair<QString, QString>> activeWatches;
    //! How many collections it accepts drafts of on its own.
    int autoAcceptingCollections = 0;
    int cadenceMinutes = 0;
};

struct CollectionsSnapshotPorts
{
    //! Whether the collections are loaded.
    std::function<bool()> collectionsReady;
    //! The workspace's collections in their list order.
    std::function<std::vector<SnapshotCollection>()> collections;
    //! How many accepted records \a uid holds.
    std::function<Future<int>(QString uid)> countRecords;
    //! What waits on review, by collection uid.
    std::function<QHash<QString, int>()> unreviewed;
    //! The autopilot agent; none without one.
    std::function<std::optional<SnapshotAgent>()> agent;
};

//! Most collections a snapshot describes and counts.
inline constexpr std::size_t kSnapshotCollections = 30;

//! \brief Today's snapshot of the user's collections: their number, the first 30 described
//! with their accepted records, what waits on review, and the autopilot's watches, approvals
//! and cadence. None before the collections are loaded, without collections, or when
//! \a wiped turns true while the records are counted.
Future<std::optional<AnalyticsProperties>> collectionsSnapshot(CollectionsSnapshotPorts ports,
                                                               std::function<bool()> wiped);

} // namespace pellum::analytics
