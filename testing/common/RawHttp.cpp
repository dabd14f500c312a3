/*
 * Serves HTTP/1.1 straight on POSIX sockets, so that a handler decides when each part of its
 * answer leaves. An accept thread gives each connection a detached thread, which reads a request
 * into a buffer, wraps it with the socket in an exchange and calls the handler, over and over
 * while the exchange stays reusable. The handler answers with one whole message, or with a head,
 * pieces and a finish in that order. Waits for input wake at least every 100 ms to look at the
 * shared stop flag, and stopping returns once the last connection thread is done.
 */
#include "testing/common/RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace pellum::standin {

namespace raw_http_local {

constexpr std::size_t kMaxHead = 64 * 1024;
//! An idle kept-alive connection is closed after this long; the head announces less.
constexpr int kIdleCloseMs = 30000;

std::string lower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r'))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands: "%41" gives "A", while
        // "100%" and "%2" stay unchanged.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

//! Reads into \a buffer until it holds \a wanted bytes; false on close, error, stop or idle.
bool fill(int socket, std::string& buffer, std::size_t wanted, const std::atomic<bool>& stopping, int idleMs)
{
    int waited = 0;
    while (buffer.size() < wanted) {
        pollfd p{socket, POLLIN, 0};
        // The short slice bounds how late a stop is noticed; idleMs is counted up from slices in
        // which nothing arrived.
        const int ready = ::poll(&p, 1, 100);
        if (stopping)
            return false;
        if (ready == 0) {
            waited += 100;
            if (waited >= idleMs)
                return false;
            continue;
        }
        if (ready < 0)
            return false;
        // What arrived is acknowledged at once. A client that writes a request's head and
        // body in two sends without TCP_NODELAY (Qt's does) holds the body until the head
        // is acknowledged, and a delayed acknowledgement costs it some 40 ms a request.
        int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof yes);
        char chunk[16384];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        // The idle time counts from the last bytes received, so a slow but steady sender is not
        // cut off.
        waited = 0;
    }
    return true;
}

//! Reads until \a buffer holds \a marker; its end, or npos.
std::size_t fillUntil(int socket, std::string& buffer, std::string_view marker, std::size_t limit,
                      const std::atomic<bool>& stopping, int idleMs)
{
    for (;;) {
        // Searched before any read, because the buffer may already hold the next request from an
        // earlier recv.
        const auto at = buffer.find(marker);
        if (at != std::string::npos)
            return at + marker.size();
        // Asking for one byte more than is held means "whatever comes next". The limit is tested
        // between reads, so the buffer can pass it by up to one recv chunk.
        if (buffer.size() > limit || !fill(socket, buffer, buffer.size() + 1, stopping, idleMs))
            return std::string::npos;
    }
}

} // namespace raw_http_local

std::string HttpRequest::header(std::string_view name) const
{
    using namespace raw_http_local;
    // Only the wanted name is lowered here; serve() stored the keys in lower case already.
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers)
        if (key == wanted)
            return value;
    return {};
}

