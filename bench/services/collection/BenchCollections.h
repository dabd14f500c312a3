#pragma once

#include "services/collection/service/CollectionObjects.h"

namespace pellum::bench {

//! \brief The benchmarks' collection store, repository and service, held as the program
//! holds them: each built on first use from what is set here at that time.
struct BenchCollections
{
    collection::LocalCollectionRepository::Dependencies local;
    collection::CollectionRepository::Dependencies repository;
    collection::CollectionService::Ports service;
    collection::CollectionObjects objects{{.local = [this] { return local; },
                                           .repository = [this] { return repository; },
                                           .service = [this] { return service; }}};
};

//! The process's one set; never destroyed, since work queued on its objects may still run
//! at exit.
inline BenchCollections& benchCollections()
{
    static BenchCollections* const collections = new BenchCollections;
    return *collections;
}

} // namespace pellum::bench
