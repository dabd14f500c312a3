#pragma once

#include "core/async/Future.h"
#include "features/collection/state/CollectionScopePorts.h"

#include <functional>

class QObject;

namespace pellum::collection {

//! \brief The syncs a refresh of the collection screens runs; an unset optional port is
//! skipped.
struct CollectionSyncPorts
{
    //! Required: the collection sync.
    std::function<Future<bool>()> collections;
    //! The contact sync, run beside the collection sync by a refresh (not by a retry).
    std::function<Future<bool>()> contacts;
    //! Whether the extraction service has been initialised; the extraction sync runs only then.
    std::function<bool()> extractionInitialized;
    std::function<Future<bool>()> extraction;

    //! The pull to refresh: the collection and contact syncs together, then, when the
    //! extraction service is initialised, its sync. A failed sync fails the refresh.
    Future<void> refresh() const;
    //! The sync retry: starts the collection sync and (when initialised) the extraction
    //! sync, waiting for neither; their failures are logged.
    void retry() const;
};

//! \brief What the collection screens are given by the program; tests install fakes.
//! Unset hooks leave the screens empty and their actions doing nothing.
struct CollectionFeatureEnvironment
{
    //! The ports of each scope the screens open.
    CollectionScopePorts scope;
    //! Whether the device is connected now (unknown counts as connected).
    std::function<bool()> isConnected;
    //! Calls \a changed on every change of connectivity while \a context lives.
    std::function<void(QObject* context, std::function<void()> changed)> watchConnectivity;
    //! The pull to refresh: the collection and contact syncs together, then the
    //! extraction sync when the extraction service is initialised.
    std::function<Future<void>()> refresh;
    //! The sync retry of a record not yet synced: starts the collection sync (and the
    //! extraction sync when initialised) without waiting.
    std::function<void()> retrySync;

    static CollectionFeatureEnvironment& current();
    static void install(CollectionFeatureEnvironment environment);
};

} // namespace pellum::collection
