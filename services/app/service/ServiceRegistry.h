#pragma once

#include "core/lifecycle/Initializer.h"

#include <functional>
#include <string>
#include <vector>

namespace pellum::app {

//! Start priorities of the long-lived services.
enum class ServicePriority { essential = 0, core = 1, userRelated = 2, data = 3, optional = 4 };

//! \brief The fixed, ordered list of long-lived services and their start priorities.
//!
//! Each entry pairs a priority with a factory that returns the service's process-wide
//! instance, creating it when needed. Adding a service is one `add` line in the program's
//! composition root, in registry order. Asking for a priority's list creates the services
//! but does not start them.
class ServiceRegistry
{
public:
    using Factory = std::function<lifecycle::Initializer*()>;

    struct Entry
    {
        ServicePriority priority;
        std::string className;
        Factory factory;
    };

    ServiceRegistry& add(ServicePriority priority, std::string className, Factory factory);

    const std::vector<Entry>& entries() const { return m_entries; }

    //! Every service of \a priority, in registry order (created, not started).
    std::vector<lifecycle::Initializer*> servicesByPriority(ServicePriority priority) const;

    //! True when every service of \a priority is initialised.
    bool allInitialized(ServicePriority priority) const;

private:
    std::vector<Entry> m_entries;
};

} // namespace pellum::app
