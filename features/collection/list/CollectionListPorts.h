#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"
#include "features/collection/state/CollectionSyncPorts.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pellum::collection {

//! \brief What the collection list needs of the collection, review, extraction and
//! contact services, the connectivity watcher, the analytics and the router. The program
//! fills it from the real services (app/bindings); tests give fakes.
//!
//! Required: collections, isInitialized, initialize, setListener, removeListener,
//! countRecords, syncs.collections, deleteCollection, isConnected and open. Every other
//! unset port does nothing (a read answers empty or false).
struct CollectionListPorts
{
    using Properties = analytics::AnalyticsProperties;

    //! The current workspace's collections in the service's order.
    std::function<std::vector<collection::Collection>()> collections;
    std::function<bool()> isInitialized;
    std::function<Future<void>()> initialize;
    //! Registers (or replaces) the change callback under \a name; removes it.
    std::function<void(const std::string& name, std::function<void()> callback)> setListener;
    std::function<void(const std::string& name)> removeListener;
    //! The number of reviewed records of one collection.
    std::function<Future<int>(QString collectionUid)> countRecords;
    //! The syncs of the start and the pull to refresh, the same the open collection's
    //! table and gallery run. A list made by QML takes its host's.
    CollectionSyncPorts syncs;
    //! Deletes on the backend first and then here; a failure leaves both.
    std::function<Future<void>(QString collectionUid)> deleteCollection;
    std::function<bool()> isConnected;
    //! Replaces the location (the router's go).
    std::function<void(QString location)> open;

    //! The review service's unreviewed counts per collection uid, and a watch on them
    //! that answers the function that ends it.
    std::function<QHash<QString, int>()> unreviewedCounts;
    std::function<std::function<void()>(std::function<void()> changed)> watchUnreviewedCounts;

    //! Whether the autopilot settings watch \a collectionUid, and the save of those
    //! settings without that watch (\a existing: the uids of every current collection).
    std::function<bool(QString collectionUid)> autopilotWatches;
    std::function<Future<void>(QString collectionUid, QSet<QString> existing)> forgetAutopilotWatch;
    //! Whether the autopilot is on for the collection, for the card's icon, and a watch on
    //! the autopilot settings that answers the function that ends it.
    std::function<bool(QString collectionUid)> autopilotOn;
    std::function<std::function<void()>(std::function<void()> changed)> watchAutopilot;

    //! Product analytics (unset: nothing is tracked); the usage count of an opened collection
    //! by its source.
    analytics::AnalyticsTrack track;
    std::function<void(QString source)> openingCollection;
    //! The warning and error message bars.
    std::function<void(QString text)> showWarning;
    std::function<void(QString text)> showError;
    //! A text of the text table.
    std::function<QString(QString key)> text;
};

} // namespace pellum::collection
