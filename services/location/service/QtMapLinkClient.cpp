/*
 * Sends the single GET requests of a link's chain over Qt's network stack and answers with status
 * and location as soon as the headers are in. QtMapLinkClients sets up one network manager,
 * routing and TLS configuration, and each client it makes shares them while keeping its own
 * current reply and closed flag. Because clients hold the shared part too, they keep working after
 * the factory is gone.
 */
#include "services/location/service/QtMapLinkClient.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>

#include <stdexcept>

namespace pellum::location {

struct QtMapLinkClients::Shared
{
    QNetworkAccessManager manager;
    Routing routing;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
};

namespace qt_map_link_client {

class Client final : public MapLinkClient
{
public:
    explicit Client(std::shared_ptr<QtMapLinkClients::Shared> shared) : m_shared(std::move(shared)) {}
    // Runs before m_shared is released, so the reply is aborted while its manager still exists.
    ~Client() override { close(); }

    async::Future<MapLinkHop> get(const QUrl& url) override
    {
        if (m_closed)
            return async::Future<MapLinkHop>::failed(std::make_exception_ptr(std::runtime_error("the client is closed")));
        QNetworkRequest request(routed(url));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setSslConfiguration(m_shared->tls);
        const QString host = url.host().toLower();
        if (m_shared->routing.aliases.contains(host)) {
            // The aliased address goes out under another host name, so the certificate is checked
            // against the original name and the Host header carries it too.
            request.setPeerVerifyName(host);
            request.setRawHeader("Host", host.toUtf8());
        }
        QNetworkReply* reply = m_shared->manager.get(request);
        m_reply = reply;
        auto completer = std::make_shared<async::Completer<MapLinkHop>>();
        // The answer is known with its headers; the body is never read.
        const auto answer = [reply, completer]() {
            if (completer->isCompleted())
                return;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && status.toInt() > 0) {
                // Completes before aborting: abort() emits finished() at once, which runs this
                // handler again, and the completed check then makes it return.
                completer->complete(MapLinkHop{status.toInt(), reply->rawHeader("Location")});
                reply->abort();
            } else if (reply->isFinished()) {
                // Also the way out when close() aborts a request before its headers came, so a
                // waiting caller gets an error.
                completer->completeError(std::make_exception_ptr(std::runtime_error(reply->errorString().toStdString())));
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, answer);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, answer]() {
            answer();
            reply->deleteLater();
        });
        return completer->future();
    }

    void close() override
    {
        // Set before the abort, whose handlers run at once, so that a get() made from them already
        // fails.
        m_closed = true;
        if (m_reply)
            m_reply->abort();
    }

private:
    QUrl routed(const QUrl& url) const
    {
        const auto alias = m_shared->routing.aliases.constFind(url.host().toLower());
        if (alias == m_shared->routing.aliases.constEnd())
            return url;
        // The scheme is put in front only so that QUrl splits host from port: "maphost:8443" gives
        // port 8443, and "maphost" gives -1, which clears the port. Path and query stay those of
        // the link.
        const QUrl target(QStringLiteral("https://") + *alias);
        QUrl out = url;
        out.setHost(target.host());
        out.setPort(target.port());
        return out;
    }

    std::shared_ptr<QtMapLinkClients::Shared> m_shared;
    // Turns null when the finished reply is deleted, so a late close() does nothing. It tracks
    // only the latest request.
    QPointer<QNetworkReply> m_reply;
    bool m_closed = false;
};

} // namespace qt_map_link_client

QtMapLinkClients::QtMapLinkClients(Routing routing) : m_shared(std::make_shared<Shared>())
{
    m_shared->manager.setProxy(QNetworkProxy::NoProxy);
    m_shared->manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Added to the default authorities, not put in their place; this has to happen before routing
    // is moved from.
    if (!routing.trusted.isEmpty())
        m_shared->tls.addCaCertificates(routing.trusted);
    m_shared->routing = std::move(routing);
}

QtMapLinkClients::~QtMapLinkClients() = default;

std::shared_ptr<MapLinkClient> QtMapLinkClients::make()
{
    return std::make_shared<qt_map_link_client::Client>(m_shared);
}

QtMapLinkClients::Routing QtMapLinkClients::developmentRouting()
{
    Routing routing;
#ifndef PELLUM_SHIPPED
    const QString aliases = qEnvironmentVariable("PELLUM_MAP_HOST_ALIASES");
    for (const QString& entry : aliases.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(u'=');
        // Splits at the first equals sign and skips entries without one or with nothing before it.
        // Names are lower-cased because the look-ups use lower-case hosts.
        if (equals > 0)
            routing.aliases.insert(entry.left(equals).trimmed().toLower(), entry.mid(equals + 1).trimmed());
    }
    const QString caFile = qEnvironmentVariable("PELLUM_MAP_CA_FILE");
    if (!caFile.isEmpty()) {
        QFile file(caFile);
        // A file that cannot be opened leaves the list empty, and the constructor then adds
        // nothing.
        if (file.open(QIODevice::ReadOnly))
            routing.trusted = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    }
#endif
    return routing;
}

} // namespace pellum::location
