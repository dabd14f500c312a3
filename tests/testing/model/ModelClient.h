#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pellum::test {

//! What a raw socket read of one answer saw.
struct RawAnswer
{
    int status = 0;
    //! Header names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    //! The body with the chunked framing taken off.
    std::string body;
    //! The connection was reset (ECONNRESET) while reading.
    bool reset = false;
    //! The body ended with its terminating chunk or its announced length.
    bool complete = false;

    std::string header(const std::string& name) const;
};

//! \brief A client on a plain socket, so tests see exactly what the server sent and how
//! the connection ended.
class ModelClient
{
public:
    explicit ModelClient(int port);
    ~ModelClient();
    ModelClient(const ModelClient&) = delete;
    ModelClient& operator=(const ModelClient&) = delete;

    //! Sends a POST of \a body to \a target with \a headers.
    void post(const std::string& target, const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& headers = {});
    //! With \a inTwo, the head and the body go in two sends, as a client without
    //! TCP_NODELAY writes them (the socket never sets it).
    void send(const std::string& method, const std::string& target, const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& headers = {}, bool inTwo = false);
    //! Reads one whole answer; gives up after \a limitMs without a byte.
    RawAnswer read(int limitMs = 10000);
    //! Reads until the head and at least \a bodyBytes body bytes (framing included) came.
    std::string readSome(std::size_t bytes, int limitMs = 10000);
    //! Reads until \a text has come (framing included) or nothing more comes for \a limitMs.
    std::string readUntil(const std::string& text, int limitMs = 10000);
    //! Whether any byte arrives within \a ms.
    bool anythingWithin(int ms);
    void close();

private:
    int m_socket = -1;
    std::string m_buffer;
};

//! post + read on a fresh connection.
RawAnswer postOnce(int port, const std::string& target, const std::string& body,
                   const std::vector<std::pair<std::string, std::string>>& headers = {});

//! The JSON payloads of the "data:" lines of an event stream.
std::vector<std::string> dataLines(const std::string& body);

} // namespace pellum::test
