#pragma once

#include "core/async/Future.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

namespace pellum::location {

//! What one request of a short link's chain answered: its status and "location" header.
struct MapLinkHop
{
    int status = 0;
    //! Empty when the answer has none.
    QByteArray location;
};

//! \brief The HTTP client of one link's resolution: GET requests that do not follow
//! redirects and whose bodies are not read.
class MapLinkClient
{
public:
    virtual ~MapLinkClient() = default;
    //! Sends GET \a url; fails when no answer comes (a network or TLS error).
    virtual async::Future<MapLinkHop> get(const QUrl& url) = 0;
    //! Aborts the request under way; later requests fail at once.
    virtual void close() = 0;
};

} // namespace pellum::location
