#pragma once

#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelDesign.h"

#include <functional>
#include <memory>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief Holds the program's one assistant controller: made on first use, and replaced by
//! a fresh one (status `initial`) on the next use after a reset. A reset controller stays
//! alive with the holder, so that a run that outlives the reset ends on it and touches
//! nothing of its successor.
class VarnelControllers
{
public:
    //! \a ports makes the dependencies of each new controller.
    explicit VarnelControllers(std::function<VarnelControllerPorts()> ports);
    //! As above, and each controller gets a design helper over \a design's ports, whose
    //! organise tool joins the controller's tools.
    VarnelControllers(std::function<VarnelControllerPorts()> ports, std::function<VarnelDesignPorts()> design);
    ~VarnelControllers();
    VarnelControllers(const VarnelControllers&) = delete;
    VarnelControllers& operator=(const VarnelControllers&) = delete;

    VarnelController& current();
    //! The current controller when one was made, else null.
    VarnelController* existing() const { return m_current.get(); }
    //! The current controller's design helper; null without design ports or controller.
    VarnelDesigner* designer() const;
    //! Resets the current controller (at logout and before a workspace switch) and retires
    //! it; nothing when none was made.
    void reset();

private:
    std::function<VarnelControllerPorts()> m_ports;
    std::function<VarnelDesignPorts()> m_designPorts;
    std::unique_ptr<VarnelController> m_current;
    std::vector<std::unique_ptr<VarnelController>> m_retired;
};

} // namespace pellum::dorvik::varnel
