#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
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

    //! Makes a DirectServer, lets \a configure add its routes, binds \a host:\a port (0 picks a
    //! free port) and serves on a background thread; returns the bound port. The host keeps
    //! the server's pre-routing handler and logger for itself.
    int start(const std::string& host, int port, const std::function<void(httplib::Server&)>& configure);
    //! The same with a server made by the caller, such as one that speaks TLS.
    int start(std::unique_ptr<httplib::Server> server, const std::string& host, int port,
              const std::function<void(httplib::Server&)>& configure);
    void stop();
    bool running() const { return m_server != nullptr; }

private:
    //! Ends the reading side of each connection accepted on this host's port that waits for
    //! its client's next request, so that it ends at once instead of at the end of its
    //! keep-alive time. A connection whose request is being answered is left to finish.
    void endIdleConnections();

    std::string m_name;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
    std::thread m_thread;
    std::mutex m_busyMutex;
    //! The client ports of the connections whose request is being answered.
    std::set<int> m_busyPeers;
};

//! Acknowledges at once what the connection being served has received, before
//! its body is read. A client that writes a request's head and body in two sends without
//! TCP_NODELAY (Qt's does) holds the body until the head is acknowledged, and a delayed
//! acknowledgement costs it some 40 ms a request. Only a DirectServer (every host started
//! without a server of the caller's) names the connection's socket; on another server this
//! does nothing.
void acknowledgeReceived();

} // namespace pellum::standin
