#pragma once

#include "services/location/service/MapLinkClient.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QSslCertificate>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace pellum::location {

//! \brief Makes the clients of map-link resolutions over one Qt network manager.
//!
//! A development build may send chosen host names to another address ("maps.app.goo.gl"
//! to "127.0.0.1:4443", the name still checked against the server's certificate) and
//! trust one more certificate authority, so that a run can point the map services at a
//! local test server; QtMapLinkClients::developmentRouting() reads both from the
//! environment, and a shipped build has neither.
class QtMapLinkClients
{
public:
    struct Routing
    {
        //! Host name -> "address:port" it is sent to.
        QHash<QString, QString> aliases;
        QList<QSslCertificate> trusted;
    };

    explicit QtMapLinkClients(Routing routing = {});
    ~QtMapLinkClients();
    QtMapLinkClients(const QtMapLinkClients&) = delete;
    QtMapLinkClients& operator=(const QtMapLinkClients&) = delete;

    std::shared_ptr<MapLinkClient> make();

    //! "PELLUM_MAP_HOST_ALIASES" ("host=address:port,…") and the PEM file named by
    //! "PELLUM_MAP_CA_FILE"; empty in a shipped build.
    static Routing developmentRouting();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace pellum::location
