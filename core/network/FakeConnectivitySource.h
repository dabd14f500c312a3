#pragma once

#include "core/network/ConnectivitySource.h"

#include <exception>
#include <optional>

namespace pellum::network {

//! \brief A connectivity source that tests drive: what `checkConnectivity` answers, and
//! change events sent on demand.
class FakeConnectivitySource : public ConnectivitySource
{
public:
    Future<std::vector<ConnectionKind>> checkConnectivity() override
    {
        ++checks;
        if (failure)
            return Future<std::vector<ConnectionKind>>::failed(failure);
        return Future<std::vector<ConnectionKind>>::ready(kinds);
    }
    void setChangeHandler(Handler handler) override { m_handler = std::move(handler); }

    //! Sends a platform change event, as the platform would.
    void emitChange(const std::vector<ConnectionKind>& event)
    {
        if (m_handler)
            m_handler(event);
    }
    bool hasHandler() const { return static_cast<bool>(m_handler); }

    std::vector<ConnectionKind> kinds{ConnectionKind::none};
    std::exception_ptr failure;
    int checks = 0;

private:
    Handler m_handler;
};

} // namespace pellum::network
