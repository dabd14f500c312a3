/*
 * Serves a Homeserver over HTTP: the options become its settings, and on start the host calls
 * routes to set limits, error answers and handlers on the server it is given. The Homeserver
 * belongs to this object and not to the running host, so its data, in memory too, outlives a stop
 * and a later start. Starting lets syncs wait again before requests arrive; stopping ends them
 * before the host goes down.
 */
#include "testing/homeserver/HomeserverServer.h"

#include "testing/common/HttpHost.h"
#include "testing/homeserver/Homeserver.h"
#include "testing/homeserver/TestControl.h"
#include "testing/homeserver/routes/RouteContext.h"

namespace pellum::homeserver {

namespace {

HomeserverSettings settingsOf(const HomeserverOptions& o)
{
    HomeserverSettings s;
    s.serverName = o.serverName;
    // In memory, databaseFile stays empty, which the store turns into an SQLite memory database,
    // and no directory is made.
    if (!o.inMemory) {
        std::filesystem::create_directories(o.dataDir);
        s.databaseFile = o.dataDir / "homeserver.sqlite";
    }
    s.backendJwtSecret = o.backendJwtSecret;
    return s;
}

// Room for every long poll of a busy test (60 and more) besides the ordinary requests.
const std::size_t kThreads = 160;

} // namespace

struct HomeserverServer::Impl
{
    // options is declared before homeserver because settingsOf reads it here.
    explicit Impl(HomeserverOptions o) : options(std::move(o)), homeserver(settingsOf(options)) {}

    void routes(httplib::Server& server)
    {
        server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
        // Bodies above the media limit are refused while reading, before they fill memory.
        server.set_payload_max_length(static_cast<std::size_t>(options.maxUploadBytes) + 64 * 1024);
        // Fills in a JSON body for errors that no route answered itself. A response that already
        // has a body came from a handler and is left alone.
        server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            if (res.status == 404 || res.status == 405)
                sendJson(res, {{"errcode", "M_UNRECOGNIZED"}, {"error", "Unrecognized request"}}, res.status);
            else if (res.status == 413)
                sendJson(res, {{"errcode", "M_TOO_LARGE"}, {"error", "The request is too large"}}, 413);
            else if (res.status == 400)
                sendJson(res, {{"errcode", "M_UNKNOWN"}, {"error", "Bad request"}}, 400);
            return httplib::Server::HandlerResponse::Handled;
        }));
        // The routes' handlers keep the context: it lives as long as the server.
        context = std::make_unique<RouteContext>(server, homeserver, options, control);
        addClientRoutes(*context);
        addRoomRoutes(*context);
        addSyncRoutes(*context);
        addKeyRoutes(*context);
        addMediaRoutes(*context);
        if (options.testEndpoints)
            addTestRoutes(*context);
    }

    HomeserverOptions options;
    Homeserver homeserver;
    TestControl control;
    std::unique_ptr<RouteContext> context;
    standin::HttpHost host{"pellum-homeserver"};
    int port = 0;
};

HomeserverServer::HomeserverServer(HomeserverOptions options) : m_impl(std::make_unique<Impl>(std::move(options)))
{
    m_impl->port = m_impl->options.port;
}

HomeserverServer::~HomeserverServer()
{
    stop();
}

int HomeserverServer::start()
{
    // A second start while running changes nothing and answers the port in use.
    if (m_impl->host.running())
        return m_impl->port;
    m_impl->homeserver.resume();
    // The port that was bound replaces the configured one, so with port 0 a restart asks for the
    // number picked the first time.
    m_impl->port = m_impl->host.start(m_impl->options.host, m_impl->port, [this](httplib::Server& s) { m_impl->routes(s); });
    return m_impl->port;
}

void HomeserverServer::stop()
{
    // Long polls hold pool threads; they must answer before the pool can join them.
    m_impl->homeserver.shutdown();
    m_impl->host.stop();
}

int HomeserverServer::port() const
{
    return m_impl->port;
}

std::string HomeserverServer::url() const
{
    return "http://" + m_impl->options.host + ":" + std::to_string(m_impl->port);
}

Homeserver& HomeserverServer::homeserver()
{
    return m_impl->homeserver;
}

} // namespace pellum::homeserver
