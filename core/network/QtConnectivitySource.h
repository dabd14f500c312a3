#pragma once

#include "core/network/ConnectivitySource.h"

#include <QtCore/QMetaObject>

namespace pellum::network {

//! \brief Connection kinds from QNetworkInformation. Where the platform has no
//! connectivity backend (containers, minimal systems) it reports `other`, i.e. connected:
//! the backend requests themselves then tell whether the network works.
class QtConnectivitySource : public ConnectivitySource
{
public:
    QtConnectivitySource();
    ~QtConnectivitySource() override;

    Future<std::vector<ConnectionKind>> checkConnectivity() override;
    void setChangeHandler(Handler handler) override;

private:
    std::vector<ConnectionKind> current() const;

    Handler m_handler;
    QMetaObject::Connection m_reachability;
    QMetaObject::Connection m_medium;
};

} // namespace pellum::network
