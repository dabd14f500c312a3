/*
 * Runs an httplib server on its own thread and serves the pages and images that the preview tests
 * ask for. The constructor prepares the images and routes, binds a free port and returns once the
 * server is running; the destructor stops it and joins the thread. Requests pass first through a
 * pre-routing handler that records path, Host and User-Agent under a mutex, and the test thread
 * reads those records through the same mutex.
 */
#include "PreviewFixture.h"

#include <httplib.h>

#include <QtCore/QBuffer>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <chrono>

namespace pellum::test {

namespace {

// Returns a square PNG. Noise compresses badly, so the noisy variant stays large enough to be
// worth shrinking, while the plain fill gives a tiny file.
QByteArray png(int side, bool noisy)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (noisy) {
        // A fixed start value yields the same picture on every run.
        quint32 seed = 12345;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                seed = seed * 1103515245u + 12345u;
                // The low bits of such a generator repeat quickly, so they are shifted out and the
                // upper 24 bits become the colour.
                image.setPixel(x, y, seed >> 8);
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::string html(const std::string& head, const std::string& body = {})
{
    return "<!doctype html><html><head>" + head + "</head><body>" + body + "</body></html>";
}

const std::string kMeta = R"(<meta property="og:title" content="Fixture page">)"
                          R"(<meta name="description" content="A page for previews">)";

} // namespace

PreviewFixture::PreviewFixture()
    : m_server(std::make_unique<httplib::Server>()), m_smallPng(png(8, false)), m_bigPng(png(1024, true))
{
    // Routes go in before the thread starts, because nothing guards the route table once requests
    // are being served.
    route();
    // Binding here, and not on the thread, makes the port known before url() can be called.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this]() { m_server->listen_after_bind(); });
    // Waits so that a test's first request, and the stop() in the destructor, meet a running
    // server.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PreviewFixture::~PreviewFixture()
{
    // stop() makes listen_after_bind() return. Joining first would block for ever, and destroying
    // a thread that is still joinable ends the process.
    m_server->stop();
    m_thread.join();
}

QString PreviewFixture::url(const QString& path, const QString& host) const
{
    return QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(path);
}

int PreviewFixture::hits(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_hits.find(path);
    // A path that was never requested gives 0, and find() avoids adding an entry for it.
    return it == m_hits.end() ? 0 : it->second;
}

int PreviewFixture::totalHits() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const auto& [path, n] : m_hits)
        total += n;
    return total;
}

std::string PreviewFixture::lastHostHeader() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made before the lock is released, so a request arriving meanwhile cannot change
    // the string under the reader.
    return m_lastHost;
}

std::string PreviewFixture::lastUserAgent() const
{
    std::lock_guard lock(m_mutex);
    return m_lastAgent;
}

void PreviewFixture::count(const std::string& path, const std::string& host, const std::string& agent)
{
    std::lock_guard lock(m_mutex);
    ++m_hits[path];
    m_lastHost = host;
    m_lastAgent = agent;
}

void PreviewFixture::route()
{
    using httplib::Request;
    using httplib::Response;
    // Runs ahead of route matching, so paths without a route, such as /missing, are counted as
    // well. Unhandled passes the request on to the routes below.
    m_server->set_pre_routing_handler([this](const Request& req, Response&) {
        count(req.path, req.get_header_value("Host"), req.get_header_value("User-Agent"));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->Get("/page", [](const Request&, Response& res) {
        res.set_content(html(kMeta + R"(<meta property="og:image" content="/img/small.png">)"
                                     R"(<meta property="og:image:width" content="8">)"
                                     R"(<meta property="og:image:height" content="8">)"),
                        "text/html; charset=utf-8");
    });
    m_server->Get(R"(/redirect/(\d+))", [](const Request& req, Response& res) {
        const int left = std::stoi(req.matches[1]);
        // /redirect/2 goes to /redirect/1, /redirect/0 and then /page, so a start at N costs N + 1
        // redirects.
        res.set_redirect(left == 0 ? "/page" : "/redirect/" + std::to_string(left - 1), 302);
    });
    m_server->Get(R"(/size/(\d+))", [](const Request& req, Response& res) {
        const size_t size = std::stoul(req.matches[1]);
        std::string page = html(kMeta);
        // The spaces go in front of the 14 characters of closing tags, so the metadata stays at
        // the start. The requested size must not be below that of the unpadded page, because the
        // subtraction is unsigned.
        page.insert(page.size() - std::string("</body></html>").size(), size - page.size(), ' ');
        res.set_content(page, "text/html");
    });
    m_server->Get("/og-image-only", [](const Request&, Response& res) {
        res.set_content(html(R"(<meta property="og:image" content="/img/small.png">)"), "text/html");
    });
    m_server->Get("/wrong-type", [](const Request&, Response& res) {
        res.set_content(html(kMeta + R"(<meta property="og:image" content="/img/anim.gif">)"), "text/html");
    });
    m_server->Get("/big-image", [](const Request&, Response& res) {
        res.set_content(html(kMeta + R"(<meta property="og:image" content="/img/big.png">)"
                                     R"(<meta property="og:image:width" content="1024">)"),
                        "text/html");
    });
    m_server->Get("/moved", [](const Request&, Response& res) { res.set_redirect("/deep/dir/rel", 301); });
    m_server->Get("/deep/dir/rel", [](const Request&, Response& res) {
        // There is no og:image here, so the img element in the body is the sole source of an
        // image.
        res.set_content(html(kMeta, R"(<img src="pic.png">)"), "text/html");
    });
    m_server->Get(R"(/to/([a-z.]+))", [this](const Request& req, Response& res) {
        // The port is read through this when a request arrives, since it is not yet known while
        // route() runs. The pattern takes lower-case letters and dots, so numeric hosts cannot be
        // used with /to/.
        res.set_redirect("http://" + req.matches[1].str() + ":" + std::to_string(m_port) + "/page", 302);
    });
    m_server->Get("/no-location", [](const Request&, Response& res) { res.status = 302; });
    m_server->Get("/img/small.png", [this](const Request&, Response& res) {
        res.set_content(m_smallPng.toStdString(), "image/png");
    });
    m_server->Get("/deep/dir/pic.png", [this](const Request&, Response& res) {
        res.set_content(m_smallPng.toStdString(), "image/png");
    });
    m_server->Get("/img/big.png", [this](const Request&, Response& res) {
        res.set_content(m_bigPng.toStdString(), "image/png");
    });
    m_server->Get("/img/anim.gif", [](const Request&, Response& res) {
        res.set_content("GIF89a....", "image/gif");
    });
}

} // namespace pellum::test
