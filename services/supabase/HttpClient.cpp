#include "services/supabase/HttpClient.h"

#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace pellum::supabase {

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpClient::HttpClient() : m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setProxy(QNetworkProxy::NoProxy);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

Future<HttpResponse> HttpClient::send(HttpRequest request)
{
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(static_cast<int>(request.timeout.count()));
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);

    auto bodyDevice = std::move(request.bodyDevice);
    QNetworkReply* reply = bodyDevice ? m_manager->sendCustomRequest(req, request.method, bodyDevice.get())
        : request.body.isEmpty() && request.method == "GET"
        ? m_manager->get(req)
        : m_manager->sendCustomRequest(req, request.method, request.body);

    if (request.abort)
        *request.abort = [guard = QPointer<QNetworkReply>(reply)]() {
            if (guard)
                guard->abort();
        };
    Completer<HttpResponse> completer;
    auto onChunk = std::move(request.onChunk);
    if (onChunk) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, onChunk]() {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Error bodies are kept whole so that the caller can read the message.
            if (status >= 200 && status < 300)
                onChunk(reply->readAll());
        });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completer, onChunk, bodyDevice]() mutable {
        // The body device is held by this handler, which the reply's deletion releases.
        (void)bodyDevice;
        // A reply aborted while Qt finishes it may say finished twice (Qt 6.4 then logs
        // "Internal problem, this method must only be called once"); it ends once.
        if (completer.isCompleted())
            return;
        HttpResponse response;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = reply->readAll();
        if (onChunk && response.ok()) {
            if (!response.body.isEmpty())
                onChunk(response.body);
            response.body.clear();
        }
        for (const auto& pair : reply->rawHeaderPairs())
            response.headers.emplace_back(pair.first, pair.second);
        const auto error = reply->error();
        // Errors below 200 are the connection's and from 300 to 399 the protocol's; the
        // others only restate the HTTP status.
        bool transferFailed = error != QNetworkReply::NoError && (error < 200 || (error >= 300 && error < 400));
        if (response.status == 0 || transferFailed)
            response.networkError = reply->errorString();
        // A connection closed before the promised body was all there can still end
        // without an error on a busy machine; a short plain body is a broken transfer.
        bool lengthKnown = false;
        const qint64 promised = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
        if (!transferFailed && !onChunk && lengthKnown && !reply->hasRawHeader("Content-Encoding")
            && response.body.size() < promised) {
            transferFailed = true;
            response.networkError = QStringLiteral("The connection closed before the whole reply came");
        }
        response.incomplete = response.status != 0 && transferFailed;
        reply->deleteLater();
        completer.complete(std::move(response));
    });
    return completer.future();
}

} // namespace pellum::supabase
