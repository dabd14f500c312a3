#include "services/dorvik/varnel/VarnelControllers.h"

namespace pellum::dorvik::varnel {

VarnelControllers::VarnelControllers(std::function<VarnelControllerPorts()> ports) : m_ports(std::move(ports)) {}

VarnelControllers::~VarnelControllers() = default;

VarnelController& VarnelControllers::current()
{
    if (!m_current)
        m_current = std::make_unique<VarnelController>(m_ports());
    return *m_current;
}

void VarnelControllers::reset()
{
    if (!m_current)
        return;
    m_current->reset();
    m_retired.push_back(std::move(m_current));
}

} // namespace pellum::dorvik::varnel
