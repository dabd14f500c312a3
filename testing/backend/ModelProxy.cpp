/*
 * Relays a signed-in client's model request to the provider and streams the answer back while it
 * is still arriving. handle checks the caller and the routing time, then starts a detached thread
 * whose blocking client call fills a shared Upstream. The server's own thread waits there for the
 * answer's head, copies status and headers, and leaves a content provider that drains the pieces
 * one by one. Both sides meet only through Upstream's mutex and condition variable. A client that
 * leaves, a stopping server or a failed write ends in Upstream::cancel, which closes the
 * provider's connection.
 */
#include "testing/backend/ModelProxy.h"

#include "testing/backend/ModelRouting.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace pellum::backend {

namespace model_proxy_local {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string lower(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void sendError(httplib::Response& response, int status, const std::string& code, const std::string& message)
{
    response.status = status;
    response.set_content(nlohmann::json{{"code", code}, {"message", message}, {"details", nullptr}, {"hint", nullptr}}.dump(),
                         "application/json");
}

//! The server's socket of \a request's connection, found by its two ports; -1 when none.
//! The server library does not hand it out, and the proxy must see a client that leaves
//! while the provider is silent.
int connectionSocket(const httplib::Request& request)
{
    // Linux lists the process's open descriptors here. The entries "." and ".." turn into 0 and
    // fall out with the standard streams below.
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        struct stat info;
        if (fd <= 2 || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t length = sizeof local;
        // Only IPv4 connections are matched. For others the result stays -1, which clientGone
        // takes as a client that is still there.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
            continue;
        length = sizeof peer;
        // A listening socket has the server's port too, but no peer, so it drops out here.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        // Socket addresses hold ports in network byte order, the request in host order.
        if (ntohs(local.sin_port) == request.local_port && ntohs(peer.sin_port) == request.remote_port) {
            found = fd;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The zero timeout makes this a check that never waits. POLLRDHUP has to be asked for, while poll
// reports POLLHUP and POLLERR unasked. A client that has closed only its sending side counts as
// gone too.
bool clientGone(int socket)
{
    if (socket < 0)
        return false;
    pollfd p{socket, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

//! What the provider sent so far, shared by the provider's thread and the client's.
struct Upstream
{
    // Guards the fields below. The client pointer is set before the provider's thread starts and
    // does not change afterwards.
    std::mutex mutex;
    std::condition_variable changed;
    bool headArrived = false;
    int status = 0;
    httplib::Headers headers;
    std::deque<std::string> pieces;
    // Set once the client call has returned, with or without an answer; no piece is added after
    // it.
    bool finished = false;
    //! The provider's answer broke off, or never came.
    bool failed = false;
    bool cancelled = false;
    std::shared_ptr<httplib::Client> client;

    // Takes the mutex itself, so a caller must release it first. Only the first call acts. The
    // client is stopped outside the lock because the provider's callbacks need the same mutex to
    // finish.
    void cancel()
    {
        std::shared_ptr<httplib::Client> c;
        {
            std::lock_guard lock(mutex);
            if (cancelled)
                return;
            cancelled = true;
            c = client;
        }
        // Closes the provider's connection, even while it is silent.
        c->stop();
    }
};

// Headers that belong to one connection, carry the client's credentials or are added by the server
// library. They are dropped in both directions; content-length, for one, would not fit an answer
// sent on in chunks.
bool hopHeader(const std::string& name)
{
    static const char* const hop[] = {"host", "authorization", "apikey", "content-length", "transfer-encoding",
                                      "connection", "keep-alive", "accept-encoding", "remote_addr", "remote_port",
                                      "local_addr", "local_port", "expect"};
    const std::string key = lower(name);
    for (const char* h : hop)
        if (key == h)
            return true;
    return false;
}

} // namespace model_proxy_local

const char* ModelProxy::routePattern()
{
    return R"(/functions/v1/(chat/completions|messages|[A-Za-z0-9_.-]+/models/[A-Za-z0-9_.-]+:streamGenerateContent))";
}

ModelProxy::ModelProxy(std::string modelUrl, const ModelRouting& routing) : m_routing(routing)
{
    const auto scheme = modelUrl.find("://");
    const auto pathStart = modelUrl.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    m_origin = modelUrl.substr(0, pathStart);
    m_basePath = pathStart == std::string::npos ? std::string() : modelUrl.substr(pathStart);
    // handle puts its own slash between base path and route, so none may remain at the end.
    while (!m_basePath.empty() && m_basePath.back() == '/')
        m_basePath.pop_back();
}

void ModelProxy::handle(const httplib::Request& request, httplib::Response& response,
                        const std::function<Caller(const httplib::Request&)>& authenticate) const
{
    using namespace model_proxy_local;
    // A caller who is not signed in and an HttpError from authenticate get the same 401.
    try {
        if (!authenticate(request).signedIn())
            return sendError(response, 401, "unauthorized", "A signed-in session token is required");
    } catch (const HttpError&) {
        return sendError(response, 401, "unauthorized", "A signed-in session token is required");
    }
    // A request without this header skips the routing check.
    const std::string routingTime = request.get_header_value("x-routing-updated-at");
    if (!routingTime.empty() && !m_routing.current(routingTime))
        return sendError(response, 412, "ROUTING_CONFIG_OUTDATED", "ROUTING_CONFIG_OUTDATED: the routing changed; fetch it again");

    // Shared, because the detached thread and the content provider both go on using it after
    // handle has returned.
    auto upstream = std::make_shared<Upstream>();
    upstream->client = std::make_shared<httplib::Client>(m_origin);
    upstream->client->set_connection_timeout(5);
    // Once the head is in, a body may take as long as it takes.
    upstream->client->set_read_timeout(24 * 3600);
    httplib::Request forward;
    forward.method = "POST";
    // With the base path "/api", a target "/functions/v1/messages?x=1" goes to
    // "/api/messages?x=1": the route pattern's first group plus the query as it came.
    const auto query = request.target.find('?');
    forward.path = m_basePath + "/" + std::string(request.matches[1]) + (query == std::string::npos ? "" : request.target.substr(query));
    for (const auto& [name, value] : request.headers)
        if (!hopHeader(name))
            forward.headers.emplace(name, value);
    forward.body = request.body;
    // Returning false makes the client library give up the request, so a cancel that came before
    // the head still ends it.
    forward.response_handler = [upstream](const httplib::Response& head) {
        std::lock_guard lock(upstream->mutex);
        upstream->headArrived = true;
        upstream->status = head.status;
        upstream->headers = head.headers;
        upstream->changed.notify_all();
        return !upstream->cancelled;
    };
    forward.content_receiver = [upstream](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
        std::lock_guard lock(upstream->mutex);
        upstream->pieces.emplace_back(data, length);
        upstream->changed.notify_all();
        return !upstream->cancelled;
    };
    std::thread([upstream, forward = std::move(forward)]() mutable {
        // Blocks until the answer has ended. A result is missing only on a transport error; an
        // error status from the provider is an answer like any other and is passed on.
        const httplib::Result result = upstream->client->send(forward);
        std::lock_guard lock(upstream->mutex);
        upstream->finished = true;
        upstream->failed = !result;
        upstream->changed.notify_all();
    }).detach();

    const int socket = connectionSocket(request);
    {
        std::unique_lock lock(upstream->mutex);
        while (!upstream->headArrived && !upstream->finished) {
            // A leaving client or a stopping server does not notify the condition variable, so the
            // wait wakes every 50 ms to look.
            upstream->changed.wait_for(lock, std::chrono::milliseconds(50));
            if (clientGone(socket) || *m_stopping) {
                lock.unlock();
                upstream->cancel();
                response.status = 499;
                return;
            }
        }
        // The call ended without a head, so there is no status to pass on.
        if (!upstream->headArrived)
            return sendError(response, 502, "model_unreachable", "The model provider cannot be reached");
        response.status = upstream->status;
        for (const auto& [name, value] : upstream->headers)
            if (!hopHeader(name) && lower(name) != "content-type")
                response.set_header(name.c_str(), value);
    }
    // The content type goes to the content provider below instead of being copied with the other
    // headers. "application/json" becomes "application/json; charset=utf-8", while
    // "text/event-stream" stays as it is.
    std::string type = response.get_header_value("Content-Type");
    for (const auto& [name, value] : upstream->headers)
        if (lower(name) == "content-type")
            type = value;
    // The server library compresses a few bare types (plain JSON among them) for clients
    // that accept it, and compressing holds the pieces back until the end. The same type
    // with its character set is left alone, so the answer streams as it comes.
    if (type.empty())
        type = "application/octet-stream";
    else if (type.find(';') == std::string::npos && lower(type).rfind("text/", 0) != 0)
        type += "; charset=utf-8";
    // The library calls this again and again. Each call sends one piece and returns true, or ends
    // the stream; returning false breaks the connection off without the closing chunk.
    response.set_chunked_content_provider(
        type,
        [upstream, socket, stopping = m_stopping](std::size_t, httplib::DataSink& sink) {
            std::unique_lock lock(upstream->mutex);
            for (;;) {
                if (!upstream->pieces.empty()) {
                    // The piece is taken out and the lock released before writing, so a slow
                    // client does not hold up the provider's thread.
                    const std::string piece = std::move(upstream->pieces.front());
                    upstream->pieces.pop_front();
                    lock.unlock();
                    if (!sink.write(piece.data(), piece.size())) {
                        upstream->cancel();
                        return false;
                    }
                    return true;
                }
                // Reached only with no piece left, so what arrived before a break is still
                // delivered.
                if (upstream->finished) {
                    // A provider that broke off breaks the answer off too.
                    if (upstream->failed)
                        return false;
                    sink.done();
                    return true;
                }
                upstream->changed.wait_for(lock, std::chrono::milliseconds(50));
                // Pieces and end are looked at again because they may have come during the wait;
                // they go before the client check.
                if (upstream->pieces.empty() && !upstream->finished && (clientGone(socket) || *stopping)) {
                    lock.unlock();
                    upstream->cancel();
                    return false;
                }
            }
        },
        [upstream](bool) {
            // However the answer ended, a provider still sending has no one to send to.
            bool open = false;
            {
                std::lock_guard lock(upstream->mutex);
                open = !upstream->finished;
            }
            if (open)
                upstream->cancel();
        });
}

} // namespace pellum::backend
