#pragma once

#include "core/async/Future.h"

#include <functional>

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

    //! Whether a refresh or a retry runs the extraction sync: it is set and the service
    //! has been initialised.
    bool runsExtraction() const;

    //! The pull to refresh: the collection and contact syncs together, then, when the
    //! extraction service is initialised, its sync. A failed sync fails the refresh.
    Future<void> refresh() const;
    //! The sync retry: starts the collection sync and (when initialised) the extraction
    //! sync, waiting for neither; their failures are logged.
    void retry() const;
};

} // namespace pellum::collection
