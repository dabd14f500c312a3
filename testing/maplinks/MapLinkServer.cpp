/*
 * Serves a fixed set of map-link redirects over TLS, with a certificate from a test authority, and
 * counts requests by path. start builds the certificate, registers the routes and hands the server
 * to an HttpHost; stop wakes any delayed answer before shutting that host down. Handlers run on
 * server threads while other code may read the counters, so the counts and the stop flag share one
 * mutex. The handlers capture this, which is why the destructor stops the server first.
 */
#include "testing/maplinks/MapLinkServer.h"

#include "testing/common/HttpHost.h"
#include "testing/maplinks/TestAuthority.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace pellum::maplinks_standin {

namespace map_link_server {

// The pair after the @ is the map's view, set 0.01 degrees off the place, while !3d and !4d carry
// the place itself. For a place at latitude 10 the URL has @10.010000 and !3d10.000000, so a
// reader that picks the wrong pair gets a visibly different result.
std::string placePage()
{
    char text[160];
    std::snprintf(text, sizeof text, "https://www.google.com/maps/place/Spot/@%.6f,%.6f,17z/data=!3m1!4b1!3d%.6f!4d%.6f",
                  MapLinkServer::kPlaceLat + 0.01, MapLinkServer::kPlaceLng + 0.01, MapLinkServer::kPlaceLat,
                  MapLinkServer::kPlaceLng);
    return text;
}

void redirect(httplib::Response& res, int status, const std::string& location)
{
    res.status = status;
    res.set_header("Location", location);
    res.set_content("moved", "text/plain");
}

} // namespace map_link_server

MapLinkServer::MapLinkServer(MapLinkOptions options) : m_options(std::move(options)) {}

MapLinkServer::~MapLinkServer()
{
    stop();
}

std::string MapLinkServer::address() const
{
    return m_options.host + ":" + std::to_string(m_port);
}

// Returns the port the host reports, which address() then uses in place of the configured one.
// Throws before any host exists if the TLS server is not valid. Counts from an earlier run are
// kept.
int MapLinkServer::start()
{
    using namespace map_link_server;
    const TestAuthority authority(m_options.names);
    m_caPem = authority.caPem();
    auto server = std::make_unique<httplib::SSLServer>(authority.serverCertificate(), authority.serverKey());
    if (!server->is_valid())
        throw std::runtime_error("pellum-maplinks: the TLS set-up failed");
    {
        std::lock_guard lock(m_mutex);
        // Reset before the server runs; after a stop and a new start, /slow would otherwise answer
        // at once.
        m_stopped = false;
    }
    m_http = std::make_unique<standin::HttpHost>("pellum-maplinks");
    m_port = m_http->start(std::move(server), m_options.host, m_options.port, [this](httplib::Server& s) {
        for (const int code : {301, 302, 303, 307, 308}) {
            s.Get("/r" + std::to_string(code), [this, code](const httplib::Request& req, httplib::Response& res) {
                count(req.path);
                redirect(res, code, placePage());
            });
        }
        s.Get("/consent", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            redirect(res, 302,
                     "https://consent.google.com/ml?continue=" + httplib::detail::encode_query_param(placePage())
                         + "&gl=DE&hl=en");
        });
        // Counted with every other path that is not found.
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such link", "text/plain");
        });
        s.Get("/plain", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            // The target is plain http, unlike the other absolute redirects here.
            redirect(res, 302, "http://maps.app.goo.gl/hops1");
        });
        // A chain of known length: /hops4 leads to /hops3, /hops2, /hops1 and then the place page,
        // which makes four redirects, each counted under its own path.
        for (int hop = 1; hop <= 4; ++hop) {
            s.Get("/hops" + std::to_string(hop), [this, hop](const httplib::Request& req, httplib::Response& res) {
                count(req.path);
                // The second hop names the first relative to itself.
                redirect(res, 302,
                         hop == 1   ? placePage()
                         : hop == 2 ? std::string("/hops1")
                                    : "https://maps.app.goo.gl/hops" + std::to_string(hop - 1));
            });
        }
        s.Get("/via-page", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            // The target holds no coordinates, so the place is found only by following the second
            // redirect, from the route below.
            redirect(res, 301, "https://www.google.com/maps/page-without-place");
        });
        s.Get("/maps/page-without-place", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            redirect(res, 302, placePage());
        });
        s.Get("/away", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            // Leaves the map hosts for another domain, with a path that still looks like a map
            // link.
            redirect(res, 302, "https://example.org/maps/hops1");
        });
        s.Get("/lookalike", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            redirect(res, 302, "https://www.google.example.net/maps/hops1");
        });
        s.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            std::unique_lock lock(m_mutex);
            // The wait releases the mutex, so other requests can still be counted meanwhile. It
            // ends after slowAnswer or as soon as stop sets the flag, and the redirect is sent in
            // both cases.
            m_stopping.wait_for(lock, m_options.slowAnswer, [this] { return m_stopped; });
            lock.unlock();
            redirect(res, 302, placePage());
        });
        // Reading the counts is not itself counted. They are copied under the lock and turned into
        // text after it is released.
        s.Get("/_test/requests", [this](const httplib::Request&, httplib::Response& res) {
            nlohmann::json counts = nlohmann::json::object();
            {
                std::lock_guard lock(m_mutex);
                for (const auto& [path, n] : m_counts)
                    counts[path] = n;
            }
            res.set_content(counts.dump(), "application/json");
        });
        s.Post("/_test/reset", [this](const httplib::Request&, httplib::Response& res) {
            resetCounts();
            res.set_content("{}", "application/json");
        });
        // Covers /missing and paths without a route. A handler that answers 404 must not call
        // count itself, or the request would be counted twice.
        s.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (res.status == 404)
                count(req.path);
        });
    });
    return m_port;
}

// May be called repeatedly, as the destructor does after an explicit stop: with no host left, only
// the flag is set again. Port and counts stay readable afterwards.
void MapLinkServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so that a /slow handler cannot test the flag, miss the notification
        // and then sleep on. Waking it before the host stops keeps the shutdown from having to sit
        // out slowAnswer.
        m_stopped = true;
    }
    m_stopping.notify_all();
    if (m_http)
        m_http->stop();
    m_http.reset();
}

void MapLinkServer::count(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    ++m_counts[path];
}

int MapLinkServer::requests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    // Uses find because operator[] would insert an entry and is not available on a const map. A
    // path never requested gives 0.
    const auto it = m_counts.find(path);
    return it == m_counts.end() ? 0 : it->second;
}

// The sum includes paths that ended in 404, but not the two control routes.
int MapLinkServer::totalRequests() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const auto& [path, n] : m_counts)
        total += n;
    return total;
}

void MapLinkServer::resetCounts()
{
    std::lock_guard lock(m_mutex);
    m_counts.clear();
}

} // namespace pellum::maplinks_standin
