#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/RetiringSlot.h"
#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/service/CollectionService.h"

#include <QtCore/QString>

#include <functional>

namespace pellum::collection {

//! \brief The current collection service and the two repositories it works on, held for
//! whoever builds them (the program's collection wiring, or a test).
//!
//! Each is built on first use from what its maker gives, over the current one below it: the
//! repository over the current local store, the service over the current repository. A reset
//! lets the object go with what is built below it (a repository with its local store, a
//! service with both repositories); the retired ones stay alive until the process ends, and
//! the next use builds fresh ones.
//!
//! A repository left without `onChanged` awaits the current service's reload, one without
//! `findField` and a local store without `lookup` ask the current service's field index (no
//! field is known while there is no service).
class CollectionObjects
{
public:
    struct Makers
    {
        //! What the local store is built with; its retirement is filled in here. Required.
        std::function<LocalCollectionRepository::Dependencies()> local;
        //! What the repository is built with; its local store and retirement are filled in
        //! here. Required.
        std::function<CollectionRepository::Dependencies()> repository;
        //! What the service is built with; its repository and retirement are filled in here.
        //! Required.
        std::function<CollectionService::Ports()> service;
    };

    //! ArgumentError when a required maker is unset.
    explicit CollectionObjects(Makers makers);
    CollectionObjects(const CollectionObjects&) = delete;
    CollectionObjects& operator=(const CollectionObjects&) = delete;

    //! The current service, built on first use.
    CollectionService& service() { return m_service.get(); }
    //! Whether a service is built and not retired.
    bool hasService() const { return m_service.exists(); }
    //! The current repository, built on first use.
    CollectionRepository& repository() { return m_repository.get(); }
    bool hasRepository() const { return m_repository.exists(); }
    //! The current local store, built on first use.
    LocalCollectionRepository& local() { return m_local.get(); }
    bool hasLocal() const { return m_local.exists(); }

    //! Waits for the repository to send what waits for \a organisation, when a service
    //! exists and has been initialised; otherwise does nothing.
    Future<void> flushBeforeLeaving(QString organisation);
    //! The service's unsentCount of \a organisation when a service exists and has been
    //! initialised; otherwise 0.
    Future<int> unsentBeforeLeaving(QString organisation);
    //! Starts a sync without waiting for it when a service exists and has been initialised;
    //! otherwise does nothing.
    void startWorkspaceSync();

private:
    //! The current service's field with \a uid; StateError "Field not found: <uid>" without
    //! a service.
    SchemaFieldPtr fieldOfService(const QString& uid);

    Makers m_makers;
    // In the order they are built over each other.
    lifecycle::RetiringSlot<LocalCollectionRepository> m_local;
    lifecycle::RetiringSlot<CollectionRepository> m_repository;
    lifecycle::RetiringSlot<CollectionService> m_service;
};

} // namespace pellum::collection
