#include "services/dorvik/varnel/VarnelControllers.h"

#include <QtCore/QPointer>

namespace pellum::dorvik::varnel {

VarnelControllers::VarnelControllers(std::function<VarnelControllerPorts()> ports) : m_ports(std::move(ports)) {}

VarnelControllers::VarnelControllers(std::function<VarnelControllerPorts()> ports,
                                     std::function<VarnelDesignPorts()> design)
    : m_ports(std::move(ports)), m_designPorts(std::move(design))
{
}

VarnelControllers::~VarnelControllers() = default;

VarnelController& VarnelControllers::current()
{
    if (!m_current) {
        VarnelControllerPorts ports = m_ports();
        // The design helper is made after its controller; the organise tool joins the
        // controller's tools through this slot once it exists.
        auto designer = std::make_shared<QPointer<VarnelDesigner>>();
        if (m_designPorts) {
            auto more = std::move(ports.moreTools);
            ports.moreTools = [more, designer](const std::shared_ptr<VarnelRepeatCounts>& counts) {
                std::vector<DorvikLlmTool> tools = more ? more(counts) : std::vector<DorvikLlmTool>{};
                if (*designer)
                    tools.push_back((*designer)->organiseTool());
                return tools;
            };
        }
        m_current = std::make_unique<VarnelController>(std::move(ports));
        if (m_designPorts)
            *designer = new VarnelDesigner(m_current->designLinks(), m_designPorts(), m_current.get());
    }
    return *m_current;
}

VarnelDesigner* VarnelControllers::designer() const
{
    return m_current ? m_current->findChild<VarnelDesigner*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void VarnelControllers::reset()
{
    if (!m_current)
        return;
    m_current->reset();
    m_retired.push_back(std::move(m_current));
}

} // namespace pellum::dorvik::varnel