std::string HttpRequest::queryValue(std::string_view name) const
{
    using namespace raw_http_local;
    std::size_t start = 0;
    // Split at "&" before decoding, so an encoded "%26" stays inside its value. For "a=1&b=x%20y"
    // and the name "b", the second pair starts at 4 and gives "x y". The last pair sets start past
    // the end, which ends the loop. The first match wins, and a parameter without "=" reads as
    // empty, just like a missing one.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string_view pair = std::string_view(query).substr(start, end - start);
        const auto eq = pair.find('=');
        if (percentDecode(pair.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        start = end + 1;
    }
    return {};
}

// Keeps a reference to the server's stop flag, which must outlive the exchange. The connection
// counts as reusable unless the request says otherwise.
HttpExchange::HttpExchange(int socket, HttpRequest request, const std::atomic<bool>& stopping)
    : m_socket(socket), m_request(std::move(request)), m_stopping(stopping)
{
    using namespace raw_http_local;
    if (lower(m_request.header("connection")) == "close")
        m_reusable = false;
}

bool HttpExchange::sendAll(std::string_view bytes)
{
    if (m_broken)
        return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            // Once broken, later sends fail at once, and serve() leaves the connection instead of
            // reading another request.
            m_broken = true;
            m_reusable = false;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

namespace raw_http_local {

// Ends without the blank line, since each caller still adds the header that frames its body.
std::string headText(int status, const HeaderList& headers, bool reusable)
{
    using namespace raw_http_local;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const auto& [key, value] : headers)
        head += key + ": " + value + "\r\n";
    head += reusable ? "Connection: keep-alive\r\nKeep-Alive: timeout=5\r\n" : "Connection: close\r\n";
    return head;
}

} // namespace raw_http_local

bool HttpExchange::sendWhole(int status, const HeaderList& headers, std::string_view body)
{
    using namespace raw_http_local;
    // Head and body are joined first, so that they go out in one send where the socket takes them
    // whole.
    std::string out = headText(status, headers, m_reusable);
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return sendAll(out);
}

bool HttpExchange::sendHead(int status, const HeaderList& headers)
{
    using namespace raw_http_local;
    return sendAll(headText(status, headers, m_reusable) + "Transfer-Encoding: chunked\r\n\r\n");
}

bool HttpExchange::writePiece(std::string_view bytes)
{
    using namespace raw_http_local;
    // An empty chunk would be written as "0", which ends a chunked body, so nothing is sent for
    // it.
    if (bytes.empty())
        return !m_broken;
    char size[32];
    // The chunk size is in hex: 26 bytes are announced as "1a".
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    std::string out = size;
    out += bytes;
    out += "\r\n";
    return sendAll(out);
}

bool HttpExchange::finish()
{
    return sendAll("0\r\n\r\n");
}

void HttpExchange::abort()
{
    // A zero linger makes the close that follows a reset instead of an orderly end.
    linger hard{1, 0};
    ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    // The socket is not closed here. These flags silence later writes and make serve() return,
    // after which the connection's thread closes it and the reset goes out.
    m_broken = true;
    m_reusable = false;
}

bool HttpExchange::clientGone()
{
    if (m_broken)
        return true;
    // A zero timeout makes this a glance, not a wait, and no bytes are consumed, so a request
    // already queued stays readable. A client that has shut down only its sending side counts as
    // gone too.
    pollfd p{m_socket, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        m_broken = true;
        m_reusable = false;
        return true;
    }
    return false;
}

bool HttpExchange::pause(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (m_stopping || clientGone())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        // Wakes early when the client hangs up, and after 50 ms at the latest to look at the stop
        // flag again.
        pollfd p{m_socket, POLLRDHUP, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

void HttpExchange::hangUntilClosed()
{
    while (pause(50)) {
    }
    // Needed when the server's stop ended the wait, because clientGone() has not cleared the flag
    // then.
    m_reusable = false;
}

RawHttpServer::RawHttpServer(Handler handler, std::size_t maxBody) : m_handler(std::move(handler)), m_maxBody(maxBody) {}

RawHttpServer::~RawHttpServer()
{
    stop();
}

int RawHttpServer::start(const std::string& host, int port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        throw std::runtime_error("cannot make a socket");
    int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton takes a dotted IPv4 address only; a name such as "localhost" is not resolved and
    // ends in the exception.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1
        || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 64) != 0) {
        ::close(m_listener);
        m_listener = -1;
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    }
    // Asks the kernel for the port it chose, which matters when port was 0.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Cleared before the thread starts, or a server started again after a stop would leave its
    // accept loop at once.
    m_stopping = false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return ntohs(address.sin_port);
}

void RawHttpServer::stop()
{
    // Makes a second stop, or one without a start, do nothing. A handler must not call this: its
    // own connection is counted in m_running, so the wait below would not end.
    if (m_listener < 0)
        return;
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    // Joined before the listener is closed, so the loop cannot poll a descriptor number that has
    // been reused. After the join no connection can be added, so the set below is complete.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listener);
    m_listener = -1;
    std::unique_lock lock(m_mutex);
    // Only shut down, which wakes a thread blocked on the socket; the close is left to the thread
    // that owns it.
    for (int socket : m_connections)
        ::shutdown(socket, SHUT_RDWR);
    // The wait releases the lock, which the finishing threads need to sign off.
    m_idle.wait(lock, [this] { return m_running == 0; });
}

void RawHttpServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::lock_guard lock(m_mutex);
        // Registered before the thread exists and under the lock, so stop() finds each connection
        // it has to wait for.
        m_connections.insert(socket);
        ++m_running;
        std::thread([this, socket] {
            serve(socket);
            // Erasing and closing happen under one lock, so stop() never shuts down a number the
            // kernel has given to something else. Notifying under it too keeps the server alive
            // until the call returns.
            std::lock_guard done(m_mutex);
            m_connections.erase(socket);
            ::close(socket);
            --m_running;
            m_idle.notify_all();
        }).detach();
    }
}

