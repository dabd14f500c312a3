#include "services/files/media/MediaStreamProxy.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QRandomGenerator>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace pellum::files {

namespace {

constexpr qsizetype kMaxRequestHead = 16 * 1024;
// The player's reading sets the pace: the proxy holds at most this much for it.
constexpr qint64 kBuffered = 1024 * 1024;

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) && !url.host().isEmpty();
}

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

} // namespace

//! One player request: read its head, fetch upstream (following redirects), relay.
class MediaStreamProxy::Exchange : public QObject
{
public:
    Exchange(MediaStreamProxy& proxy, QTcpSocket* socket) : QObject(&proxy), m_proxy(proxy), m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { readHead(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { end(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    }

private:
    void readHead()
    {
        if (m_started)
            return;
        m_head += m_socket->readAll();
        const qsizetype endOfHead = m_head.indexOf("\r\n\r\n");
        if (endOfHead < 0) {
            if (m_head.size() > kMaxRequestHead)
                answer(400);
            return;
        }
        m_started = true;
        const QList<QByteArray> lines = m_head.left(endOfHead).split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) {
            answer(400);
            return;
        }
        m_headOnly = request[0] == "HEAD";
        if (request[0] != "GET" && !m_headOnly) {
            answer(405);
            return;
        }
        static const QByteArray kPrefix = "/media/";
        const Published* published = request[1].startsWith(kPrefix) ? m_proxy.find(request[1].mid(kPrefix.size())) : nullptr;
        if (!published) {
            answer(404);
            return;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Only the range reaches the media server: the player's other headers are its own.
            if (colon > 0 && line.left(colon).trimmed().toLower() == "range")
                m_range = line.mid(colon + 1).trimmed();
        }
        m_headers = published->headers;
        fetch(published->url, 0);
    }

    void fetch(const QUrl& url, int redirects)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : m_headers)
            request.setRawHeader(name, value);
        if (!m_range.isEmpty())
            request.setRawHeader("Range", m_range);
        m_reply = m_headOnly ? m_proxy.m_network->head(request) : m_proxy.m_network->get(request);
        m_reply->setParent(this);
        m_reply->setReadBufferSize(kBuffered);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this, url, redirects] { onHead(url, redirects); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { pump(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    void onHead(const QUrl& url, int redirects)
    {
        if (m_relaying || !m_reply)
            return;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && status != 304) {
            const QUrl next = url.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
            QNetworkReply* old = std::exchange(m_reply, nullptr);
            old->disconnect(this);
            old->abort();
            old->deleteLater();
            if (redirects >= kMaxRedirects || !isWebAddress(next)) {
                qCInfo(lcFiles).noquote() << logging::text("a redirect was refused");
                answer(502);
                return;
            }
            if (!sameOrigin(url, next)) {
                // Credentials belong to the origin they were issued for.
                m_headers.erase(std::remove_if(m_headers.begin(), m_headers.end(),
                                               [](const auto& h) { return h.first.toLower() == "authorization"; }),
                                m_headers.end());
            }
            fetch(next, redirects + 1);
            return;
        }
        if (status == 0)
            return;
        m_relaying = true;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
        for (const char* name : {"Content-Type", "Content-Length", "Content-Range",
                                 "Accept-Ranges", "Last-Modified", "ETag"}) {
            const QByteArray value = m_reply->rawHeader(name);
            if (!value.isEmpty() && !value.contains('\r') && !value.contains('\n'))
                head += QByteArray(name) + ": " + value + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        pump();
    }

    void pump()
    {
        if (!m_relaying || !m_reply || m_headOnly)
            return;
        while (m_socket->bytesToWrite() < kBuffered && m_reply->bytesAvailable() > 0)
            m_socket->write(m_reply->read(kBuffered - m_socket->bytesToWrite()));
        if (m_upstreamDone && m_reply->bytesAvailable() == 0)
            m_socket->disconnectFromHost();
    }

    void onFinished()
    {
        if (!m_reply)
            return;
        if (!m_relaying) {
            // No answer at all from the media server.
            qCInfo(lcFiles).noquote() << logging::text("the media server could not be reached");
            answer(502);
            return;
        }
        m_upstreamDone = true;
        if (m_headOnly)
            m_socket->disconnectFromHost();
        else
            pump();
    }

    void answer(int status)
    {
        m_started = true;
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status)
                        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_socket->disconnectFromHost();
    }

    void end()
    {
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
        }
        deleteLater();
    }

    MediaStreamProxy& m_proxy;
    QTcpSocket* m_socket;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_head;
    QByteArray m_range;
    Headers m_headers;
    bool m_started = false;
    bool m_headOnly = false;
    bool m_relaying = false;
    bool m_upstreamDone = false;
};

MediaStreamProxy::MediaStreamProxy(QObject* parent)
    : QObject(parent)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    m_network->setProxy(QNetworkProxy::NoProxy);
}

MediaStreamProxy::~MediaStreamProxy() = default;

bool MediaStreamProxy::listen()
{
    if (m_server && m_server->isListening())
        return true;
    m_server = std::make_unique<QTcpServer>();
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        qCInfo(lcFiles).noquote() << logging::text("no loopback port could be opened");
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] { accept(); });
    return true;
}

void MediaStreamProxy::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Only this machine reaches a loopback port; a peer that is not loopback is refused.
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Exchange(*this, socket);
    }
}

QUrl MediaStreamProxy::publish(const QUrl& url, const Headers& headers)
{
    if (!isWebAddress(url) || !listen())
        return {};
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray token = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    m_published.push_back({token, url, headers});
    while (m_published.size() > std::size_t(kKept))
        m_published.pop_front();
    QUrl address;
    address.setScheme(QStringLiteral("http"));
    address.setHost(QStringLiteral("127.0.0.1"));
    address.setPort(m_server->serverPort());
    address.setPath(QStringLiteral("/media/") + QString::fromLatin1(token));
    return address;
}

void MediaStreamProxy::clear()
{
    m_published.clear();
}

const MediaStreamProxy::Published* MediaStreamProxy::find(const QByteArray& token) const
{
    for (const auto& p : m_published)
        if (p.token == token)
            return &p;
    return nullptr;
}

} // namespace pellum::files
