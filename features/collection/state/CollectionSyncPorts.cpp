/*
 * Runs the syncs behind the collection screens through function objects: a refresh awaits them in
 * two stages, a retry starts them and returns.
 */
#include "features/collection/state/CollectionSyncPorts.h"

#include "core/async/Async.h"

#include <vector>

namespace pellum::collection {

Future<void> CollectionSyncPorts::refresh() const
{
    // Copies: the ports outlive the refresh even when their holder goes meanwhile.
    const CollectionSyncPorts ports = *this;
    std::vector<Future<bool>> together;
    together.push_back(ports.collections());
    if (ports.contacts)
        together.push_back(ports.contacts());
    Future<std::vector<bool>> synced = async::whenAll(std::move(together));
    co_await synced;
    // Asked only once the first stage has ended, so a service initialised during it still gets its
    // sync.
    if (ports.runsExtraction()) {
        Future<bool> extracted = ports.extraction();
        co_await extracted;
    }
}

bool CollectionSyncPorts::runsExtraction() const
{
    // Calling an empty std::function throws, so both are tested before the question is asked.
    return extraction && extractionInitialized && extractionInitialized();
}

void CollectionSyncPorts::retry() const
{
    async::detach(collections(), "collection screens: sync retry");
    if (runsExtraction())
        async::detach(extraction(), "collection screens: extraction sync retry");
}

} // namespace pellum::collection
