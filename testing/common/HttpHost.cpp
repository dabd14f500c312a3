#include "testing/common/HttpHost.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace pellum::standin {

HttpHost::HttpHost(std::string name) : m_name(std::move(name)) {}

HttpHost::~HttpHost()
{
    stop();
}

int HttpHost::start(const std::string& host, int port, const std::function<void(httplib::Server&)>& configure)
{
    return start(std::make_unique<httplib::Server>(), host, port, configure);
}

int HttpHost::start(std::unique_ptr<httplib::Server> server, const std::string& host, int port,
                    const std::function<void(httplib::Server&)>& configure)
{
    // Address reuse only: a second stand-in on a taken port must fail, not share it.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    });
    // Short keep-alive, so that stopping does not wait on idle clients.
    server->set_keep_alive_timeout(1);
    configure(*server);
    const int bound = port == 0 ? server->bind_to_any_port(host) : (server->bind_to_port(host, port) ? port : -1);
    if (bound < 0)
        throw std::runtime_error(m_name + ": cannot listen on " + host + ":" + std::to_string(port));
    m_server = std::move(server);
    m_thread = std::thread([server = m_server.get()]() { server->listen_after_bind(); });
    // A stop that comes before the accept loop runs would be lost; wait for the loop.
    for (int i = 0; i < 2000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void HttpHost::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

} // namespace pellum::standin
