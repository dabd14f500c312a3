#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QUrl>

#include <deque>
#include <memory>

class QNetworkAccessManager;
class QTcpServer;
class QTcpSocket;

namespace pellum::files {

//! \brief Streams authenticated media to a local player without handing it the
//! credentials: the program fetches the media with its request headers and serves it on
//! the loopback interface under an unguessable path.
//!
//! Only GET and HEAD of a published path are answered; the player's range requests pass
//! through, so it can seek. Redirects are followed by the proxy itself, and one to another
//! origin drops the "Authorization" header. Nothing it logs carries a header or a path.
class MediaStreamProxy : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    //! Published addresses kept; the oldest goes first.
    static constexpr int kKept = 32;
    static constexpr int kMaxRedirects = 5;

    explicit MediaStreamProxy(QObject* parent = nullptr);
    ~MediaStreamProxy() override;

    //! A loopback address that serves \a url fetched with \a headers; empty when no port
    //! could be opened or the address is not http(s).
    QUrl publish(const QUrl& url, const Headers& headers);
    //! Ends every published address.
    void clear();

private:
    struct Published
    {
        QByteArray token;
        QUrl url;
        Headers headers;
    };
    class Exchange;

    bool listen();
    void accept();
    const Published* find(const QByteArray& token) const;

    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::deque<Published> m_published;
};

} // namespace pellum::files
