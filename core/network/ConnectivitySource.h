#pragma once

#include "core/async/Future.h"

#include <functional>
#include <string>
#include <vector>

namespace pellum::network {

//! The kinds of connection a platform reports.
enum class ConnectionKind { none, wifi, ethernet, mobile, bluetooth, vpn, other };

std::string toString(ConnectionKind kind);

//! \brief Where the connection kinds come from: the platform, or a fake in tests.
class ConnectivitySource
{
public:
    using Handler = std::function<void(const std::vector<ConnectionKind>&)>;

    virtual ~ConnectivitySource() = default;
    //! The current connection kinds, most relevant first.
    virtual Future<std::vector<ConnectionKind>> checkConnectivity() = 0;
    //! \a handler receives each change the platform reports, on the UI thread.
    virtual void setChangeHandler(Handler handler) = 0;
};

} // namespace pellum::network
