#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace pellum::homeserver {

class Homeserver;

struct HomeserverOptions
{
    //! Loopback only: the stand-in is for development and tests on this machine.
    std::string host = "127.0.0.1";
    //! 0 picks a free port.
    int port = 8008;
    //! Holds homeserver.sqlite.
    std::filesystem::path dataDir = "pellum-homeserver-data";
    bool inMemory = false;
    std::string serverName = "pellum.test";
    //! The secret the backend signs its access tokens with; empty refuses the token login.
    std::string backendJwtSecret;
    //! Enables /_test/ and the password login of the accounts made there.
    bool testEndpoints = false;
    std::int64_t maxUploadBytes = 50LL * 1024 * 1024;
    //! Logins per client address and minute.
    int loginsPerMinute = 600;
};

//! \brief The homeserver on a loopback port: the client-server API (v3 and the
//! authenticated v1 media paths) over cpp-httplib, with a thread pool big enough for
//! many long polls.
class HomeserverServer
{
public:
    explicit HomeserverServer(HomeserverOptions options);
    ~HomeserverServer();
    HomeserverServer(const HomeserverServer&) = delete;
    HomeserverServer& operator=(const HomeserverServer&) = delete;

    //! Starts serving on a background thread; returns the port.
    int start();
    void stop();
    int port() const;
    std::string url() const;
    Homeserver& homeserver();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace pellum::homeserver
