#include "testing/common/HttpHost.h"

#include "testing/common/DirectServer.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace pellum::standin {

HttpHost::HttpHost(std::string name) : m_name(std::move(name)) {}

HttpHost::~HttpHost()
{
    stop();
}

int HttpHost::start(const std::string& host, int port, const std::function<void(httplib::Server&)>& configure)
{
    return start(std::make_unique<DirectServer>(), host, port, configure);
}

int HttpHost::start(std::unique_ptr<httplib::Server> server, const std::string& host, int port,
                    const std::function<void(httplib::Server&)>& configure)
{
    // Address reuse only: a second stand-in on a taken port must fail, not share it.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    });
    // Short keep-alive, so that stopping does not wait long on idle clients.
    server->set_keep_alive_timeout(1);
    // Which connections are between requests, for the stop (endIdleConnections). The
    // server logs a request after its response went out.
    server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        const std::lock_guard lock(m_busyMutex);
        m_busyPeers.insert(request.remote_port);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server->set_logger([this](const httplib::Request& request, const httplib::Response&) {
        const std::lock_guard lock(m_busyMutex);
        m_busyPeers.erase(request.remote_port);
    });
    configure(*server);
    const int bound = port == 0 ? server->bind_to_any_port(host) : (server->bind_to_port(host, port) ? port : -1);
    if (bound < 0)
        throw std::runtime_error(m_name + ": cannot listen on " + host + ":" + std::to_string(port));
    m_server = std::move(server);
    m_port = bound;
    m_thread = std::thread([server = m_server.get()]() { server->listen_after_bind(); });
    // A stop that comes before the accept loop runs would be lost; wait for the loop.
    for (int i = 0; i < 2000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

namespace http_host_local {

int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

//! The client's port when \a socket is a TCP connection accepted on \a localPort; -1 otherwise.
int clientPortOn(int socket, int localPort)
{
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t localLength = sizeof local;
    socklen_t remoteLength = sizeof remote;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || portOf(local) != localPort
        || ::getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0)
        return -1;
    return portOf(remote);
}

//! Every file descriptor this process holds, until \a each answers true.
template <typename Each>
void forEachDescriptor(Each&& each)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        if (each(std::atoi(entry.path().filename().c_str())))
            return;
}

} // namespace http_host_local

void acknowledgeReceived()
{
    const int serving = DirectServer::servingSocket();
    if (serving < 0)
        return;
    int yes = 1;
    ::setsockopt(serving, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof yes);
}

void HttpHost::endIdleConnections()
{
    using namespace http_host_local;
    const std::lock_guard lock(m_busyMutex);
    forEachDescriptor([this](int socket) {
        const int client = clientPortOn(socket, m_port);
        if (client >= 0 && !m_busyPeers.contains(client))
            ::shutdown(socket, SHUT_RD);
        return false;
    });
}

void HttpHost::stop()
{
    if (!m_server)
        return;
    m_server->stop();
    // The server's stop closes its listening socket only; the threads that serve kept-alive
    // connections would each wait out the keep-alive time before the pool lets them go.
    endIdleConnections();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

} // namespace pellum::standin
