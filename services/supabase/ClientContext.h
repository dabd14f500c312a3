#pragma once

#include "services/supabase/HttpClient.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellum::supabase {

//! \brief What every backend client shares: the connection pool, the project address,
//! the client key and where the signed-in user's access token comes from.
struct ClientContext
{
    std::shared_ptr<HttpClient> http;
    QUrl baseUrl;
    std::string anonKey;
    //! The current access token, or none; the client key stands in for it then.
    std::function<std::optional<std::string>()> accessToken;

    //! \a path is already encoded ("/rest/v1/users").
    QUrl url(const QByteArray& path, const QByteArray& encodedQuery = {}) const;
    //! "apikey" and "Authorization" for a request made now.
    void addAuthHeaders(HttpRequest& request) const;
};

//! Percent-encodes everything but the unreserved characters.
QByteArray encodeComponent(const std::string& text);

} // namespace pellum::supabase
