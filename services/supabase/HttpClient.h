#pragma once

#include "core/async/Future.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class QNetworkAccessManager;

namespace pellum::supabase {

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    //! When set, the body is read from this device instead of `body` (the length header
    //! must be set by the caller); it is kept alive until the reply ends.
    std::shared_ptr<QIODevice> bodyDevice;
    //! When set, every piece of the body is handed here as it arrives and the
    //! response's body stays empty.
    std::function<void(const QByteArray&)> onChunk;
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    //! When set, `send` puts here a function that aborts the request while it is open;
    //! the answer then has status 0.
    std::shared_ptr<std::function<void()>> abort;
};

struct HttpResponse
{
    //! 0 when no HTTP answer came; networkError then says why.
    int status = 0;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QString networkError;
    //! An answer came but its body broke off (the connection closed early); networkError
    //! says why.
    bool incomplete = false;

    QByteArray header(const QByteArray& name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

//! \brief One connection pool for every backend client. Redirects are never followed and
//! no proxy is used: each request goes exactly where its address says.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    //! Completes with the answer, whatever its status; never fails.
    Future<HttpResponse> send(HttpRequest request);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace pellum::supabase
