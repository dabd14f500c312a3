#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace pellum::standin {

//! \brief One stand-in server's listening socket and accept thread.
class HttpHost
{
public:
    //! \a name labels the failure to listen ("pellum-backend: cannot listen on ...").
    explicit HttpHost(std::string name);
    ~HttpHost();
    HttpHost(const HttpHost&) = delete;
    HttpHost& operator=(const HttpHost&) = delete;

    //! Makes a server, lets \a configure add its routes, binds \a host:\a port (0 picks a
    //! free port) and serves on a background thread; returns the bound port.
    int start(const std::string& host, int port, const std::function<void(httplib::Server&)>& configure);
    //! The same with a server made by the caller, such as one that speaks TLS.
    int start(std::unique_ptr<httplib::Server> server, const std::string& host, int port,
              const std::function<void(httplib::Server&)>& configure);
    void stop();
    bool running() const { return m_server != nullptr; }

private:
    std::string m_name;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
};

} // namespace pellum::standin