void RawHttpServer::serve(int socket)
{
    using namespace raw_http_local;
    // Outlives the single request: bytes read past one request's end are the start of the next.
    std::string buffer;
    for (;;) {
        const std::size_t headEnd = fillUntil(socket, buffer, "\r\n\r\n", kMaxHead, m_stopping, kIdleCloseMs);
        if (headEnd == std::string::npos)
            return;
        HttpRequest request;
        // Leaves out the final blank line, so the last header line has no line break after it.
        const std::string head = buffer.substr(0, headEnd - 4);
        buffer.erase(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const auto sp1 = requestLine.find(' ');
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which makes the target the 6
        // characters "/a?b=1".
        const auto sp2 = requestLine.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos)
            return;
        request.method = requestLine.substr(0, sp1);
        request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        const auto q = request.target.find('?');
        request.path = request.target.substr(0, q);
        request.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
        // lineEnd stands on the line break before the header to read. Only the first colon splits,
        // so "Host: a:80" keeps its port, and a line without a colon is skipped.
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const std::size_t next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                request.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
            lineEnd = next;
        }
        // Sent before the body is read, because such a client may hold the body back until it sees
        // this.
        if (lower(request.header("expect")) == "100-continue"
            && ::send(socket, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL) != 25)
            return;
        if (lower(request.header("transfer-encoding")).find("chunked") != std::string::npos) {
            for (;;) {
                const std::size_t sizeEnd = fillUntil(socket, buffer, "\r\n", kMaxHead, m_stopping, kIdleCloseMs);
                if (sizeEnd == std::string::npos)
                    return;
                // Parsing stops at the first character that is not a hex digit, so a chunk
                // extension after ";" is ignored.
                const std::size_t size = std::strtoull(buffer.c_str(), nullptr, 16);
                buffer.erase(0, sizeEnd);
                // The two extra bytes are the line break after the chunk's data: size "1a" waits
                // for 28 bytes. The limit applies to the sum of the chunks and is tested before
                // this one is read.
                if (request.body.size() + size > m_maxBody || !fill(socket, buffer, size + 2, m_stopping, kIdleCloseMs))
                    return;
                request.body.append(buffer, 0, size);
                buffer.erase(0, size + 2);
                if (size == 0)
                    break;
            }
        } else if (const std::string length = request.header("content-length"); !length.empty()) {
            const std::size_t size = std::strtoull(length.c_str(), nullptr, 10);
            // Tested before reading, so an oversized body is not collected; the connection closes
            // without an answer.
            if (size > m_maxBody || !fill(socket, buffer, size, m_stopping, kIdleCloseMs))
                return;
            request.body = buffer.substr(0, size);
            buffer.erase(0, size);
        }
        HttpExchange exchange(socket, std::move(request), m_stopping);
        // Nothing is added to what the handler sends, so it must complete its answer before
        // returning if the connection is to go on.
        m_handler(exchange);
        if (!exchange.reusable() || m_stopping)
            return;
    }
}

} // namespace pellum::standin
