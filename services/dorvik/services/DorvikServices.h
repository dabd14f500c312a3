#pragma once

#include "services/dorvik/repository/DorvikRepository.h"
#include "services/dorvik/services/DorvikService.h"

#include <memory>
#include <vector>

namespace pellum::dorvik {

//! \brief Holds the process's one DorvikService and one DorvikRepository: each made on
//! first use and replaced by a fresh one after its reset (a wipe ends in a reset). A
//! retired instance stays alive as long as the holder, since operations queued on its lock
//! may still be running.
class DorvikServices
{
public:
    DorvikServices(DorvikServicePorts servicePorts, DorvikRepositoryPorts repositoryPorts);
    ~DorvikServices();
    DorvikServices(const DorvikServices&) = delete;
    DorvikServices& operator=(const DorvikServices&) = delete;

    DorvikService& service();
    DorvikRepository& repository();
    //! The service when it has been initialised, else null: what sign-out wipes.
    DorvikService* initialisedService();

private:
    DorvikServicePorts m_servicePorts;
    DorvikRepositoryPorts m_repositoryPorts;
    std::unique_ptr<DorvikService> m_service;
    std::unique_ptr<DorvikRepository> m_repository;
    std::vector<std::unique_ptr<DorvikService>> m_retiredServices;
    std::vector<std::unique_ptr<DorvikRepository>> m_retiredRepositories;
};

} // namespace pellum::dorvik
