/*
 * Keeps the one environment the collection screens share in a function-local static, made on first
 * use: `current()` hands out a reference to it, and `install()` replaces its contents in place.
 */
#include "features/collection/state/CollectionFeatureEnvironment.h"

namespace pellum::collection {

namespace collection_environment_local {
CollectionFeatureEnvironment& slot()
{
    static CollectionFeatureEnvironment environment;
    return environment;
}
} // namespace collection_environment_local

CollectionFeatureEnvironment& CollectionFeatureEnvironment::current()
{
    return collection_environment_local::slot();
}

void CollectionFeatureEnvironment::install(CollectionFeatureEnvironment environment)
{
    collection_environment_local::slot() = std::move(environment);
}

} // namespace pellum::collection
