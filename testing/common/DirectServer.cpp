#include "testing/common/DirectServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>

namespace pellum::standin {

namespace {

thread_local int t_serving = -1;

int millisecondsOf(time_t seconds, time_t microseconds)
{
    return static_cast<int>(seconds * 1000 + (microseconds + 999) / 1000);
}

//! Whether \a socket is ready for \a events within \a milliseconds (-1: no limit).
bool ready(int socket, short events, int milliseconds)
{
    pollfd entry{socket, events, 0};
    int result = 0;
    do
        result = ::poll(&entry, 1, milliseconds);
    while (result < 0 && errno == EINTR);
    return result > 0;
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port)
{
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size());
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size());
        port = ntohs(v6.sin6_port);
    }
    ip = text.data();
}

//! Whether \a text is the head of an answer that states its length: its body, if any,
//! is written right after it.
bool isHeadWithLength(std::string_view text)
{
    if (!text.starts_with("HTTP/1.") || !text.ends_with("\r\n\r\n"))
        return false;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("\r\ncontent-length:") != std::string::npos;
}

//! One connection as the server library reads and writes it.
class ConnectionStream : public httplib::Stream
{
public:
    ConnectionStream(int socket, int readMilliseconds, int writeMilliseconds)
        : m_socket(socket), m_readMilliseconds(readMilliseconds), m_writeMilliseconds(writeMilliseconds)
    {
        // A send to a client that reads nothing gives up after the write timeout.
        timeval limit{writeMilliseconds / 1000, (writeMilliseconds % 1000) * 1000};
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, m_remoteIp, m_remotePort);
        length = sizeof address;
        if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressOf(address, m_localIp, m_localPort);
    }

    //! Waits up to \a seconds for the next request; false when none came or the client left.
    bool awaitRequest(time_t seconds)
    {
        if (m_begin < m_end)
            return true;
        const ssize_t arrived = fill(false);
        if (arrived != -1)
            return arrived > 0;
        return ready(m_socket, POLLIN, static_cast<int>(seconds * 1000));
    }

    //! Sends what is held back.
    bool flush()
    {
        if (m_held.empty())
            return true;
        const bool sent = sendAll(m_held.data(), m_held.size(), nullptr, 0) >= 0;
        m_held.clear();
        return sent;
    }

    bool is_readable() const override { return m_begin < m_end || ready(m_socket, POLLIN, m_readMilliseconds); }
    bool is_writable() const override { return ready(m_socket, POLLOUT, m_writeMilliseconds); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_begin == m_end) {
            // The client may wait for what is held back before it sends more.
            if (!flush())
                return -1;
            const ssize_t arrived = fill(true);
            if (arrived <= 0)
                return arrived;
        }
        const size_t n = std::min(size, m_end - m_begin);
        std::copy_n(m_buffer.data() + m_begin, n, ptr);
        m_begin += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (m_held.empty() && isHeadWithLength({ptr, size})) {
            m_held.assign(ptr, size);
            return static_cast<ssize_t>(size);
        }
        if (m_held.empty())
            return sendAll(ptr, size, nullptr, 0);
        const ssize_t sent = sendAll(m_held.data(), m_held.size(), ptr, size);
        m_held.clear();
        return sent < 0 ? -1 : static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_remoteIp;
        port = m_remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_localIp;
        port = m_localPort;
    }
    socket_t socket() const override { return m_socket; }

private:
    //! Reads what has arrived into the empty buffer; with \a wait, first waits up to the
    //! read timeout for something to arrive. The bytes read, 0 at the end, -1 for none.
    ssize_t fill(bool wait)
    {
        m_begin = m_end = 0;
        while (true) {
            const ssize_t n = ::recv(m_socket, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                m_end = static_cast<size_t>(n);
                return n;
            }
            if (n == 0)
                return 0;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait || !ready(m_socket, POLLIN, m_readMilliseconds))
                return -1;
            // Ready now: read again, and once only wait.
            wait = false;
        }
    }

    //! Sends \a first and then \a second (when not null) whole, in as few writes as the
    //! socket takes; answers the size of \a first, or -1 when the client is gone or too slow.
    ssize_t sendAll(const char* first, size_t firstSize, const char* second, size_t secondSize)
    {
        iovec parts[2] = {{const_cast<char*>(first), firstSize}, {const_cast<char*>(second), secondSize}};
        int count = second ? 2 : 1;
        iovec* part = parts;
        while (count > 0) {
            msghdr message{};
            message.msg_iov = part;
            message.msg_iovlen = static_cast<size_t>(count);
            const ssize_t n = ::sendmsg(m_socket, &message, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            auto left = static_cast<size_t>(n);
            while (count > 0 && left >= part->iov_len) {
                left -= part->iov_len;
                ++part;
                --count;
            }
            if (count > 0) {
                part->iov_base = static_cast<char*>(part->iov_base) + left;
                part->iov_len -= left;
            }
        }
        return static_cast<ssize_t>(firstSize);
    }

    int m_socket;
    int m_readMilliseconds;
    int m_writeMilliseconds;
    std::array<char, 16 * 1024> m_buffer{};
    size_t m_begin = 0;
    size_t m_end = 0;
    //! An answer's head, sent with the body that follows it.
    std::string m_held;
    std::string m_remoteIp;
    int m_remotePort = 0;
    std::string m_localIp;
    int m_localPort = 0;
};

} // namespace

int DirectServer::servingSocket()
{
    return t_serving;
}

bool DirectServer::process_and_close_socket(socket_t sock)
{
    ConnectionStream stream(sock, millisecondsOf(read_timeout_sec_, read_timeout_usec_),
                            millisecondsOf(write_timeout_sec_, write_timeout_usec_));
    t_serving = sock;
    bool served = false;
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        if (!stream.awaitRequest(keep_alive_timeout_sec_))
            break;
        bool closed = false;
        served = process_request(stream, left == 1, closed, nullptr);
        if (!stream.flush())
            served = false;
        if (!served || closed)
            break;
    }
    t_serving = -1;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

} // namespace pellum::standin
