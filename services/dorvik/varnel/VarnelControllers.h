#pragma once

#include "services/dorvik/varnel/VarnelController.h"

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
    ~VarnelControllers();
    VarnelControllers(const VarnelControllers&) = delete;
    VarnelControllers& operator=(const VarnelControllers&) = delete;

    VarnelController& current();
    //! The current controller when one was made, else null.
    VarnelController* existing() const { return m_current.get(); }
    //! Resets the current controller (at logout and before a workspace switch) and retires
    //! it; nothing when none was made.
    void reset();

private:
    std::function<VarnelControllerPorts()> m_ports;
    std::unique_ptr<VarnelController> m_current;
    std::vector<std::unique_ptr<VarnelController>> m_retired;
};

} // namespace pellum::dorvik::varnel
