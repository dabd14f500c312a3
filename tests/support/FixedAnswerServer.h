#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace pellum::test {

//! A server on a free loopback port whose every GET and POST is answered with \a body
//! and \a status: for the program's readers of answers no stand-in would send. Header
//! only, for the test binaries that link the HTTP library.
class FixedAnswerServer
{
public:
    FixedAnswerServer(int status, std::string body) : m_status(status), m_body(std::move(body))
    {
        const auto answer = [this](const httplib::Request&, httplib::Response& res) {
            res.status = m_status;
            res.set_content(m_body, "application/json");
        };
        m_server.Get(".*", answer);
        m_server.Post(".*", answer);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 2000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FixedAnswerServer()
    {
        m_server.stop();
        m_thread.join();
    }
    FixedAnswerServer(const FixedAnswerServer&) = delete;
    FixedAnswerServer& operator=(const FixedAnswerServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_status;
    std::string m_body;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace pellum::test
