#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pellum::standin {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

//! One request as it came off the wire.
struct HttpRequest
{
    std::string method;
    //! The path and query as sent.
    std::string target;
    //! The target up to "?".
    std::string path;
    std::string query;
    //! Header names in lower case, in the order they came.
    HeaderList headers;
    std::string body;

    //! The first header called \a name (any case), else "".
    std::string header(std::string_view name) const;
    //! The decoded value of a query parameter, else "".
    std::string queryValue(std::string_view name) const;
};

//! \brief One request and the socket its answer goes to, byte by byte: the stand-ins need
//! pieces, pauses, resets and hangs that a higher-level server hides.
class HttpExchange
{
public:
    HttpExchange(int socket, HttpRequest request, const std::atomic<bool>& stopping);

    const HttpRequest& request() const { return m_request; }

    //! A complete answer with Content-Length.
    bool sendWhole(int status, const HeaderList& headers, std::string_view body);
    //! The head of a chunked answer; pieces follow with writePiece.
    bool sendHead(int status, const HeaderList& headers);
    //! One chunk of the body, sent at once.
    bool writePiece(std::string_view bytes);
    //! The terminating chunk.
    bool finish();
    //! Resets the connection (RST) instead of ending the answer.
    void abort();
    //! Sends nothing more until the client closes the connection or the server stops.
    void hangUntilClosed();
    //! Waits \a ms; false when the client went away or the server is stopping meanwhile.
    bool pause(int ms);
    //! Whether the client has closed its side.
    bool clientGone();
    //! Whether the connection may serve another request.
    bool reusable() const { return m_reusable; }

private:
    bool sendAll(std::string_view bytes);

    int m_socket;
    HttpRequest m_request;
    const std::atomic<bool>& m_stopping;
    bool m_reusable = true;
    bool m_broken = false;
};

//! \brief A small HTTP/1.1 server on 127.0.0.1: one thread per connection, keep-alive,
//! request bodies by length or chunked.
class RawHttpServer
{
public:
    using Handler = std::function<void(HttpExchange&)>;

    //! Requests whose body is longer than \a maxBody are not read: the connection closes.
    RawHttpServer(Handler handler, std::size_t maxBody);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    //! Binds \a host:\a port (0 picks a free port) and accepts on a thread; the bound port.
    //! Throws std::runtime_error when it cannot listen.
    int start(const std::string& host, int port);
    //! Stops accepting, closes every connection and waits for their threads.
    void stop();

private:
    void acceptLoop();
    void serve(int socket);

    Handler m_handler;
    std::size_t m_maxBody;
    int m_listener = -1;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::set<int> m_connections;
    int m_running = 0;
};

} // namespace pellum::standin
