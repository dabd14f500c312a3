/*
 * Makes the service and the repository lazily and swaps them out when they retire. Each gets a
 * callback that moves its own pointer into a retired list, so the next service() or repository()
 * call builds a new one while references to the old stay valid.
 */
#include "services/dorvik/services/DorvikServices.h"

namespace pellum::dorvik {

namespace dorvik_services {

template<typename T>
void retire(std::unique_ptr<T>& current, std::vector<std::unique_ptr<T>>& retired, const T* self)
{
    // The comparison ignores a second retirement by an instance that was already replaced, which
    // would otherwise push out its successor.
    if (current && current.get() == self)
        retired.push_back(std::move(current));
}

} // namespace dorvik_services

DorvikServices::DorvikServices(DorvikServicePorts servicePorts, DorvikRepositoryPorts repositoryPorts)
    : m_servicePorts(std::move(servicePorts)), m_repositoryPorts(std::move(repositoryPorts))
{
}

DorvikServices::~DorvikServices() = default;

DorvikService& DorvikServices::service()
{
    if (!m_service) {
        m_service = std::make_unique<DorvikService>(
            m_servicePorts, [this]() -> DorvikRepository& { return repository(); },
            [this](const DorvikService* self) { dorvik_services::retire(m_service, m_retiredServices, self); });
    }
    return *m_service;
}

DorvikRepository& DorvikServices::repository()
{
    if (!m_repository) {
        m_repository = std::make_unique<DorvikRepository>(m_repositoryPorts, [this](const DorvikRepository* self) {
            dorvik_services::retire(m_repository, m_retiredRepositories, self);
        });
    }
    return *m_repository;
}

DorvikService* DorvikServices::initialisedService()
{
    return m_service && m_service->isInitialized() ? m_service.get() : nullptr;
}

} // namespace pellum::dorvik
