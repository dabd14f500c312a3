/*
 * Keeps the services in the order they were added and filters them by priority, running the
 * matching factories on each question. A factory that returns null is left out of the list.
 */
#include "services/app/service/ServiceRegistry.h"

namespace pellum::app {

ServiceRegistry& ServiceRegistry::add(ServicePriority priority, std::string className, Factory factory)
{
    m_entries.push_back(Entry{priority, std::move(className), std::move(factory)});
    return *this;
}

std::vector<lifecycle::Initializer*> ServiceRegistry::servicesByPriority(ServicePriority priority) const
{
    std::vector<lifecycle::Initializer*> out;
    for (const Entry& e : m_entries) {
        if (e.priority != priority)
            continue;
        if (lifecycle::Initializer* service = e.factory())
            out.push_back(service);
    }
    return out;
}

// True as well when no service has this priority.
bool ServiceRegistry::allInitialized(ServicePriority priority) const
{
    for (lifecycle::Initializer* s : servicesByPriority(priority))
        if (!s->isInitialized())
            return false;
    return true;
}

} // namespace pellum::app
