/*
 * Speaks HTTP/1.1 by hand over one blocking loopback socket and takes the answer apart without an
 * HTTP library. All reading goes through readInto, which appends to m_buffer. read() removes the
 * answer it parsed from that buffer, while readSome, readUntil and anythingWithin leave everything
 * in place, so a later read() still starts at the head. Every time limit counts for one wait, not
 * for the whole call.
 */
#include "tests/testing/model/ModelClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace pellum::test {

// Compares exactly, and read() stores names in lower case, so ask in lower case. The first match
// wins; a missing header and an empty one both give "".
std::string RawAnswer::header(const std::string& name) const
{
    for (const auto& [k, v] : headers)
        if (k == name)
            return v;
    return {};
}

// The client is connected once it is constructed; a refused connection throws.
ModelClient::ModelClient(int port)
{
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to the model stand-in");
}

ModelClient::~ModelClient()
{
    close();
}

void ModelClient::close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    // Lets close() run again from the destructor without closing a descriptor number that may by
    // then belong to something else.
    m_socket = -1;
}

void ModelClient::post(const std::string& target, const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& headers)
{
    send("POST", target, body, headers);
}

// Host, Content-Type and Content-Length are always written here, so callers pass only further
// headers. The length is in bytes, and an empty body is announced as 0.
void ModelClient::send(const std::string& method, const std::string& target, const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& headers, bool inTwo)
{
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    for (const auto& [k, v] : headers)
        request += k + ": " + v + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const auto sendAll = [this](const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // could end the whole test process. A partial send also counts as failure.
        if (::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot send the request");
    };
    // Two sends let the server see a head whose body has not come yet.
    if (inTwo) {
        sendAll(request);
        sendAll(body);
    } else {
        sendAll(request + body);
    }
}

namespace model_client_local {

//! One read into \a buffer: 1 for bytes, 0 for the end, -1 for a reset, -2 for silence.
int readInto(int socket, std::string& buffer, int limitMs)
{
    pollfd p{socket, POLLIN, 0};
    // A failed poll is reported like a timeout, as silence.
    if (::poll(&p, 1, limitMs) <= 0)
        return -2;
    char chunk[8192];
    const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
    if (n > 0) {
        buffer.append(chunk, static_cast<std::size_t>(n));
        return 1;
    }
    // Errors other than a reset count as a plain end.
    return n == 0 ? 0 : (errno == ECONNRESET ? -1 : 0);
}

} // namespace model_client_local

// Counts everything buffered, the head and bytes from earlier reads included. The result is
// shorter if the connection ends or falls silent first.
std::string ModelClient::readSome(std::size_t bytes, int limitMs)
{
    while (m_buffer.size() < bytes)
        if (model_client_local::readInto(m_socket, m_buffer, limitMs) != 1)
            break;
    return m_buffer;
}

// Searches the whole buffer after every read, so a text split over two reads is found, and one
// that is already there returns without waiting.
std::string ModelClient::readUntil(const std::string& text, int limitMs)
{
    while (m_buffer.find(text) == std::string::npos)
        if (model_client_local::readInto(m_socket, m_buffer, limitMs) != 1)
            break;
    return m_buffer;
}

// An end or a reset of the connection also gives true; only silence gives false. Bytes that were
// buffered before the call do not count, and new ones are kept for read().
bool ModelClient::anythingWithin(int ms)
{
    return model_client_local::readInto(m_socket, m_buffer, ms) != -2;
}

RawAnswer ModelClient::read(int limitMs)
{
    using model_client_local::readInto;
    RawAnswer answer;
    // Holds the last result of readInto, so that each early exit can tell a reset (-1) from an end
    // or silence.
    int last = 1;
    std::size_t headEnd;
    while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
        if ((last = readInto(m_socket, m_buffer, limitMs)) != 1) {
            // Without a full head the status stays 0 and the partial bytes stay in the buffer.
            answer.reset = last == -1;
            return answer;
        }
    const std::string head = m_buffer.substr(0, headEnd);
    m_buffer.erase(0, headEnd + 4);
    // In "HTTP/1.1 200 OK" the code is the three characters from offset 9.
    answer.status = std::atoi(head.substr(9, 3).c_str());
    // Each turn starts at the CR LF before a header line, the first being the one that ends the
    // status line.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const std::size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const auto colon = line.find(':');
        std::string key = line.substr(0, colon);
        for (auto& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Skips the colon and the one space expected after it.
        answer.headers.emplace_back(key, line.substr(colon + 2));
        at = next;
    }
    if (answer.header("transfer-encoding") == "chunked") {
        for (;;) {
            std::size_t sizeEnd;
            while ((sizeEnd = m_buffer.find("\r\n")) == std::string::npos)
                if ((last = readInto(m_socket, m_buffer, limitMs)) != 1) {
                    answer.reset = last == -1;
                    return answer;
                }
            // The size is hexadecimal and parsing stops at the CR: "1a" gives 26.
            const std::size_t size = std::strtoull(m_buffer.c_str(), nullptr, 16);
            // A chunk is its size line, the data and two CR LF pairs. For "5\r\nHello\r\n" sizeEnd
            // is 1, so 1 + 2 + 5 + 2 = 10 bytes are needed.
            while (m_buffer.size() < sizeEnd + 2 + size + 2)
                if ((last = readInto(m_socket, m_buffer, limitMs)) != 1) {
                    // Keeps the part of a broken chunk that did arrive; complete stays false.
                    answer.body += m_buffer.substr(sizeEnd + 2);
                    answer.reset = last == -1;
                    return answer;
                }
            answer.body += m_buffer.substr(sizeEnd + 2, size);
            m_buffer.erase(0, sizeEnd + 2 + size + 2);
            if (size == 0) {
                answer.complete = true;
                return answer;
            }
        }
    }
    // Without a Content-Length this is 0, and the answer counts as complete with an empty body.
    const std::size_t length = std::strtoull(answer.header("content-length").c_str(), nullptr, 10);
    while (m_buffer.size() < length)
        if ((last = readInto(m_socket, m_buffer, limitMs)) != 1) {
            answer.reset = last == -1;
            break;
        }
    answer.body = m_buffer.substr(0, length);
    // Must be worked out before the erase below, which leaves just the bytes after this answer.
    answer.complete = m_buffer.size() >= length;
    m_buffer.erase(0, length);
    return answer;
}

RawAnswer postOnce(int port, const std::string& target, const std::string& body,
                   const std::vector<std::pair<std::string, std::string>>& headers)
{
    ModelClient client(port);
    client.post(target, body, headers);
    return client.read();
}

// Expects a body with the chunked framing already removed. Only lines with a space after the colon
// match, a final [DONE] is returned like any other payload, and a CR before the line feed stays in
// it.
std::vector<std::string> dataLines(const std::string& body)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find('\n', at);
        // A last line without a line feed still counts.
        if (end == std::string::npos)
            end = body.size();
        const std::string line = body.substr(at, end - at);
        if (line.rfind("data: ", 0) == 0)
            out.push_back(line.substr(6));
        at = end + 1;
    }
    return out;
}

} // namespace pellum::test
