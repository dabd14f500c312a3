#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace pellum::test {

//! \brief A small web server on 127.0.0.1 for link-preview tests, run on its own thread.
//!
//! Pages: /page (title, description, og:image /img/small.png with declared size),
//! /redirect/N (N more redirects, then /page), /size/N (an HTML page of exactly N bytes
//! with all metadata in its head), /og-image-only, /wrong-type (image served as GIF),
//! /big-image (an og:image large enough to be shrunk), /moved (redirects to
//! /deep/dir/rel, whose image is the relative "pic.png"), /to/<host> (redirects to
//! /page on that host name, same port), /no-location (a 302 without Location).
class PreviewFixture
{
public:
    PreviewFixture();
    ~PreviewFixture();

    int port() const { return m_port; }
    //! "http://<host>:<port><path>"
    QString url(const QString& path, const QString& host = QStringLiteral("fixture.test")) const;

    int hits(const std::string& path) const;
    int totalHits() const;
    std::string lastHostHeader() const;
    std::string lastUserAgent() const;

    QByteArray smallPng() const { return m_smallPng; }
    QByteArray bigPng() const { return m_bigPng; }

private:
    void route();
    void count(const std::string& path, const std::string& host, const std::string& agent);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    QByteArray m_smallPng;
    QByteArray m_bigPng;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_hits;
    std::string m_lastHost;
    std::string m_lastAgent;
};

} // namespace pellum::test
